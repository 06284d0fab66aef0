/*
 * Computes numeric results element by element. An entry function fetches its operands through
 * numericArgument, which converts strings and refuses anything that is not a real or integer
 * number, and typically pushes its results into a Value that starts with no elements and takes
 * over an operand's dims. Real results are held as doubles in `reals`, rounded to single precision
 * when the type is FLOAT; integer results go to `ints`. Random numbers work differently: they
 * borrow DBLARR for the shape and write the next seed back into the caller's variable.
 */
#include "builtins_math.h"

#include <climits>
#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <string>

#include "error.h"
#include "operators.h"

namespace console {

// `n` counts positional arguments only, so it is first mapped to an index into all arguments; with
// a keyword written first, n = 0 gives i = 1. Names use that same index.
Value numericArgument(const BuiltinCall& c, std::size_t n, Type stringsAs) {
  const std::size_t i = c.positional().at(n);
  const Value& x = c.defined(i);
  if (x.type == Type::String) return convert(x, stringsAs);
  if (isNumericType(x.type)) return x;
  const std::string name = c.names[i].empty() ? "<Expression>" : c.names[i];
  const char* what = x.type == Type::Struct ? "Struct expression"
                     : x.type == Type::Pointer ? "Pointer expression"
                     : isComplexType(x.type) ? "Complex expression" : "Object reference";
  throw Error(c.routine + ": " + what + " not allowed in this context: " + name + ".");
}

namespace {

// A keyword that is absent, undefined or zero counts as off, so NAN=0 is the same as leaving it
// out.
bool keywordFlag(const BuiltinCall& c, std::string_view name) {
  const PassedArgument* k = c.keyword(name);
  return k && k->slot->defined() && isNonZero(*k->slot);
}

// f over every element of x; DOUBLE stays DOUBLE, every other number becomes FLOAT.
Value mapReal(const Value& x, const std::function<double(double)>& f) {
  const Type type = x.type == Type::Double ? Type::Double : Type::Float;
  // The Value starts with zero elements but keeps the array flag, so a one-element array does not
  // turn into a scalar. The elements are pushed below and the dims copied last.
  Value r = Value::zeros(type, 0, x.array);
  r.reals.reserve(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double y = f(realAt(x, i));
    r.reals.push_back(type == Type::Float ? roundToFloat(y) : y);
  }
  r.dims = x.dims;
  return r;
}

}  // namespace

std::optional<Value> sine(Interpreter&, BuiltinCall& call) {
  return mapReal(numericArgument(call, 0), [](double d) { return std::sin(d); });
}

std::optional<Value> realFunction(Interpreter&, BuiltinCall& call) {
  // Keyed by the upper-case routine name, which also selects the function. A name registered for
  // this entry but absent here makes at() throw std::out_of_range. Arguments outside a function's
  // domain raise no error: SQRT of -1 gives NaN.
  static const std::map<std::string, double (*)(double)> functions = {
      {"COS", [](double d) { return std::cos(d); }},   {"TAN", [](double d) { return std::tan(d); }},
      {"ASIN", [](double d) { return std::asin(d); }}, {"ACOS", [](double d) { return std::acos(d); }},
      {"SINH", [](double d) { return std::sinh(d); }}, {"COSH", [](double d) { return std::cosh(d); }},
      {"TANH", [](double d) { return std::tanh(d); }}, {"SQRT", [](double d) { return std::sqrt(d); }},
      {"EXP", [](double d) { return std::exp(d); }},   {"ALOG", [](double d) { return std::log(d); }},
      {"ALOG10", [](double d) { return std::log10(d); }},
  };
  return mapReal(numericArgument(call, 0), functions.at(call.routine));
}

std::optional<Value> arcTangent(Interpreter&, BuiltinCall& call) {
  const Value y = numericArgument(call, 0);
  if (call.positional().size() == 1) return mapReal(y, [](double d) { return std::atan(d); });
  const Value x = numericArgument(call, 1);
  // One DOUBLE operand is enough to make the whole result DOUBLE.
  const Type type = x.type == Type::Double || y.type == Type::Double ? Type::Double : Type::Float;
  // A scalar pairs with every element of the other; two arrays give the shorter's length.
  const Value& shape = !y.array ? x : (!x.array || x.size() >= y.size()) ? y : x;
  // The result takes the dims of whichever operand sets the length: y with 3 elements and x with 5
  // give 3 results shaped like y. At equal lengths y's dims win.
  Value r = Value::zeros(type, 0, x.array || y.array);
  r.dims = shape.dims;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    // A scalar operand is read at index 0 on each pass, while an array follows i.
    const double a = std::atan2(realAt(y, y.array ? i : 0), realAt(x, x.array ? i : 0));
    r.reals.push_back(type == Type::Float ? roundToFloat(a) : a);
  }
  return r;
}

