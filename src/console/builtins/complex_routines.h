// Complex numbers: COMPLEX and DCOMPLEX (from parts or by conversion), REAL_PART, IMAGINARY,
// CONJ. The arrays (COMPLEXARR, CINDGEN ...) are the array routines of those types.
#pragma once

#include <optional>

#include "builtins.h"

namespace console {

// COMPLEX(real [, imaginary], /DOUBLE) and DCOMPLEX(real [, imaginary]): element by element,
// the array argument giving the shape (the shorter array when both are).
std::optional<Value> makeComplex(Interpreter& in, BuiltinCall& c);
// REAL_PART(z), IMAGINARY(z): FLOAT of COMPLEX, DOUBLE of DCOMPLEX; of other numbers the value
// itself (REAL_PART) or zeros (IMAGINARY), FLOAT unless DOUBLE.
std::optional<Value> complexPart(Interpreter& in, BuiltinCall& c);
// CONJ(z): the complex conjugate; other numbers become COMPLEX (DCOMPLEX from DOUBLE).
std::optional<Value> conjugate(Interpreter& in, BuiltinCall& c);

}  // namespace console
