#include "builtins_math.h"

#include <cmath>

#include "error.h"

namespace console {

std::optional<Value> sine(Interpreter&, BuiltinCall& call) {
  const Value& x = call.defined(call.positional().at(0));
  if (!isNumericType(x.type)) throw Error("SIN: Expression must be numeric in this context.");
  const Type type = x.type == Type::Double ? Type::Double : Type::Float;
  Value r = Value::zeros(type, 0, x.array);
  r.reals.reserve(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double y = std::sin(realAt(x, i));
    r.reals.push_back(type == Type::Float ? roundToFloat(y) : y);
  }
  r.dims = x.dims;
  return r;
}

}  // namespace console
