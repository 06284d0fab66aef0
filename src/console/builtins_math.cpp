/*
 * Builds a ramp and takes sines, so that SIN over a FINDGEN result gives a waveform. Both check
 * their argument before allocating, and both keep reals as doubles whatever the result type.
 */
#include "builtins_math.h"

#include <cmath>

#include "error.h"

namespace console {
namespace {

constexpr std::size_t kMostElements = std::size_t{1} << 28;  // as much as the console holds

}  // namespace

std::optional<Value> findgen(Interpreter&, BuiltinCall& call) {
  const Value& n = call.defined(call.positional().at(0));
  if (!isNumericType(n.type) || n.array) throw Error("FINDGEN: Expression must be a scalar number.");
  const double count = realAt(n, 0);
  // Written as a negation so that NaN is refused too. A fraction is dropped later: 3.7 gives 3
  // elements.
  if (!(count >= 1)) throw Error("FINDGEN: Array dimensions must be greater than 0.");
  // Must come before the cast to size_t, which is undefined for a double out of range.
  if (count > static_cast<double>(kMostElements)) throw Error("FINDGEN: Array has too many elements.");
  Value r = Value::zeros(Type::Float, 0, true);
  r.reals.resize(static_cast<std::size_t>(count));
  for (std::size_t i = 0; i < r.reals.size(); ++i) r.reals[i] = static_cast<double>(i);
  return r;
}

std::optional<Value> sine(Interpreter&, BuiltinCall& call) {
  const Value& x = call.defined(call.positional().at(0));
  if (!isNumericType(x.type)) throw Error("SIN: Expression must be numeric in this context.");
  const Type type = x.type == Type::Double ? Type::Double : Type::Float;
  Value r = Value::zeros(type, 0, x.array);
  r.reals.reserve(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double y = std::sin(realAt(x, i));
    // Sines are computed in double, so FLOAT results need rounding.
    r.reals.push_back(type == Type::Float ? roundToFloat(y) : y);
  }
  return r;
}

}  // namespace console
