// Subscripts: a[i] (negative counts from the end), a[*], ranges a[i:j], a[i:*], a[i:j:s],
// index arrays (clipped to the ends), one subscript per dimension (a[i, j], a[*, j]) or one
// for the whole array, and assignment through each.
#include "format.h"
#include "collections.h"
#include "interpreter.h"

namespace console {

namespace {

std::string rangeError(const std::string& name) {
  return "Subscript range values of the form low:high must be >= 0, < size, with low <= high: " + name + ".";
}

}  // namespace

std::string Interpreter::subscriptedName(const Expr& e) {
  return e.kind == ExprKind::Variable ? e.name : "<Expression>";
}

// A scalar subscript out of range throws, while the elements of an index array are clipped. With n
// = 5, the scalar -6 becomes -1 and throws, but the array [-2, 3, 9] selects 0, 3, 4: a negative
// inside an array means 0, not a count from the end.
Interpreter::Selection Interpreter::selectIndex(const Value& index, std::size_t n, const std::string& name,
                                                const std::string& shown) {
  if (!isNumericType(index.type))
    throw Error("Subscripts must be numbers: " + name + ".");
  Selection sel;
  if (!index.array) {
    std::int64_t i = intAt(index, 0);
    if (i < 0) i += static_cast<std::int64_t>(n);  // a[-1] is the last element
    if (i < 0 || static_cast<std::size_t>(i) >= n)
      throw Error("Attempt to subscript " + name + " with " + shown + " is out of range.");
    sel.indices.push_back(static_cast<std::size_t>(i));
    sel.scalar = true;
    return sel;
  }
  // The clipping below computes n - 1 unsigned, so an empty target has to be refused first.
  if (n == 0) throw Error("Attempt to subscript " + name + " with " + shown + " is out of range.");
  for (std::size_t k = 0; k < index.size(); ++k) {
    const std::int64_t i = intAt(index, k);
    sel.indices.push_back(i < 0 ? 0 : std::min(static_cast<std::size_t>(i), n - 1));
  }
  return sel;
}

// Only a single non-array subscript gives a scalar selection, through selectIndex. Ranges stay
// arrays even with one element, so a[2:2] is an array and a[2] is not.
Interpreter::Selection Interpreter::selectDimension(const Subscript& sub, std::size_t size,
                                                    const std::string& name) {
  Selection part;
  if (sub.kind == Subscript::All) {
    for (std::size_t i = 0; i < size; ++i) part.indices.push_back(i);
    return part;
  }
  if (sub.kind == Subscript::Single) {
    const Value index = evalDefined(*sub.first);
    const std::string shown = sub.first->kind == ExprKind::Variable ? sub.first->name : describeValue(index);
    return selectIndex(index, size, name, shown);
  }
  const auto bound = [&](const ExprPtr& x, std::int64_t otherwise) {
    if (!x) return otherwise;
    const Value v = evalDefined(*x);
    if (!isNumericType(v.type) || v.array) throw Error("Expression must be a scalar in this context: " + name + ".");
    const std::int64_t i = intAt(v, 0);
    return i < 0 ? i + static_cast<std::int64_t>(size) : i;  // ends count from the end too
  };
  // An omitted bound skips the adjustment for negative ends. For size 0 the default end is
  // therefore -1 and the range throws, where * gives an empty selection.
  const std::int64_t first = bound(sub.first, 0), last = bound(sub.last, static_cast<std::int64_t>(size) - 1);
  std::int64_t stride = 1;
  if (sub.stride) {
    // Conversion to Long64 truncates, so an increment of 0.5 becomes 0 and is refused; a zero step
    // would never leave the loop below.
    stride = intAt(convert(evalDefined(*sub.stride), Type::Long64), 0);
    if (stride == 0) throw Error("Range subscript increment must not be 0: " + name + ".");
  }
  const auto limit = static_cast<std::int64_t>(size);
  const bool inside = first >= 0 && last >= 0 && first < limit && last < limit;
  // A negative increment walks down, so first must then be the larger end. With size 8, 1:7:3
  // gives 1, 4, 7 and 6:0:-2 gives 6, 4, 2, 0.
  if (!inside || (stride > 0 ? first > last : first < last)) throw Error(rangeError(name));
  for (std::int64_t i = first; stride > 0 ? i <= last : i >= last; i += stride)
    part.indices.push_back(static_cast<std::size_t>(i));
  return part;
}

Interpreter::Selection Interpreter::select(const Expr& e, const std::vector<std::size_t>& shape) {
  const std::string name = subscriptedName(*e.left);
  std::size_t n = 1;
  for (std::size_t d : shape) n *= d;
  // One subscript indexes the array as if it were one-dimensional.
  if (e.subscripts.size() == 1) {
    Selection sel = selectDimension(e.subscripts[0], n, name);
    if (sel.indices.size() > 1) sel.scalar = false;
    return sel;
  }
  // One subscript per dimension (missing ones are 0, extra ones must be 0): the elements of
  // every combination, the first dimension varying fastest.
  std::vector<Selection> parts;
  std::vector<std::size_t> strides;
  std::size_t stride = 1, arrays = 0;
  bool scalar = true;
  for (std::size_t d = 0; d < e.subscripts.size(); ++d) {
    // A subscript past the last dimension gets size 1, which leaves only element 0 and does not
    // change the stride.
    const std::size_t size = d < shape.size() ? shape[d] : 1;
    parts.push_back(selectDimension(e.subscripts[d], size, name));
    scalar = scalar && parts.back().scalar;
    // Ranges and * are not counted, so a[[0, 2], *] passes. Two index arrays are refused, since
    // the loop below would combine them as a grid.
    arrays += e.subscripts[d].kind == Subscript::Single && !parts.back().scalar;
    strides.push_back(stride);
    stride *= size;
  }
  if (arrays > 1) throw Error("Index arrays in more than one dimension are not supported here: " + name + ".");
  Selection sel;
  sel.scalar = scalar;
  std::vector<std::size_t> counter(parts.size(), 0);
  // For shape [3, 2] the strides are 1 and 3, so a[*, 1] gives the flat indices 3, 4, 5. A counter
  // that reaches its end resets and carries into the next dimension; a carry out of the last one
  // ends the loop.
  while (true) {
    std::size_t flat = 0;
    for (std::size_t d = 0; d < parts.size(); ++d) flat += parts[d].indices[counter[d]] * strides[d];
    sel.indices.push_back(flat);
    std::size_t d = 0;
    while (d < parts.size() && ++counter[d] == parts[d].indices.size()) counter[d++] = 0;
    if (d == parts.size()) break;
  }
  // A scalar subscript counts as length 1 here, and reshape drops such lengths only at the end:
  // for shape [3, 2], a[*, 1] becomes one-dimensional but a[1, *] keeps [1, 2].
  for (const Selection& p : parts) sel.dims.push_back(p.indices.size());
  return sel;
}

Value Interpreter::subscript(const Expr& e) {
  const Value base = evalDefined(*e.left);
  if (const Collection* c = collectionOf(base)) return collectionSubscript(*c, e);
  return gather(base, select(e, base.shape()));
}

Value Interpreter::gather(const Value& base, const Selection& sel) {
  Value result = Value::zeros(base.type, 0, !sel.scalar);
  for (std::size_t i : sel.indices) result.append(base.element(i));
  if (!sel.scalar) result.reshape(sel.dims);
  return result;
}

void Interpreter::storeSubscripted(const Expr& target, const Value& value) {
  if (storeCollection(target, value)) return;
  // Holds the slot that the reference points into, so it must outlive the storeInto call.
  Slot keep;
  storeInto(reference(*target.left, keep), subscriptedName(*target.left), target, value);
}

void Interpreter::storeInto(Value& array, const std::string& name, const Expr& target, const Value& value) {
  if (!array.defined()) throw Error("Variable is undefined: " + name + ".");
  const Selection sel = select(target, array.shape());
  // The variable keeps its type: the value is converted to it.
  const Value source = convert(value, array.type);
  // Writes go to the array while source is a separate converted copy, so a value taken from the
  // same variable is not overwritten halfway.
  auto put = [&](std::size_t k, std::size_t j) {
    if (array.type == Type::String) array.strings[k] = source.strings[j];
    else if (isRealType(array.type)) array.reals[k] = source.reals[j];
    else if (isComplexType(array.type)) array.reals[k] = source.reals[j], array.imags[k] = source.imags[j];
    else array.ints[k] = source.ints[j];
  };
  if (!source.array) {
    for (std::size_t k : sel.indices) put(k, 0);
  } else if (sel.scalar) {
    // a[i] = array puts the array in starting at i.
    const std::size_t start = sel.indices[0];
    if (start + source.size() > array.size()) throw Error("Out of range subscript encountered: " + name + ".");
    for (std::size_t j = 0; j < source.size(); ++j) put(start + j, j);
  } else {
    if (source.size() != sel.indices.size())
      throw Error("Array subscript for " + name + " must have same size as source expression.");
    // Repeated indices are written in order and the last one wins: a[[1, 1]] = [5, 6] leaves 6 in
    // a[1].
    for (std::size_t j = 0; j < source.size(); ++j) put(sel.indices[j], j);
  }
}

}  // namespace console
