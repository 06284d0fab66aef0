/*
 * Applies the language's binary and unary operators to values element by element, and supplies the
 * truth tests for single elements. binaryOperation sends # and ## to matrixProduct and other
 * operators to elementwise, then gives the flat result its dimensions. elementwise settles the
 * operand types first: logical operators, pointers and objects, strings, and last numbers in their
 * promoted type, with separate loops for complex and ULONG64. String operands of arithmetic are
 * converted and sent through elementwise again. Arithmetic faults don't stop a calculation but set
 * flags in the ArithmeticFaults the caller passes, while illegal type combinations throw Error.
 */
#include "operators.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <string>

#include "error.h"

namespace console {

namespace {

// Orders the numeric types for promotion: the higher rank wins, so LONG64 with FLOAT gives FLOAT
// and INT with UINT gives UINT.
int rank(Type t) {
  switch (t) {
    case Type::Byte: return 1;
    case Type::Int: return 2;
    case Type::UInt: return 3;
    case Type::Long: return 4;
    case Type::ULong: return 5;
    case Type::Long64: return 6;
    case Type::ULong64: return 7;
    case Type::Float: return 8;
    case Type::Double: return 9;
    case Type::Complex: return 10;
    case Type::DComplex: return 11;
    // Strings, structures, pointers and objects have no place in the order; elementwise deals with
    // them before it asks for a promoted type.
    default: return 0;
  }
}

bool isRelation(std::string_view op) {
  return op == "EQ" || op == "NE" || op == "LT" || op == "GT" || op == "LE" || op == "GE";
}

// Any operator not named here is taken as GE, so callers must first make sure that `op` is a
// relation. With a NaN on either side only NE holds.
template <typename T>
bool compare(std::string_view op, T a, T b) {
  if (op == "EQ") return a == b;
  if (op == "NE") return a != b;
  if (op == "LT") return a < b;
  if (op == "GT") return a > b;
  if (op == "LE") return a <= b;
  return a >= b;
}

// Wrapping arithmetic in 64 bits (the result is then cut to the operand type).
std::int64_t wrapAdd(std::int64_t a, std::int64_t b) {
  // Signed overflow is undefined in C++, unsigned overflow wraps; hence the detour through
  // uint64_t here and in the two functions below.
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}
std::int64_t wrapSub(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}
std::int64_t wrapMul(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b));
}

// Works in 64 bits whatever the operand type; elementwise then cuts the result with wrapInteger.
// ULONG64 operands also come here, as bit patterns, for the operators where signedness makes no
// difference to the bits.
std::int64_t integerOp(std::string_view op, std::int64_t a, std::int64_t b, ArithmeticFaults& f) {
  if (op == "+") return wrapAdd(a, b);
  if (op == "-") return wrapSub(a, b);
  if (op == "*") return wrapMul(a, b);
  if (op == "/" || op == "MOD") {
    if (b == 0) {
      // IDL reports it and goes on: x / 0 leaves x, x MOD 0 is 0.
      f.integerDivideByZero = true;
      return op == "/" ? a : 0;
    }
    // The lowest 64-bit integer divided by -1 overflows, which can trap in the processor, so the
    // quotient is a wrapped negation and the remainder is 0 without dividing.
    if (b == -1) return op == "/" ? wrapSub(0, a) : 0;
    return op == "/" ? a / b : a % b;
  }
  if (op == "^") {
    // A negative power is a fraction cut to 0, except for bases 1 and -1: (-1)^(-3) is -1 and
    // 2^(-1) is 0.
    if (b < 0) return a == 1 ? 1 : (a == -1 ? (b % 2 ? -1 : 1) : 0);
    std::int64_t r = 1;
    // Squares the base once per bit of the exponent and multiplies it in where the bit is set. For
    // 3^5 (binary 101) r becomes 3, the base goes 9, 81, and r ends as 3 * 81 = 243.
    for (std::int64_t base = a; b > 0; b >>= 1, base = wrapMul(base, base))
      if (b & 1) r = wrapMul(r, base);
    return r;
  }
  if (op == "AND") return a & b;
  if (op == "OR") return a | b;
  if (op == "<") return std::min(a, b);
  if (op == ">") return std::max(a, b);
  if (op == "XOR") return a ^ b;
  throw Error("Operator " + std::string(op) + " is not supported for these operands.");
}

