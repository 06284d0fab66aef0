// A console value: undefined, a scalar or an array of one type (up to 8 dimensions, the first
// varying fastest). Numbers of the
// integer types (and object heap ids) live in `ints`, float and double in `reals`, complex
// numbers' real parts in `reals` and imaginary parts in `imags`, strings in `strings`; only the
// vectors of the value's type are used.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace console {

// Type codes as the host numbers them; LONG64 and ULONG64 exist only inside the console.
enum class Type : std::uint8_t {
  Undefined = 0,
  Byte = 1,
  Int = 2,
  Long = 3,
  Float = 4,
  Double = 5,
  Complex = 6,
  String = 7,
  Struct = 8,
  DComplex = 9,
  Pointer = 10,
  ObjRef = 11,
  UInt = 12,
  ULong = 13,
  Long64 = 14,
  ULong64 = 15,  // its bits in `ints`
};

struct Value;

// The layout of a structure: its name ("" for an anonymous one) and tags, upper case.
struct StructDef {
  std::string name;
  std::vector<std::string> tags;
  std::vector<Value> zero;  // each tag's value in a zeroed structure ({PT})
  std::size_t tagIndex(const std::string& tag) const;  // npos when there is none
};

struct Value {
  Type type = Type::Undefined;
  bool array = false;
  bool null = false;  // !NULL: undefined, but usable in concatenation, comparison and HELP
  std::vector<std::size_t> dims;  // of an array with more than one dimension; empty: one
  // A structure (or an array of them): element e's tag t is fields[e * tags + t].
  std::shared_ptr<const StructDef> def;
  std::vector<Value> fields;
  std::vector<std::int64_t> ints;
  std::vector<double> reals;
  std::vector<double> imags;
  std::vector<std::string> strings;

  static Value integer(Type type, std::int64_t v);
  static Value real(Type type, double v);
  static Value complex(Type type, double re, double im);  // COMPLEX (parts rounded) or DCOMPLEX
  static Value string(std::string s);
  static Value object(std::uint32_t heapId);
  static Value pointer(std::uint32_t heapId);
  static Value nullValue();
  static Value structure(std::shared_ptr<const StructDef> def, std::vector<Value> fields);
  // A value of `type` with `count` zero elements (an array when `array`).
  static Value zeros(Type type, std::size_t count, bool array);

  bool defined() const { return type != Type::Undefined; }
  std::size_t size() const;
  // Element i as a value of the same type (a scalar).
  Value element(std::size_t i) const;
  void append(const Value& scalarOfSameType);
  // The dimensions of an array ({size()} when one-dimensional).
  std::vector<std::size_t> shape() const;
  // Sets the dimensions, dropping trailing dimensions of 1 (a [3, 1] array is a [3] array).
  void reshape(std::vector<std::size_t> dims);
};

bool isIntegerType(Type t);
bool isRealType(Type t);     // FLOAT, DOUBLE
bool isComplexType(Type t);  // COMPLEX, DCOMPLEX
// Integer or real: the types every numeric routine takes. Complex values take only the
// operators and the routines written for them.
bool isNumericType(Type t);
bool isHeapType(Type t);  // POINTER or OBJREF
const char* typeName(Type t);  // as HELP shows it: "INT", "STRING", "OBJREF" ...

// Integer value wrapped to the width and signedness of `t`.
std::int64_t wrapInteger(Type t, std::int64_t v);
// A double converted to int64 without undefined behaviour (saturates; NaN gives 0).
std::int64_t saturatingInt64(double d);

// Numeric element i of a numeric value, as a double / as an integer (reals truncated; a
// complex number's real part).
double realAt(const Value& v, std::size_t i);
std::int64_t intAt(const Value& v, std::size_t i);

// A double rounded to single precision (out of range gives an infinity, as the FPU does).
double roundToFloat(double d);

// The value of `v`'s type and shape with every element zero ('' for strings, null references).
Value zeroLike(const Value& v);

// `v` converted to `to` (numbers and strings; strings parse as numbers). Throws Error. A
// string that holds no number converts to 0 and is reported through the conversion reporter.
Value convert(const Value& v, Type to);

// Where "Type conversion error: ..." goes (the evaluator prints it as a "% " line and goes on).
using ConversionReporter = void (*)(void* context, const std::string& message);
void setConversionReporter(ConversionReporter reporter, void* context);

}  // namespace console
