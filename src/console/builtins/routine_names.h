// ROUTINE_NAMES, the forms programs use to reach the variables of the routines that called them.
#pragma once

#include <optional>

#include "builtins.h"

namespace console {

// ROUTINE_NAMES(/LEVEL): the call level ($MAIN$ is 1); ROUTINE_NAMES(VARIABLES=level): the names
// of that level's variables; ROUTINE_NAMES(name, FETCH=level): a variable's value there;
// ROUTINE_NAMES(name, value, STORE=level): sets it (and gives the value). A level above 0 counts
// from $MAIN$, 0 and below from the running routine (-1: its caller).
std::optional<Value> routineNames(Interpreter& in, BuiltinCall& c);

}  // namespace console