// The NaN an x86 FPU produces for an invalid operation: the sign bit is set (prints -NaN).
double invalidOperation(ArithmeticFaults& f) {
  f.floatingIllegalOperand = true;
  return -std::numeric_limits<double>::quiet_NaN();
}

double realOpRaw(std::string_view op, double a, double b, ArithmeticFaults& f) {
  if (op == "+") return a + b;
  if (op == "-") return a - b;
  if (op == "*") return a * b;
  if (op == "/") {
    // A NaN divisor also passes this test and simply yields NaN; what follows handles a zero
    // divisor only.
    if (b != 0.0) return a / b;
    if (a == 0.0 || std::isnan(a)) return std::isnan(a) ? a : invalidOperation(f);
    f.floatingDivideByZero = true;
    // The infinity takes its sign from both operands, the sign of a zero included: -3 / -0.0 is
    // +Inf.
    return std::copysign(HUGE_VAL, a) * std::copysign(1.0, b);
  }
  if (op == "MOD") return b == 0.0 ? invalidOperation(f) : std::fmod(a, b);
  if (op == "^") return std::pow(a, b);
  // AND and OR on reals choose an operand instead of combining bits: 5.0 AND 3.0 is 3.0, 5.0 OR
  // 3.0 is 5.0, and 0.0 OR 3.0 is 3.0.
  if (op == "AND") return (a == 0.0 || b == 0.0) ? 0.0 : b;
  if (op == "OR") return a != 0.0 ? a : b;
  if (op == "<") return std::isnan(a) ? b : (a < b ? a : b);
  if (op == ">") return std::isnan(a) ? b : (a > b ? a : b);
  throw Error("Operation illegal with floating point operands.");  // XOR
}

// Wraps realOpRaw to catch invalid results that no branch there tests for. A NaN that was already
// in an operand passes through without setting a flag.
double realOp(std::string_view op, double a, double b, ArithmeticFaults& f) {
  const double r = realOpRaw(op, a, b, f);
  // A NaN made from numbers ((-8)^(1/3.), Inf-Inf) is an illegal operand.
  if (std::isnan(r) && !std::isnan(a) && !std::isnan(b)) return invalidOperation(f);
  return r;
}

// ULONG64 arithmetic on the bits in `ints`: what differs from the signed types is division,
// MOD, the comparisons and < >.
Value unsigned64Operation(std::string_view op, const Value& a, const Value& b, std::size_t n, bool array,
                          ArithmeticFaults& f) {
  // Both operands must already be ULONG64, since their `ints` are read directly. Reading the bits
  // as unsigned makes the pattern of -1 the largest value instead of the smallest.
  const bool relation = isRelation(op);
  Value r = Value::zeros(relation ? Type::Byte : Type::ULong64, 0, array);
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = static_cast<std::uint64_t>(a.ints[a.array ? i : 0]), y = static_cast<std::uint64_t>(b.ints[b.array ? i : 0]);
    std::uint64_t z;
    if (relation) {
      r.ints.push_back(compare(op, x, y));
      continue;
    }
    if (op == "/" || op == "MOD") {
      if (y == 0) f.integerDivideByZero = true;
      z = y == 0 ? (op == "/" ? x : 0) : (op == "/" ? x / y : x % y);
    } else if (op == "<" || op == ">") {
      // One test serves both operators: x is taken when "is it <" agrees with "is x smaller". For
      // 2 and 5, < gives true == true and takes 2; > gives false == true and takes 5.
      z = (op == "<") == (x < y) ? x : y;
    } else {
      z = static_cast<std::uint64_t>(integerOp(op, static_cast<std::int64_t>(x), static_cast<std::int64_t>(y), f));
    }
    r.ints.push_back(static_cast<std::int64_t>(z));
  }
  return r;
}

