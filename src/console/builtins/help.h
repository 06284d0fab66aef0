// HELP: variables and expressions, and its keywords for the session's state (/ROUTINES,
// /HEAP_VARIABLES, /OBJECTS, /BRIEF, /STRUCTURES, /DLM).
#pragma once

#include <optional>

#include "builtins.h"

namespace console {

std::optional<Value> help(Interpreter& in, BuiltinCall& c);

}  // namespace console