std::optional<Value> absolute(Interpreter&, BuiltinCall& call) {
  // Complex input has to be handled before numericArgument, which would reject it with an error.
  if (const Value& z = call.defined(call.positional().at(0)); isComplexType(z.type)) {
    // The modulus, FLOAT for COMPLEX and DOUBLE for DCOMPLEX.
    const Type type = z.type == Type::Complex ? Type::Float : Type::Double;
    Value r = Value::zeros(type, 0, z.array);
    r.dims = z.dims;
    for (std::size_t i = 0; i < z.size(); ++i) {
      const double m = std::hypot(z.reals[i], z.imags[i]);
      r.reals.push_back(type == Type::Float ? roundToFloat(m) : m);
    }
    return r;
  }
  // This is a copy, so the caller's variable keeps its signs. The two loops cover both kinds of
  // storage, `reals` and `ints`.
  Value r = numericArgument(call, 0);
  for (double& d : r.reals) d = std::fabs(d);
  for (std::int64_t& i : r.ints) i = wrapInteger(r.type, i < 0 && i != INT64_MIN ? -i : i);  // -INT64_MIN wraps to itself
  return r;
}

std::optional<Value> rounding(Interpreter&, BuiltinCall& call) {
  const Value x = numericArgument(call, 0);
  // Integers return before L64 is looked at, so the keyword changes the type for real input only.
  if (isIntegerType(x.type)) return x;
  const Type type = keywordFlag(call, "L64") ? Type::Long64 : Type::Long;
  // std::round takes halves away from zero: 2.5 becomes 3 and -2.5 becomes -3. Any routine name
  // other than FLOOR and CEIL ends up here.
  double (*f)(double) = call.routine == "FLOOR" ? static_cast<double (*)(double)>(std::floor)
                        : call.routine == "CEIL" ? static_cast<double (*)(double)>(std::ceil)
                                                 : static_cast<double (*)(double)>(std::round);
  Value r = Value::zeros(type, 0, x.array);
  r.dims = x.dims;
  for (double d : x.reals) r.ints.push_back(wrapInteger(type, saturatingInt64(f(d))));
  return r;
}

std::optional<Value> finite(Interpreter&, BuiltinCall& call) {
  const Value x = numericArgument(call, 0);
  const bool inf = keywordFlag(call, "INFINITY"), nan = keywordFlag(call, "NAN");
  Value r = Value::zeros(Type::Byte, 0, x.array);
  r.dims = x.dims;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double d = realAt(x, i);
    // INFINITY is tested first, so it wins when both keywords are set.
    r.ints.push_back(inf ? std::isinf(d) : nan ? std::isnan(d) : std::isfinite(d));
  }
  return r;
}