// z ^ n of a whole n by multiplications, so that i ^ 2 is exactly -1; else through logarithms.
std::complex<double> complexPower(std::complex<double> z, std::complex<double> w) {
  // The limit of 1024 also sends infinite exponents to std::pow, and a NaN fails the whole-number
  // test, so the cast to long below sees only small whole values.
  if (w.imag() != 0.0 || w.real() != std::trunc(w.real()) || std::fabs(w.real()) > 1024.0) return std::pow(z, w);
  std::complex<double> r = 1.0;
  for (auto n = static_cast<long>(std::fabs(w.real())); n > 0; n >>= 1, z *= z)
    if (n & 1) r *= z;
  return w.real() < 0 ? 1.0 / r : r;
}

// Complex arithmetic: + - * / ^, EQ and NE; IDL orders no complex numbers.
Value complexOperation(std::string_view op, const Value& a, const Value& b, Type t, std::size_t n, bool array,
                       ArithmeticFaults& f) {
  // Converting both sides first gives a real operand an imaginary part, so the loop can read
  // `reals` and `imags` of either one.
  const Value x = convert(a, t), y = convert(b, t);
  const bool relation = op == "EQ" || op == "NE";
  if (!relation && op != "+" && op != "-" && op != "*" && op != "/" && op != "^")
    throw Error("Operation illegal with complex types.");
  Value r = Value::zeros(relation ? Type::Byte : t, 0, array);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t ia = a.array ? i : 0, ib = b.array ? i : 0;
    const std::complex<double> p(x.reals[ia], x.imags[ia]), q(y.reals[ib], y.imags[ib]);
    if (relation) {
      r.ints.push_back((p == q) == (op == "EQ"));
      continue;
    }
    std::complex<double> z;
    if (op == "+") z = p + q;
    else if (op == "-") z = p - q;
    else if (op == "*") z = p * q;
    else if (op == "^") z = complexPower(p, q);
    else if (q == 0.0) {
      // The quotient is still computed and stored; only the flag marks the fault.
      f.floatingDivideByZero = true;
      z = p / q;
    } else {
      z = p / q;
    }
    r.reals.push_back(t == Type::Complex ? roundToFloat(z.real()) : z.real());
    r.imags.push_back(t == Type::Complex ? roundToFloat(z.imag()) : z.imag());
  }
  return r;
}

Value joinStrings(const Value& a, const Value& b) {
  const Value sa = convert(a, Type::String), sb = convert(b, Type::String);
  // Two arrays are joined up to the end of the shorter: 3 strings + 2 strings gives 2.
  const std::size_t n = (a.array && b.array) ? std::min(sa.size(), sb.size())
                                             : std::max(sa.size(), sb.size());
  Value r = Value::zeros(Type::String, 0, a.array || b.array);
  for (std::size_t i = 0; i < n; ++i)
    r.strings.push_back(sa.strings[a.array ? i : 0] + sb.strings[b.array ? i : 0]);
  return r;
}

}  // namespace

// Equal ranks return `a`. Rank alone would turn DOUBLE with COMPLEX into COMPLEX and lose the
// double precision, hence the case before it.
Type promotedType(Type a, Type b) {
  // DOUBLE with COMPLEX keeps both precisions: DCOMPLEX.
  if ((a == Type::Double && b == Type::Complex) || (a == Type::Complex && b == Type::Double)) return Type::DComplex;
  return rank(a) >= rank(b) ? a : b;
}

// The test behind &&, || and ~: any nonzero number counts, a string when it isn't empty, a pointer
// or object when its id isn't 0. An index past the end throws from at().
bool isNonZero(const Value& v, std::size_t i) {
  if (v.type == Type::Struct) throw Error("Struct expression not allowed in this context.");
  if (v.type == Type::String) return !v.strings.at(i).empty();
  if (isRealType(v.type)) return v.reals.at(i) != 0.0;
  if (isComplexType(v.type)) return v.reals.at(i) != 0.0 || v.imags.at(i) != 0.0;
  if (isIntegerType(v.type) || isHeapType(v.type)) return v.ints.at(i) != 0;
  throw Error("Variable is undefined.");
}

