// The operators of the language with IDL's type promotion, element by element over arrays.
#pragma once

#include <string_view>

#include "value.h"

namespace console {

// Arithmetic faults that IDL reports after the statement, without halting it.
struct ArithmeticFaults {
  bool integerDivideByZero = false;
  bool floatingDivideByZero = false;
  bool floatingIllegalOperand = false;
};

// Both operands defined. Throws Error for operations the types do not allow.
Value binaryOperation(std::string_view op, const Value& a, const Value& b, ArithmeticFaults& faults);
// A # B and A ## B (matrix_product.cpp).
Value matrixProduct(std::string_view op, const Value& a, const Value& b);
// "-", "+", "NOT" or "~" on a defined operand.
Value unaryOperation(std::string_view op, const Value& a);
// IDL truth of a scalar: an integer when odd, a float when non-zero, a string when not empty.
bool isTrue(const Value& v, std::size_t i = 0);
// Truth of the logical operators && || ~: non-zero (or non-empty) for every type.
bool isNonZero(const Value& v, std::size_t i = 0);
// The type both operands of arithmetic are promoted to.
Type promotedType(Type a, Type b);

}  // namespace console
