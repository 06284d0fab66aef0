/*
 * Counts the calls of chosen operations and decides which must refuse, from construction, which
 * attaches the plan, to destruction.
 */
#include "host/testing/fault_plan.h"

#include <stdexcept>

#include "operation_observers.h"
#include "host/operations.h"

namespace host::testing {
namespace {

void checkName(std::string_view operation) {
  if (!findOperation(operation))
    throw std::invalid_argument("FaultPlan: no host operation is named " + std::string(operation));
}

}  // namespace

FaultPlan::FaultPlan() { detail::attach(this); }
FaultPlan::~FaultPlan() { detail::detach(this); }

FaultPlan& FaultPlan::refuse(std::string_view operation, int nth) {
  checkName(operation);
  if (nth < 1) throw std::invalid_argument("FaultPlan: the call number starts at 1");
  Rule& rule = rules_[std::string(operation)];
  // Call numbers are absolute within the rule: after 2 counted calls, nth = 1 marks call 3.
  // Earlier marks remain.
  rule.nth[rule.seen + nth] = true;
  return *this;
}

FaultPlan& FaultPlan::refuseAll(std::string_view operation) {
  checkName(operation);
  rules_[std::string(operation)].all = true;
  return *this;
}

bool FaultPlan::decide(std::string_view operation) {
  const auto it = rules_.find(operation);
  // Calls of an operation without a rule are not counted.
  if (it == rules_.end()) return false;
  Rule& rule = it->second;
  ++rule.seen;
  const bool refuse = rule.all || rule.nth.count(rule.seen) != 0;
  // Adds 1 for a refusal and 0 otherwise.
  refusals_ += refuse;
  return refuse;
}

}  // namespace host::testing
