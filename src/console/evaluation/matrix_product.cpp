// The matrix operators: A # B multiplies the columns of A by the rows of B, A ## B the rows of
// A by the columns of B (the product of linear algebra). Arrays are [columns, rows]; a vector
// is a row on the left of # and a column on its right (the other way round for ##).
#include "error.h"
#include "operators.h"

namespace console {

namespace {

struct Matrix {
  std::size_t columns, rows;
};

Matrix matrixOf(const Value& v, bool asRow) {
  if (!v.array) return {1, 1};
  const std::vector<std::size_t> shape = v.shape();
  if (shape.size() == 2) return {shape[0], shape[1]};
  if (shape.size() > 2) throw Error("Operands of matrix multiply have too many dimensions.");
  return asRow ? Matrix{shape[0], 1} : Matrix{1, shape[0]};
}

}  // namespace

Value matrixProduct(std::string_view op, const Value& a, const Value& b) {
  if (!isNumericType(a.type) || !isNumericType(b.type))
    throw Error("Operation illegal with " + std::string(typeName(isNumericType(a.type) ? b.type : a.type)) + " operands.");
  const bool hash = op == "#";
  // # : result[c, r] = sum_k a[c, k] * b[k, r];  ## : result[c, r] = sum_k a[k, r] * b[c, k]
  const auto fits = [hash](const Matrix& x, const Matrix& y) { return hash ? y.columns == x.rows : x.columns == y.rows; };
  Matrix ma = matrixOf(a, hash), mb = matrixOf(b, !hash);
  const bool vectorA = a.array && a.shape().size() == 1, vectorB = b.array && b.shape().size() == 1;
  if (vectorA != vectorB && !fits(ma, mb)) {
    if (vectorA) ma = {ma.rows, ma.columns};
    else mb = {mb.rows, mb.columns};
  }
  if (!fits(ma, mb)) throw Error("Operands of matrix multiply have incompatible dimensions.");
  const std::size_t inner = hash ? ma.rows : ma.columns;
  const std::size_t columns = hash ? ma.columns : mb.columns, rows = hash ? mb.rows : ma.rows;
  Type t = promotedType(a.type, b.type);
  // Integer products are summed in LONG at least.
  if (isIntegerType(t) && (t == Type::Byte || t == Type::Int || t == Type::UInt)) t = Type::Long;
  Value r = Value::zeros(t, columns * rows, a.array || b.array);
  for (std::size_t row = 0; row < rows; ++row) {
    for (std::size_t c = 0; c < columns; ++c) {
      double real = 0;
      std::int64_t integer = 0;
      for (std::size_t k = 0; k < inner; ++k) {
        const std::size_t ia = hash ? c + ma.columns * k : k + ma.columns * row;
        const std::size_t ib = hash ? k + mb.columns * row : c + mb.columns * k;
        if (isRealType(t)) real += realAt(a, ia) * realAt(b, ib);
        else integer = static_cast<std::int64_t>(static_cast<std::uint64_t>(integer) +
                                                 static_cast<std::uint64_t>(intAt(a, ia)) * static_cast<std::uint64_t>(intAt(b, ib)));
      }
      const std::size_t at = c + columns * row;
      if (isRealType(t)) r.reals[at] = t == Type::Float ? roundToFloat(real) : real;
      else r.ints[at] = wrapInteger(t, integer);
    }
  }
  if (r.array) r.reshape({columns, rows});
  return r;
}

}  // namespace console
