// Numeric built-ins, element by element over arrays: SIN and the other transcendental
// functions, ABS, rounding (FLOOR, CEIL, ROUND), FINITE and ISHFT.
#pragma once

#include <optional>

#include "builtins.h"

namespace console {

// Positional argument n as numbers (strings convert to `stringsAs`); a structure, pointer or
// object is an error of the routine.
Value numericArgument(const BuiltinCall& call, std::size_t n, Type stringsAs = Type::Float);

// SIN(x): element by element; DOUBLE stays DOUBLE, every other number becomes FLOAT.
std::optional<Value> sine(Interpreter& in, BuiltinCall& call);
// COS, TAN, ASIN, ACOS, SINH, COSH, TANH, SQRT, EXP, ALOG, ALOG10: as SIN, named by the call.
std::optional<Value> realFunction(Interpreter& in, BuiltinCall& call);
// ATAN(x) or ATAN(y, x) (the angle of the point (x, y), -pi to pi).
std::optional<Value> arcTangent(Interpreter& in, BuiltinCall& call);
// ABS(x): of the same type; of a complex number its modulus (FLOAT or DOUBLE).
std::optional<Value> absolute(Interpreter& in, BuiltinCall& call);
// FLOOR, CEIL, ROUND: LONG (LONG64 with /L64) of reals; integers keep their type.
std::optional<Value> rounding(Interpreter& in, BuiltinCall& call);
// FINITE(x): BYTE 1 where x is neither infinite nor NaN (/INFINITY, /NAN select those instead).
std::optional<Value> finite(Interpreter& in, BuiltinCall& call);
// ISHFT(p, s): integer p shifted left by s bits (right for negative s), of p's type.
std::optional<Value> bitShift(Interpreter& in, BuiltinCall& call);
// RANDOMU(seed, dims...) and RANDOMN: uniform in [0, 1) / standard normal, FLOAT (/DOUBLE).
// The seed variable starts the sequence (the clock when undefined) and holds where it goes on.
std::optional<Value> randomNumbers(Interpreter& in, BuiltinCall& call);

}  // namespace console
