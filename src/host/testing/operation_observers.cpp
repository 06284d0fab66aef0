/*
 * Keeps the lists of attached recorders and fault plans and keeps one operation hook installed
 * while either list has entries. A hooked call goes to the plans first, so that the recorders can
 * note whether it was refused.
 */
#include "operation_observers.h"

#include <algorithm>
#include <vector>

#include "host/testing/fault_plan.h"
#include "host/operations.h"
#include "host/testing/recorder.h"

namespace host::testing::detail {
namespace {

struct Observers {
  std::vector<Recorder*> recorders;
  std::vector<FaultPlan*> plans;
};

Observers& observers() {
  // Allocated once and not freed, so an observer with static lifetime can still detach during
  // process exit.
  static auto* o = new Observers;
  return *o;
}

bool onCall(const OperationInfo& op, const std::vector<std::string>& arguments) {
  bool refuse = false;
  // decide() stands left of || so that a plan is still asked after an earlier one has refused.
  for (FaultPlan* p : observers().plans) refuse = p->decide(op.name) || refuse;
  for (Recorder* r : observers().recorders)
    r->record(RecordedCall{std::string(op.name), arguments, refuse});
  return refuse;
}

void update() {
  const Observers& o = observers();
  if (o.recorders.empty() && o.plans.empty())
    setOperationHook({});
  else if (!operationHookSet())
    setOperationHook(onCall);
}

template <class T>
void erase(std::vector<T*>& list, T* item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

}  // namespace

void attach(Recorder* r) {
  observers().recorders.push_back(r);
  update();
}
void detach(Recorder* r) {
  erase(observers().recorders, r);
  update();
}
void attach(FaultPlan* p) {
  observers().plans.push_back(p);
  update();
}
void detach(FaultPlan* p) {
  erase(observers().plans, p);
  update();
}

}  // namespace host::testing::detail
