/*
 * Implements the tagged value that the interpreter computes with, and the conversions between its
 * types. The type decides which vectors hold the data: integers and heap ids share one, real and
 * complex numbers share another with a second for imaginary parts, and strings and structure
 * fields have their own. Code that builds a result starts from zeros with no elements, appends,
 * and then sets the dimensions. Conversion reads numbers through realAt and intAt and narrows them
 * with wrapInteger or roundToFloat, so stored data fits its type. Strings without a number go to
 * one shared reporter and do not stop the conversion.
 */
#include "value.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "error.h"
#include "format.h"

namespace console {

// Out-of-range input wraps instead of failing: 300 as Byte is stored as 44.
Value Value::integer(Type type, std::int64_t v) {
  Value r;
  r.type = type;
  r.ints.push_back(wrapInteger(type, v));
  return r;
}

// Float shares the double vector with Double, so it is rounded here to keep only float precision:
// 0.1 is stored as about 0.10000000149.
Value Value::real(Type type, double v) {
  Value r;
  r.type = type;
  r.reals.push_back(type == Type::Float ? roundToFloat(v) : v);
  return r;
}

Value Value::complex(Type type, double re, double im) {
  Value r;
  r.type = type;
  r.reals.push_back(type == Type::Complex ? roundToFloat(re) : re);
  r.imags.push_back(type == Type::Complex ? roundToFloat(im) : im);
  return r;
}

Value Value::string(std::string s) {
  Value r;
  r.type = Type::String;
  r.strings.push_back(std::move(s));
  return r;
}

Value Value::object(std::uint32_t heapId) {
  Value r;
  r.type = Type::ObjRef;
  r.ints.push_back(heapId);
  return r;
}

// Id 0 is the null pointer, which Interpreter::heapSlot refuses to dereference.
Value Value::pointer(std::uint32_t heapId) {
  Value r;
  r.type = Type::Pointer;
  r.ints.push_back(heapId);
  return r;
}

// The comparison is exact, including case. A missing tag gives npos, which callers must test
// before using it as an index.
std::size_t StructDef::tagIndex(const std::string& tag) const {
  for (std::size_t i = 0; i < tags.size(); ++i)
    if (tags[i] == tag) return i;
  return std::string::npos;
}

// Fields lie element after element, with one entry per tag, so their number must be a multiple of
// the tag count.
Value Value::structure(std::shared_ptr<const StructDef> def, std::vector<Value> fields) {
  Value r;
  r.type = Type::Struct;
  r.def = std::move(def);
  r.fields = std::move(fields);
  return r;
}

// Copying a structure first keeps its definition and dimensions, and only the leaves are zeroed.
// For other types zeros makes a flat value, so the dimensions are copied afterwards.
Value zeroLike(const Value& v) {
  if (v.type == Type::Struct) {
    Value r = v;
    for (Value& f : r.fields) f = zeroLike(f);
    return r;
  }
  Value r = Value::zeros(v.type, v.size(), v.array);
  r.dims = v.dims;
  return r;
}

Value Value::nullValue() {
  Value r;
  r.null = true;
  return r;
}

// A structure can only start empty here, because neither its definition nor its fields are known
// yet; append supplies both.
Value Value::zeros(Type type, std::size_t count, bool array) {
  Value r;
  r.type = type;
  r.array = array;
  if (isRealType(type)) r.reals.assign(count, 0.0);
  else if (isComplexType(type)) r.reals.assign(count, 0.0), r.imags.assign(count, 0.0);
  else if (type == Type::String) r.strings.assign(count, "");
  else if (type != Type::Undefined) r.ints.assign(count, 0);
  return r;
}

std::size_t Value::size() const {
  if (type == Type::Undefined) return 0;
  // Three elements of a two-tag structure hold six fields, and 6 / 2 = 3. The test for tags also
  // prevents a division by zero.
  if (type == Type::Struct) return def && !def->tags.empty() ? fields.size() / def->tags.size() : 0;
  if (type == Type::String) return strings.size();
  if (isRealType(type) || isComplexType(type)) return reals.size();
  return ints.size();
}

// The copy is a scalar even when taken from an array, and i must be below size(). For two tags,
// element 1 is the fields 2 and 3.
Value Value::element(std::size_t i) const {
  Value r;
  r.type = type;
  if (type == Type::Struct) {
    const std::size_t n = def->tags.size();
    r.def = def;
    r.fields.assign(fields.begin() + static_cast<std::ptrdiff_t>(i * n),
                    fields.begin() + static_cast<std::ptrdiff_t>((i + 1) * n));
    return r;
  }
  if (type == Type::String) r.strings.push_back(strings.at(i));
  else if (isRealType(type)) r.reals.push_back(reals.at(i));
  else if (isComplexType(type)) r.reals.push_back(reals.at(i)), r.imags.push_back(imags.at(i));
  else if (type != Type::Undefined) r.ints.push_back(ints.at(i));
  return r;
}

// Nothing is converted: this value's type alone picks the vectors, so s must have the same type.
// The dimensions are left alone, and callers reshape once all elements are in.
void Value::append(const Value& s) {
  if (type == Type::Struct) {
    if (!def) def = s.def;
    fields.insert(fields.end(), s.fields.begin(), s.fields.end());
    return;
  }
  if (type == Type::String) strings.insert(strings.end(), s.strings.begin(), s.strings.end());
  else if (isRealType(type)) reals.insert(reals.end(), s.reals.begin(), s.reals.end());
  else if (isComplexType(type)) {
    reals.insert(reals.end(), s.reals.begin(), s.reals.end());
    imags.insert(imags.end(), s.imags.begin(), s.imags.end());
  } else ints.insert(ints.end(), s.ints.begin(), s.ints.end());
}

std::vector<std::size_t> Value::shape() const {
  if (!dims.empty()) return dims;
  return {size()};
}

// Empty dims stand for one dimension, so {3, 1} shrinks to {3} and is then cleared, while {1, 3}
// stays. The product is not compared with the number of elements.
void Value::reshape(std::vector<std::size_t> d) {
  while (d.size() > 1 && d.back() == 1) d.pop_back();
  if (d.size() <= 1) dims.clear();
  else dims = std::move(d);
}

bool isIntegerType(Type t) {
  switch (t) {
    case Type::Byte: case Type::Int: case Type::Long: case Type::UInt: case Type::ULong:
    case Type::Long64: case Type::ULong64:
      return true;
    default:
      return false;
  }
}

bool isRealType(Type t) { return t == Type::Float || t == Type::Double; }
bool isComplexType(Type t) { return t == Type::Complex || t == Type::DComplex; }
// Complex is left out, so checks based on this, such as the one for subscripts, refuse complex
// values.
bool isNumericType(Type t) { return isIntegerType(t) || isRealType(t); }
bool isHeapType(Type t) { return t == Type::Pointer || t == Type::ObjRef; }

const char* typeName(Type t) {
  switch (t) {
    case Type::Undefined: return "UNDEFINED";
    case Type::Byte: return "BYTE";
    case Type::Int: return "INT";
    case Type::Long: return "LONG";
    case Type::Float: return "FLOAT";
    case Type::Double: return "DOUBLE";
    case Type::Complex: return "COMPLEX";
    case Type::DComplex: return "DCOMPLEX";
    case Type::String: return "STRING";
    case Type::ObjRef: return "OBJREF";
    case Type::Pointer: return "POINTER";
    case Type::Struct: return "STRUCT";
    case Type::UInt: return "UINT";
    case Type::ULong: return "ULONG";
    case Type::Long64: return "LONG64";
    case Type::ULong64: return "ULONG64";
  }
  return "UNDEFINED";
}

// Keeps the low bits of the type's width: 40000 as Int becomes -25536 and -1 as Byte becomes 255.
// ULong64 passes unchanged, as its bits are kept in the signed 64-bit store.
std::int64_t wrapInteger(Type t, std::int64_t v) {
  switch (t) {
    case Type::Byte: return static_cast<std::uint8_t>(v);
    case Type::Int: return static_cast<std::int16_t>(v);
    case Type::Long: return static_cast<std::int32_t>(v);
    case Type::UInt: return static_cast<std::uint16_t>(v);
    case Type::ULong: case Type::ObjRef: case Type::Pointer: return static_cast<std::uint32_t>(v);
    default: return v;
  }
}

// Casting NaN or an out-of-range double to an integer is undefined in C++, so those cases are
// settled first. The limit is 2^63, one more than the largest int64, hence >=.
std::int64_t saturatingInt64(double d) {
  if (std::isnan(d)) return 0;
  if (d >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (d <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(d);
}

// Values beyond the float range become infinity before the cast, which would be undefined for
// them. NaN fails both comparisons and passes through the cast.
double roundToFloat(double d) {
  constexpr double kMax = std::numeric_limits<float>::max();
  if (d > kMax) return std::numeric_limits<double>::infinity();
  if (d < -kMax) return -std::numeric_limits<double>::infinity();
  return static_cast<double>(static_cast<float>(d));
}

double realAt(const Value& v, std::size_t i) {
  if (isRealType(v.type) || isComplexType(v.type)) return v.reals.at(i);
  // The stored bits are read as unsigned; otherwise a ULong64 above 2^63 would come out negative.
  if (v.type == Type::ULong64) return static_cast<double>(static_cast<std::uint64_t>(v.ints.at(i)));
  return static_cast<double>(v.ints.at(i));
}

// Reals are truncated toward zero, so 2.9 gives 2 and -2.9 gives -2. The imaginary part is
// ignored.
std::int64_t intAt(const Value& v, std::size_t i) {
  if (isRealType(v.type) || isComplexType(v.type)) return saturatingInt64(v.reals.at(i));
  return v.ints.at(i);
}

namespace {

// Shared by all conversions in the process; while it is null, unreadable strings turn into 0
// without a message.
ConversionReporter reporter = nullptr;
void* reporterContext = nullptr;

const char* conversionTypeWord(Type t) {
  switch (t) {
    case Type::Byte: return "Byte";
    case Type::Int: return "Integer";
    case Type::UInt: return "Unsigned Integer";
    case Type::Long: return "Long";
    case Type::ULong: return "Unsigned Long";
    case Type::Long64: return "Long64";
    case Type::ULong64: return "Unsigned Long64";
    case Type::Float: return "Float";
    case Type::Complex: return "Complex";
    case Type::DComplex: return "Double Complex";
    default: return "Double";
  }
}

void reportUnconvertible(Type to) {
  if (reporter)
    reporter(reporterContext, std::string("Type conversion error: Unable to convert given STRING to ") +
                                  conversionTypeWord(to) + ".");
}

// The result points into s and is valid only while s lives unchanged. Skipping blanks first lets
// the parsers treat a blank-only string like an empty one, with no message.
const char* skipBlanks(const std::string& s) {
  const char* p = s.c_str();
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

// IDL reads the longest number at the start (after blanks) and ignores the rest; integer types
// read an integer ('1e3' is 1). No number at all gives 0 and a message; '' gives 0 silently.
double parseReal(const std::string& s, Type to) {
  const char* begin = skipBlanks(s);
  if (*begin == '\0') return 0.0;
  char* end = nullptr;
  const double d = std::strtod(begin, &end);
  if (end == begin) reportUnconvertible(to);
  return end == begin ? 0.0 : d;
}

std::int64_t parseInteger(const std::string& s, Type to) {
  const char* begin = skipBlanks(s);
  if (*begin == '\0') return 0;
  char* end = nullptr;
  // strtoll sets errno only on failure, so an old ERANGE would be mistaken for overflow. The text
  // 18446744073709551615 does overflow; its unsigned reading has all bits set, which is the right
  // ULong64 pattern.
  errno = 0;
  const long long n = std::strtoll(begin, &end, 10);
  if (end == begin) {
    reportUnconvertible(to);
    return 0;
  }
  // Beyond 64 bits signed: the unsigned reading, wrapped to the type by the caller.
  if (errno == ERANGE) return static_cast<std::int64_t>(std::strtoull(begin, nullptr, 10));
  return n;
}

// "(re, im)" as PRINT writes a complex number, or one number for the real part.
void parseComplex(const std::string& s, Type to, double& re, double& im) {
  const char* p = skipBlanks(s);
  if (*p != '(') {
    // The imaginary part is not touched on this path, so the caller must have set it to 0.
    re = parseReal(s, to);
    return;
  }
  char* end = nullptr;
  re = std::strtod(p + 1, &end);
  // Must be recorded before end is reused for the second number. Both numbers are required: "(1)"
  // gives 0 for both parts and a message.
  const bool first = end != p + 1;
  const char* q = end;
  while (*q == ' ' || *q == ',') ++q;
  im = std::strtod(q, &end);
  if (!first || end == q) {
    re = im = 0.0;
    reportUnconvertible(to);
  }
}

}  // namespace

void setConversionReporter(ConversionReporter r, void* context) {
  reporter = r;
  reporterContext = context;
}

Value convert(const Value& v, Type to) {
  // Comes before the refusals below, so pointers, object references and structures can still be
  // assigned to their own type.
  if (v.type == to) return v;
  if (!v.defined()) throw Error("Variable is undefined.");
  if (v.type == Type::ObjRef || to == Type::ObjRef)
    throw Error("Unable to convert variable from type object reference.");
  if (v.type == Type::Pointer || to == Type::Pointer) throw Error("Unable to convert variable from type pointer.");
  if (v.type == Type::Struct || to == Type::Struct) throw Error("Struct expression not allowed in this context.");
  Value r = Value::zeros(to, 0, v.array);
  r.dims = v.dims;
  const std::size_t n = v.size();
  for (std::size_t i = 0; i < n; ++i) {
    // The order of the cases matters: string sources are parsed before realAt or intAt is reached,
    // as those read only the numeric vectors.
    if (to == Type::String) {
      r.strings.push_back(formatScalar(v, i, false));
    } else if (isComplexType(to)) {
      double re = 0.0, im = 0.0;
      if (v.type == Type::String) parseComplex(v.strings[i], to, re, im);
      else re = realAt(v, i), im = isComplexType(v.type) ? v.imags[i] : 0.0;
      r.reals.push_back(to == Type::Complex ? roundToFloat(re) : re);
      r.imags.push_back(to == Type::Complex ? roundToFloat(im) : im);
    } else if (v.type == Type::String) {
      if (isRealType(to)) {
        const double d = parseReal(v.strings[i], to);
        r.reals.push_back(to == Type::Float ? roundToFloat(d) : d);
      } else {
        r.ints.push_back(wrapInteger(to, parseInteger(v.strings[i], to)));
      }
    } else if (isRealType(to)) {
      double d = realAt(v, i);
      r.reals.push_back(to == Type::Float ? roundToFloat(d) : d);
    } else if (to == Type::ULong64 && (isRealType(v.type) || isComplexType(v.type)) && v.reals[i] >= 9.2233720368547758e18) {
      // Beyond LONG64, up to 2^64: the unsigned value (more saturates).
      const double d = v.reals[i];
      // intAt would stop at 2^63 - 1, so larger values are cast to unsigned and kept as bits: 1e19
      // is stored as -8446744073709551616 and read back as unsigned.
      r.ints.push_back(static_cast<std::int64_t>(d >= 1.8446744073709552e19 ? ~0ULL : static_cast<std::uint64_t>(d)));
    } else {
      // Truncates first and wraps second: 70000.7 to Int goes through 70000 to 4464.
      r.ints.push_back(wrapInteger(to, intAt(v, i)));
    }
  }
  return r;
}

}  // namespace console
