// TESTCALLBACK and SONAREL::TESTCALLBACK: a call from the module back into a routine written in
// the IDL language ("mytest", "sonarel::mytest"), with two argument variables.
#include <cstring>

#include "methods.h"

namespace sonarel {

namespace {

void deleteIfTemporary(idl::Variable* variable) {
  if (variable && (variable->flags & idl::V_TEMP)) idl::DeleteTemp(variable);
}

// The called routine's argument array (host memory for two variable pointers) and the
// temporaries of the call. All go back to the host when the call is over, in the order result,
// first argument, second argument, then the array; also when the host ends the call on an error.
class CallArguments {
 public:
  CallArguments()
      : slots_(static_cast<idl::Variable**>(
            idl::HostAlloc(2 * sizeof(idl::Variable*), "", idl::MSG_RET))) {
    if (slots_) slots_[0] = slots_[1] = nullptr;
  }
  ~CallArguments() {
    if (!slots_) return;
    deleteIfTemporary(result_);
    deleteIfTemporary(slots_[0]);
    deleteIfTemporary(slots_[1]);
    idl::HostFree(slots_, "", idl::MSG_RET);
  }
  CallArguments(const CallArguments&) = delete;
  CallArguments& operator=(const CallArguments&) = delete;

  // Null when the host could not provide the array.
  idl::Variable** slots() const { return slots_; }
  void setResult(idl::Variable* result) { result_ = result; }

 private:
  idl::Variable** slots_;
  idl::Variable* result_ = nullptr;
};

// Calls `routine` with `first` (a new temporary when null) and a new temporary, and reads its
// result as a number.
void callIdlRoutine(const char* routine, idl::Variable* first) {
  idl::CallBlock block;
  std::memset(&block, 0, sizeof block);
  CallArguments arguments;
  // The host has reported the failed allocation; there is nothing to call with.
  if (!arguments.slots()) return;
  idl::Variable** argv = arguments.slots();
  argv[0] = first ? first : idl::TempVariable();
  argv[1] = idl::TempVariable();

  idl::RoutineHandle* handle = idl::FindRoutine(routine, 0, 1, 2, 0);
  block.kind = 1;
  block.argc = 2;
  block.routine = handle;
  block.argv = argv;
  idl::CallRoutine(&block);

  arguments.setResult(block.result);
  // A call the host could not make leaves no result to read.
  if (block.result) idl::ToDouble(block.result);
}

}  // namespace

idl::Variable* testCallback(int, idl::Variable*[], idl::KeywordList*) {
  callIdlRoutine("mytest", nullptr);
  return idl::TempInteger(1);
}

void sonarelTestCallback(int, idl::Variable* argv[], idl::KeywordList*) {
  callIdlRoutine("sonarel::mytest", argv[0]);
}

}  // namespace sonarel
