// A module whose IDL_Load fails after registering: it returns 0, or with HOSTFAIL_MODE=message
// it ends with an error.
#include <cstdlib>
#include <cstring>

#include "idl_c_api.h"

namespace {

void routine(int, IDL_VARIABLE*[], char*) {}
void onExit() {}

IDL_SYSFUN_DEF2 procedures[] = {
    {{.pro = routine}, "HOSTFAIL_ROUTINE", 0, 0, 0, 0},
};

}  // namespace

extern "C" __attribute__((visibility("default"))) int IDL_Load() {
  IDL_SysRtnAdd(procedures, IDL_FALSE, 1);
  IDL_ExitRegister(onExit);
  const char* mode = std::getenv("HOSTFAIL_MODE");
  if (mode && std::strcmp(mode, "message") == 0)
    IDL_Message(IDL_M_NAMED_GENERIC, IDL_MSG_LONGJMP, "cannot start");
  return 0;
}
