// Numeric built-ins: FINDGEN and SIN, enough to make a signal to listen to.
#pragma once

#include <optional>

#include "builtins.h"

namespace console {

// FINDGEN(n): FLOAT array 0.0, 1.0 ... n-1.
std::optional<Value> findgen(Interpreter& in, BuiltinCall& call);
// SIN(x): element by element; DOUBLE stays DOUBLE, every other number becomes FLOAT.
std::optional<Value> sine(Interpreter& in, BuiltinCall& call);

}  // namespace console