// Differs from isNonZero for integers only, where the lowest bit decides: 2 is nonzero but not
// true, 3 is both.
bool isTrue(const Value& v, std::size_t i) {
  if (v.type == Type::Struct) throw Error("Struct expression not allowed in this context.");
  if (v.type == Type::String) return !v.strings.at(i).empty();
  if (isRealType(v.type)) return v.reals.at(i) != 0.0;
  if (isComplexType(v.type)) return v.reals.at(i) != 0.0 || v.imags.at(i) != 0.0;
  if (isHeapType(v.type)) return v.ints.at(i) != 0;
  if (isIntegerType(v.type)) return (v.ints.at(i) & 1) != 0;
  throw Error("Variable is undefined.");
}

namespace {
// Declared ahead because binaryOperation calls it before its definition.
Value elementwise(std::string_view op, const Value& a, const Value& b, ArithmeticFaults& faults);
}  // namespace

// The result has the shape of the array operand that decides its length.
Value binaryOperation(std::string_view op, const Value& a, const Value& b, ArithmeticFaults& faults) {
  if (op == "#" || op == "##") return matrixProduct(op, a, b);
  Value r = elementwise(op, a, b, faults);
  if (r.array) {
    // When both arrays have the result's length, the left one gives the shape: [2,3] + [3,2] is
    // [2,3]. For a [3,4] array and a 5-element vector the result has 5 elements, so the vector's
    // shape is used.
    const Value& shaped = (a.array && a.size() == r.size()) ? a : b;
    if (shaped.array && shaped.size() == r.size()) r.dims = shaped.dims;
  }
  return r;
}

namespace {

// The order of the cases matters: each one relies on those above having returned or thrown for the
// types it can't handle. The result is flat; binaryOperation adds the dimensions.
Value elementwise(std::string_view op, const Value& a, const Value& b, ArithmeticFaults& faults) {
  if (a.type == Type::Struct || b.type == Type::Struct) throw Error("Struct expression not allowed in this context.");
  const bool array = a.array || b.array;
  const std::size_t n = (a.array && b.array) ? std::min(a.size(), b.size())
                                             : (a.array ? a.size() : b.size());
  auto indexA = [&](std::size_t i) { return a.array ? i : 0; };
  auto indexB = [&](std::size_t i) { return b.array ? i : 0; };

  // Stands before the pointer and string cases so that those types can be tested too, even mixed.
  // Both operands are already evaluated here, so nothing is short-circuited at this point.
  if (op == "&&" || op == "||") {
    Value r = Value::zeros(Type::Byte, 0, array);
    for (std::size_t i = 0; i < n; ++i) {
      const bool x = isNonZero(a, indexA(i)), y = isNonZero(b, indexB(i));
      r.ints.push_back(op == "&&" ? (x && y) : (x || y));
    }
    return r;
  }
  // Pointers and objects are compared by id, and only with their own kind.
  if (isHeapType(a.type) || isHeapType(b.type)) {
    if ((op != "EQ" && op != "NE") || a.type != b.type)
      throw Error(a.type == Type::Pointer || b.type == Type::Pointer ? "Operation illegal with pointer types."
                                                                     : "Operation illegal with object reference types.");
    Value r = Value::zeros(Type::Byte, 0, array);
    for (std::size_t i = 0; i < n; ++i)
      r.ints.push_back(compare(op, a.ints[indexA(i)], b.ints[indexB(i)]));
    return r;
  }
  if (a.type == Type::String && b.type == Type::String) {
    if (op == "+") return joinStrings(a, b);
    if (isRelation(op)) {
      Value r = Value::zeros(Type::Byte, 0, array);
      // The explicit reference type keeps compare from copying both strings for each element.
      for (std::size_t i = 0; i < n; ++i)
        r.ints.push_back(compare<const std::string&>(op, a.strings[indexA(i)], b.strings[indexB(i)]));
      return r;
    }
    if (op == "<" || op == ">") {
      Value r = Value::zeros(Type::String, 0, array);
      for (std::size_t i = 0; i < n; ++i) {
        const std::string& x = a.strings[indexA(i)];
        const std::string& y = b.strings[indexB(i)];
        r.strings.push_back((op == "<") == (x < y) ? x : y);
      }
      return r;
    }
    // Other operators read both strings as FLOAT, so "8" * "2" is 16.0. The second pass has no
    // string left and can't return to this line.
    return elementwise(op, convert(a, Type::Float), convert(b, Type::Float), faults);
  }
  if (a.type == Type::String || b.type == Type::String) {
    // STRING is the lowest type: the string is read as a number of the other operand's type.
    const Type t = a.type == Type::String ? b.type : a.type;
    return elementwise(op, convert(a, t), convert(b, t), faults);
  }

  const Type t = promotedType(a.type, b.type);
  if (isComplexType(t)) return complexOperation(op, a, b, t, n, array, faults);
  // Must come before the general integer code, which compares and divides as signed 64-bit values.
  if (t == Type::ULong64) return unsigned64Operation(op, convert(a, t), convert(b, t), n, array, faults);
  if (isRelation(op)) {
    Value r = Value::zeros(Type::Byte, 0, array);
    for (std::size_t i = 0; i < n; ++i) {
      if (isRealType(t)) r.ints.push_back(compare(op, realAt(a, indexA(i)), realAt(b, indexB(i))));
      else r.ints.push_back(compare(op, a.ints[indexA(i)], b.ints[indexB(i)]));
    }
    return r;
  }
  // Checked before the loop so that empty arrays are refused too; realOpRaw would throw only once
  // it had an element.
  if (op == "XOR" && isRealType(t)) throw Error("Operation illegal with floating point operands.");
  Value r = Value::zeros(t, 0, array);
  for (std::size_t i = 0; i < n; ++i) {
    if (isRealType(t)) {
      double x = realOp(op, realAt(a, indexA(i)), realAt(b, indexB(i)), faults);
      // FLOAT is calculated in double and rounded once per operation, so the stored value has
      // single precision.
      r.reals.push_back(t == Type::Float ? roundToFloat(x) : x);
    } else {
      // The 64-bit result is cut to the promoted type: for BYTE, 200 + 100 = 300 becomes 44.
      r.ints.push_back(wrapInteger(t, integerOp(op, a.ints[indexA(i)], b.ints[indexB(i)], faults)));
    }
  }
  return r;
}

}  // namespace

