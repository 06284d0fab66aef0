// A module whose IDL_Load fails after registering: it returns 0, or with HOSTFAIL_MODE=message
// it ends with an error.
#include <cstdlib>
#include <cstring>

#include "host_operations.h"

namespace {

void routine(int, idl::Variable*[], idl::KeywordList*) {}
void onExit() {}

idl::RoutineEntry procedures[] = {
    {{.procedure = routine}, "HOSTFAIL_ROUTINE", 0, 0, 0, 0},
};

}  // namespace

extern "C" __attribute__((visibility("default"))) int IDL_Load() {
  idl::RegisterRoutines(procedures, idl::KIND_PROCEDURES, 1);
  idl::RegisterExitHandler(onExit);
  const char* mode = std::getenv("HOSTFAIL_MODE");
  if (mode && std::strcmp(mode, "message") == 0)
    idl::Message(idl::MSG_CODE_TEXT, idl::MSG_LONGJMP, "cannot start");
  return 0;
}