std::optional<Value> bitShift(Interpreter&, BuiltinCall& call) {
  const Value p = numericArgument(call, 0);
  if (!isIntegerType(p.type)) throw Error("ISHFT: Operation illegal with floating point values.");
  const Value s = convert(numericArgument(call, 1), Type::Long64);
  Value r = Value::zeros(p.type, 0, p.array || s.array);
  // Two arrays stop at the shorter one. Otherwise the larger size is the array's, or 1 for two
  // scalars.
  const std::size_t n = p.array && s.array ? std::min(p.size(), s.size()) : std::max(p.size(), s.size());
  r.dims = p.array ? p.dims : s.dims;
  const int bits = p.type == Type::Byte ? 8 : (p.type == Type::Int || p.type == Type::UInt) ? 16
                   : p.type == Type::Long64 ? 64 : 32;
  // The 64-bit case is separate because shifting a 64-bit value by 64 is undefined in C++.
  const std::uint64_t mask = bits == 64 ? ~0ull : (1ull << bits) - 1;
  for (std::size_t i = 0; i < n; ++i) {
    // Masking removes the sign extension, so right shifts bring in zeros: INT -1 becomes 65535,
    // and shifted by -4 it gives 4095, not -1.
    const std::uint64_t v = static_cast<std::uint64_t>(p.ints[p.array ? i : 0]) & mask;
    const std::int64_t by = s.ints[s.array ? i : 0];
    // A logical shift of the type's bits; shifting by the width or more gives 0.
    std::uint64_t out = 0;
    if (by >= 0 && by < bits) out = (v << by) & mask;
    else if (by < 0 && by > -bits) out = v >> -by;
    std::int64_t signedOut = static_cast<std::int64_t>(out);
    // Signed narrow types need their top bit read as a sign again: INT 1 shifted by 15 gives
    // 32768, which becomes 32768 - 65536 = -32768. For LONG64 the cast above already does this.
    if (bits < 64 && (p.type == Type::Int || p.type == Type::Long) && (out >> (bits - 1)))
      signedOut = static_cast<std::int64_t>(out) - static_cast<std::int64_t>(1ull << bits);
    r.ints.push_back(signedOut);
  }
  return r;
}

std::optional<Value> randomNumbers(Interpreter& in, BuiltinCall& call) {
  const std::vector<std::size_t> pos = call.positional();
  PassedArgument& seed = call.args[pos.at(0)];
  // The first element of a numeric seed fixes the sequence, so equal seeds repeat it. An undefined
  // or non-numeric seed draws from std::random_device instead.
  std::mt19937_64 generator(seed.slot->defined() && isNumericType(seed.slot->type)
                                ? static_cast<std::uint64_t>(intAt(*seed.slot, 0))
                                : std::random_device{}());
  const Type type = keywordFlag(call, "DOUBLE") ? Type::Double : Type::Float;
  Value r;
  if (pos.size() > 1) {
    std::vector<PassedArgument> dims;
    std::vector<std::string> names;
    for (std::size_t n = 1; n < pos.size(); ++n) {
      dims.push_back(call.args[pos[n]]);
      names.push_back(call.names[pos[n]]);
    }
    // `sized` holds a reference to `dims`, so that vector must outlive the call below. DBLARR
    // receives only the dimension arguments, without the seed or keywords.
    BuiltinCall sized{call.routine, dims, names};
    r = *findBuiltin("DBLARR", true)->entry(in, sized);
  } else {
    r = Value::real(Type::Double, 0);
  }
  // Changing the type tag is enough because FLOAT and DOUBLE both keep their elements in `reals`;
  // the loop below does the rounding.
  r.type = type;
  const bool normal = call.routine == "RANDOMN" || keywordFlag(call, "NORMAL");
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  std::normal_distribution<double> gaussian(0.0, 1.0);
  for (double& d : r.reals) {
    d = normal ? gaussian(generator) : uniform(generator);
    if (type == Type::Float) d = roundToFloat(d);
    // Rounding to single precision can lift a draw just below 1 to exactly 1.0. Such a draw
    // becomes the largest value below 1, which keeps the range half open.
    if (!normal && d >= 1.0) d = type == Type::Float ? static_cast<double>(std::nextafter(1.0f, 0.0f)) : std::nextafter(1.0, 0.0);
  }
  // Shifting 64 random bits right by 33 leaves 31, so the new seed is never negative and fits a
  // LONG. A seed given as an expression has no variable to update.
  if (seed.named) *seed.slot = Value::integer(Type::Long, static_cast<std::int64_t>(generator() >> 33));
  return r;
}

}  // namespace console
