// The routine registry: module routines from RegisterRoutines and IDL-language routines, looked
// up case-insensitively by name and kind. Internal to the host library.
#pragma once

#include <string>
#include <string_view>

#include "host/session.h"

namespace host::detail {

// A resolved routine, copied for the length of one call.
struct Routine {
  RoutineInfo info;
  IDL_FUN_RET entry{};  // module routines
  UserRoutine body;             // IDL-language routines
  bool user = false;
};

// Module routines first, then IDL-language ones; false when there is none.
bool resolveRoutine(std::string_view name, bool function, Routine& out);
void removeModuleRoutines(const std::string& module);
void clearRoutines();
void clearRoutineHandles();

}  // namespace host::detail
