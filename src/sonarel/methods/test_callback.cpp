// TESTCALLBACK and SONAREL::TESTCALLBACK: a call from the module back into a routine written in
// the IDL language ("mytest", "sonarel::mytest"), with two argument variables.
//
// IDL's interface has no documented routine call for modules, so the lookup and the call are
// dlmhost's own operations, bound weakly: in an interpreter without them both routines end with
// an error that says so, and the session goes on.
#include <cstdio>
#include <cstring>

#include "methods.h"

namespace sonarel {

namespace {

void deleteIfTemporary(IDL_VPTR variable) {
  if (variable && (variable->flags & IDL_V_TEMP)) IDL_Deltmp(variable);
}

// The called routine's argument array (host memory for two variable pointers). The host can end
// the call (no routine of that name, an error inside it, a result that is no number) by a
// longjmp that skips every release here, so the array is kept until the next call, or the
// module's unload, releases it. The interpreter takes back the temporaries of a call it ends.
struct ArgumentArray {
  IDL_VPTR* slots = nullptr;
  void release() {
    if (slots) IDL_MemFree(slots, "", IDL_MSG_RET);
    slots = nullptr;
  }
  ~ArgumentArray() { release(); }
};
ArgumentArray arguments;

// Calls `routine` with `first` (a new temporary when null) and a new temporary, and reads its
// result as a number. Holds nothing with a destructor across a host call.
void callIdlRoutine(const char* routine, const char* shownName, IDL_VPTR first) {
  if (dlmhost_RoutineFind == nullptr || dlmhost_RoutineCall == nullptr) {
    char text[160];
    std::snprintf(text, sizeof text, "This interpreter offers no routine call to modules: %s was not called.",
                  shownName);
    IDL_Message(IDL_M_NAMED_GENERIC, IDL_MSG_LONGJMP, text);
    return;
  }
  arguments.release();
  arguments.slots = static_cast<IDL_VPTR*>(IDL_MemAlloc(2 * sizeof(IDL_VPTR), "", IDL_MSG_RET));
  // The host has reported the failed allocation; there is nothing to call with.
  if (!arguments.slots) return;
  IDL_VPTR* argv = arguments.slots;
  argv[0] = argv[1] = nullptr;
  argv[0] = first ? first : IDL_Gettmp();
  argv[1] = IDL_Gettmp();

  DLMHOST_CALL_BLOCK block;
  std::memset(&block, 0, sizeof block);
  DlmhostRoutine* handle = dlmhost_RoutineFind(routine, 0, 1, 2, 0);
  block.kind = 1;
  block.argc = 2;
  block.routine = handle;
  block.argv = argv;
  dlmhost_RoutineCall(&block);

  // A call the host could not make leaves no result to read.
  if (block.result) IDL_DoubleScalar(block.result);
  deleteIfTemporary(block.result);
  deleteIfTemporary(argv[0]);
  deleteIfTemporary(argv[1]);
  arguments.release();
}

}  // namespace

IDL_VPTR testCallback(int, IDL_VPTR[], char*) {
  callIdlRoutine("mytest", "MYTEST", nullptr);
  return IDL_GettmpInt(1);
}

void sonarelTestCallback(int, IDL_VPTR argv[], char*) {
  callIdlRoutine("sonarel::mytest", "SONAREL::MYTEST", argv[0]);
}

}  // namespace sonarel
