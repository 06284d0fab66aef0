/*
 * Builds and takes apart complex values element by element, with the real and imaginary parts kept
 * in parallel arrays. The main argument is read through a shared helper that lets complex values
 * through unchanged and turns other input into numbers. Each routine then picks single or double
 * precision for its result.
 */
#include "complex_routines.h"

#include "builtin_arguments.h"
#include "builtins_math.h"
#include "error.h"

namespace console {

namespace {

// Positional argument n as numbers (complex numbers too); strings read as `stringsAs`.
Value numbersOrComplex(const BuiltinCall& c, std::size_t n, Type stringsAs) {
  const Value& x = c.defined(c.positional().at(n));
  if (isComplexType(x.type)) return x;
  return numericArgument(c, n, stringsAs);
}

}  // namespace

std::optional<Value> makeComplex(Interpreter&, BuiltinCall& c) {
  const std::vector<std::size_t> pos = c.positional();
  const Type type = c.routine == "DCOMPLEX" || keywordFlag(c, "DOUBLE") ? Type::DComplex : Type::Complex;
  const Value re = numbersOrComplex(c, 0, type);
  if (pos.size() == 1) return convert(re, type);
  const Value im = numericArgument(c, 1, type == Type::DComplex ? Type::Double : Type::Float);
  const bool array = re.array || im.array;
  const std::size_t n = re.array && im.array ? std::min(re.size(), im.size()) : (re.array ? re.size() : im.size());
  Value r = Value::zeros(type, 0, array);
  // The shape comes from the array that has the n elements: with 6 real and 4 imaginary values n
  // is 4 and the imaginary array's dims are used; on equal sizes the real one's are.
  if (array) r.dims = (re.array && re.size() == n ? re : im).dims;
  for (std::size_t i = 0; i < n; ++i) {
    const Value z = Value::complex(type, realAt(re, re.array ? i : 0), realAt(im, im.array ? i : 0));
    r.append(z);
  }
  return r;
}

std::optional<Value> complexPart(Interpreter&, BuiltinCall& c) {
  const Value z = numbersOrComplex(c, 0, Type::Float);
  const bool doublePrecision = z.type == Type::DComplex || z.type == Type::Double;
  Value r = Value::zeros(doublePrecision ? Type::Double : Type::Float, 0, z.array);
  r.dims = z.dims;
  const bool imaginary = c.routine == "IMAGINARY";
  for (std::size_t i = 0; i < z.size(); ++i) {
    const double part = imaginary ? (isComplexType(z.type) ? z.imags[i] : 0.0) : realAt(z, i);
    r.reals.push_back(doublePrecision ? part : roundToFloat(part));
  }
  return r;
}

std::optional<Value> conjugate(Interpreter&, BuiltinCall& c) {
  const Value z = numbersOrComplex(c, 0, Type::Float);
  Value r = convert(z, z.type == Type::DComplex || z.type == Type::Double ? Type::DComplex : Type::Complex);
  // Only input that was complex is negated; flipping the zero imaginary parts of converted real
  // numbers would give -0.0.
  if (isComplexType(z.type))
    for (double& im : r.imags) im = -im;
  return r;
}

}  // namespace console