// Unary plus returns its operand as it is, strings and pointers included. ~ is also handled ahead
// of the pointer checks, so a pointer can be tested with it.
Value unaryOperation(std::string_view op, const Value& a) {
  if (a.type == Type::Struct) throw Error("Struct expression not allowed in this context.");
  if (op == "+") return a;
  if (op == "~") {
    Value r = Value::zeros(Type::Byte, 0, a.array);
    r.dims = a.dims;
    for (std::size_t i = 0; i < a.size(); ++i) r.ints.push_back(!isNonZero(a, i));
    return r;
  }
  if (a.type == Type::ObjRef) throw Error("Operation illegal with object reference types.");
  if (a.type == Type::Pointer) throw Error("Operation illegal with pointer types.");
  if (a.type == Type::String) {
    if (op == "NOT") throw Error("Operation illegal with strings.");
    return unaryOperation(op, convert(a, Type::Float));
  }
  // Starting from a copy keeps type and dimensions; the loops below only change the elements.
  Value r = a;
  if (isComplexType(a.type)) {
    if (op == "NOT") throw Error("Operation illegal with complex types.");
    for (double& d : r.reals) d = -d;
    for (double& d : r.imags) d = -d;
  } else if (isRealType(a.type)) {
    // NOT on a real is logical, 0.0 giving 1.0 and anything else 0.0, whereas on integers it flips
    // bits.
    for (double& d : r.reals) d = op == "-" ? -d : (d == 0.0 ? 1.0 : 0.0);
  } else {
    // Cut to the operand's type again: for BYTE, NOT 1 is ~1 = -2, stored as 254, and -1 is stored
    // as 255.
    for (std::int64_t& v : r.ints) v = wrapInteger(a.type, op == "-" ? wrapSub(0, v) : ~v);
  }
  return r;
}

}  // namespace console
