// Numeric built-ins: SIN, enough to make a signal to listen to.
#pragma once

#include <optional>

#include "builtins.h"

namespace console {

// SIN(x): element by element; DOUBLE stays DOUBLE, every other number becomes FLOAT.
std::optional<Value> sine(Interpreter& in, BuiltinCall& call);

}  // namespace console
