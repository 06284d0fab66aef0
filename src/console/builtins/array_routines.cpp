#include "array_routines.h"
#include "builtins_math.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "error.h"
#include "interpreter.h"
#include "operators.h"

namespace console {

namespace {

using Result = std::optional<Value>;

std::string argName(const BuiltinCall& c, std::size_t i) {
  return c.names[i].empty() ? "<Expression>" : c.names[i];
}

const Value& argument(const BuiltinCall& c, std::size_t n) { return c.defined(c.positional().at(n)); }

// Argument n, which must hold numbers (strings convert as IDL converts them).
Value numbers(const BuiltinCall& c, std::size_t n) { return numericArgument(c, n, Type::Double); }

bool keywordFlag(const BuiltinCall& c, std::string_view name) {
  const PassedArgument* k = c.keyword(name);
  return k && k->slot->defined() && isNonZero(*k->slot);
}

const Value* keywordValue(const BuiltinCall& c, std::string_view name) {
  const PassedArgument* k = c.keyword(name);
  return k && k->slot->defined() ? k->slot.get() : nullptr;
}

// Stores a result in an output keyword's variable (COUNT=, COMPLEMENT= ...) when one is given.
void setKeyword(BuiltinCall& c, std::string_view name, Value v) {
  if (const PassedArgument* k = c.keyword(name)) *k->slot = std::move(v);
}

Value longArray(const std::vector<std::int64_t>& items) {
  if (items.empty()) return Value::integer(Type::Long, -1);
  Value r = Value::zeros(Type::Long, 0, true);
  r.ints = items;
  return r;
}

// The element type of a statistic: DOUBLE stays DOUBLE (or /DOUBLE asks for it), else FLOAT.
Type realResultType(const BuiltinCall& c, const Value& v) {
  return v.type == Type::Double || keywordFlag(c, "DOUBLE") ? Type::Double : Type::Float;
}

Value realScalar(Type t, double d) { return Value::real(t, t == Type::Float ? roundToFloat(d) : d); }

// The elements of v as doubles, without NaNs when `dropNan`.
std::vector<double> reals(const Value& v, bool dropNan) {
  std::vector<double> r;
  r.reserve(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    const double d = realAt(v, i);
    if (!(dropNan && std::isnan(d))) r.push_back(d);
  }
  return r;
}

// Orders elements i and j of v; NaN sorts after every number.
bool elementLess(const Value& v, std::size_t i, std::size_t j) {
  if (v.type == Type::String) return v.strings[i] < v.strings[j];
  if (isIntegerType(v.type)) {
    if (v.type == Type::ULong || v.type == Type::UInt || v.type == Type::Byte || v.type == Type::ULong64)
      return static_cast<std::uint64_t>(v.ints[i]) < static_cast<std::uint64_t>(v.ints[j]);
    return v.ints[i] < v.ints[j];
  }
  const double a = v.reals[i], b = v.reals[j];
  if (std::isnan(a)) return false;
  return std::isnan(b) || a < b;
}

bool elementEqual(const Value& a, std::size_t i, const Value& b, std::size_t j) {
  if (a.type == Type::String || b.type == Type::String) {
    if (a.type != b.type) return false;
    return a.strings[i] == b.strings[j];
  }
  if (isIntegerType(a.type) && isIntegerType(b.type)) return a.ints[i] == b.ints[j];
  if (isComplexType(a.type) || isComplexType(b.type)) {
    const auto imag = [](const Value& v, std::size_t k) { return isComplexType(v.type) ? v.imags[k] : 0.0; };
    return realAt(a, i) == realAt(b, j) && imag(a, i) == imag(b, j);
  }
  return realAt(a, i) == realAt(b, j);
}

void requireArrayOrScalar(const BuiltinCall& c, std::size_t n) {
  const std::size_t i = c.positional().at(n);
  const Value& v = c.defined(i);
  if (v.type == Type::Struct || v.type == Type::Undefined)
    throw Error(c.routine + ": Struct expression not allowed in this context: " + argName(c, i) + ".");
}

// Routines that order elements: complex numbers have no order here.
void requireOrdered(const BuiltinCall& c, std::size_t n) {
  requireArrayOrScalar(c, n);
  const std::size_t i = c.positional().at(n);
  if (isComplexType(c.defined(i).type))
    throw Error(c.routine + ": Complex expression not allowed in this context: " + argName(c, i) + ".");
}

// A dimension argument (1 to the number of dimensions), checked.
std::size_t dimensionNumber(const BuiltinCall& c, const Value& d, const Value& of) {
  const std::int64_t n = intAt(convert(d, Type::Long), 0);
  if (n < 1 || static_cast<std::size_t>(n) > of.shape().size())
    throw Error(c.routine + ": Illegal keyword value for DIMENSION.");
  return static_cast<std::size_t>(n - 1);
}

// The most elements a result may have (few while fuzzing), as for INTARR and the like.
double elementLimit(const Interpreter& in) { return in.options().fuzzing ? 10000.0 : 100000000.0; }

// Strides for walking dimension `d` of `shape`: element (outer, k, inner) is at
// inner + k * stride + outer * stride * shape[d].
struct Walk {
  std::size_t inner, count, outer;
};
Walk walkAlong(const std::vector<std::size_t>& shape, std::size_t d) {
  Walk w{1, shape[d], 1};
  for (std::size_t i = 0; i < d; ++i) w.inner *= shape[i];
  for (std::size_t i = d + 1; i < shape.size(); ++i) w.outer *= shape[i];
  return w;
}

// Shape of an array summed over dimension d (that dimension removed).
std::vector<std::size_t> withoutDimension(std::vector<std::size_t> shape, std::size_t d) {
  shape.erase(shape.begin() + static_cast<std::ptrdiff_t>(d));
  return shape;
}

// Sum or product of v, over everything or along a dimension, optionally cumulative.
Value accumulate(BuiltinCall& c, bool multiply) {
  const Value v = numbers(c, 0);
  const bool nan = keywordFlag(c, "NAN"), cumulative = keywordFlag(c, "CUMULATIVE");
  const bool preserve = !multiply && keywordFlag(c, "PRESERVE_TYPE");
  // /INTEGER sums in LONG64, /PRESERVE_TYPE in the input's type (integers wrap as they do).
  const bool integers = !multiply && (keywordFlag(c, "INTEGER") || (preserve && isIntegerType(v.type)));
  const Type t = multiply ? Type::Double : preserve ? v.type : integers ? Type::Long64 : realResultType(c, v);
  const std::vector<std::size_t> pos = c.positional();
  const std::vector<std::size_t> shape = v.shape();
  std::size_t d = 0;
  bool whole = true;
  if (pos.size() > 1) {
    const Value& dim = c.defined(pos[1]);
    if (intAt(convert(dim, Type::Long), 0) != 0) {
      d = dimensionNumber(c, dim, v);
      whole = false;
    }
  }
  const Walk w = whole ? Walk{1, v.size(), 1} : walkAlong(shape, d);
  Value r = Value::zeros(t, cumulative ? v.size() : w.inner * w.outer, true);
  for (std::size_t o = 0; o < w.outer; ++o)
    for (std::size_t in = 0; in < w.inner; ++in) {
      double acc = multiply ? 1.0 : 0.0;
      std::int64_t sum = 0;
      auto put = [&](std::size_t at) {
        if (integers) r.ints[at] = wrapInteger(t, sum);
        else r.reals[at] = t == Type::Float ? roundToFloat(acc) : acc;
      };
      for (std::size_t k = 0; k < w.count; ++k) {
        const std::size_t at = in + k * w.inner + o * w.inner * w.count;
        const double x = realAt(v, at);
        if (integers) sum = static_cast<std::int64_t>(static_cast<std::uint64_t>(sum) + static_cast<std::uint64_t>(intAt(v, at)));
        else if (!(nan && std::isnan(x))) acc = multiply ? acc * x : acc + x;
        if (cumulative) put(at);
      }
      if (!cumulative) put(in + o * w.inner);
    }
  if (cumulative) {
    r.array = v.array;
    r.dims = v.dims;
    return r;
  }
  const std::vector<std::size_t> rest = whole ? std::vector<std::size_t>{} : withoutDimension(shape, d);
  if (rest.empty()) return r.element(0);
  r.reshape(rest);
  return r;
}

// Of the elements `at` of v: the index of the extreme and of the other extreme. NaNs are
// skipped with `skipNan`, else a NaN wins only when every element is NaN.
std::pair<std::size_t, std::size_t> extremes(const Value& v, const std::vector<std::size_t>& at, bool wantMax,
                                             bool skipNan) {
  const std::size_t none = v.size();
  std::size_t best = none, other = none;
  auto isNan = [&](std::size_t i) { return isRealType(v.type) && std::isnan(v.reals[i]); };
  for (std::size_t i : at) {
    if (isNan(i)) {
      if (!skipNan && best == none) best = other = i;
      continue;
    }
    if (best == none || isNan(best)) {
      best = other = i;
      continue;
    }
    if (wantMax ? elementLess(v, best, i) : elementLess(v, i, best)) best = i;
    if (wantMax ? elementLess(v, i, other) : elementLess(v, other, i)) other = i;
  }
  if (best == none) best = other = at.front();  // all NaN with /NAN
  return {best, other};
}

// MIN or MAX of v, or with DIMENSION= of each slice along that dimension: the extreme, its
// index (into the whole array) in the optional second argument, the other extreme in MAX= or MIN=.
Value extreme(BuiltinCall& c, bool wantMax) {
  const std::vector<std::size_t> pos = c.positional();
  requireOrdered(c, 0);
  const Value& v = c.defined(pos[0]);
  const bool skipNan = keywordFlag(c, "NAN");
  std::vector<std::vector<std::size_t>> slices;
  std::vector<std::size_t> shape;
  const Value* dim = keywordValue(c, "DIMENSION");
  if (dim && intAt(convert(*dim, Type::Long), 0) != 0) {
    const std::size_t d = dimensionNumber(c, *dim, v);
    const Walk w = walkAlong(v.shape(), d);
    for (std::size_t o = 0; o < w.outer; ++o)
      for (std::size_t in = 0; in < w.inner; ++in) {
        slices.emplace_back();
        for (std::size_t k = 0; k < w.count; ++k) slices.back().push_back(in + k * w.inner + o * w.inner * w.count);
      }
    shape = withoutDimension(v.shape(), d);
  } else {
    slices.emplace_back(v.size());
    std::iota(slices.back().begin(), slices.back().end(), 0);
  }
  Value best = Value::zeros(v.type, 0, !shape.empty()), other = best;
  Value index = Value::zeros(Type::Long, 0, !shape.empty());
  for (const std::vector<std::size_t>& at : slices) {
    const auto [b, o] = extremes(v, at, wantMax, skipNan);
    best.append(v.element(b));
    other.append(v.element(o));
    index.ints.push_back(static_cast<std::int64_t>(b));
  }
  best.reshape(shape);
  other.reshape(shape);
  index.reshape(shape);
  if (pos.size() > 1) *c.args[pos[1]].slot = index;
  setKeyword(c, wantMax ? "MIN" : "MAX", other);
  return best;
}

}  // namespace

// WHERE(a [, count]): LONG indices of the non-zero elements, -1 (!NULL with /NULL) when none;
// COUNT=, COMPLEMENT=, NCOMPLEMENT=.
Result whereNonZero(Interpreter&, BuiltinCall& c) {
  requireArrayOrScalar(c, 0);
  const Value& v = argument(c, 0);
  std::vector<std::int64_t> hits, misses;
  for (std::size_t i = 0; i < v.size(); ++i) (isNonZero(v, i) ? hits : misses).push_back(static_cast<std::int64_t>(i));
  const Value count = Value::integer(Type::Long, static_cast<std::int64_t>(hits.size()));
  if (c.positional().size() > 1) *c.args[c.positional()[1]].slot = count;
  setKeyword(c, "COUNT", count);
  setKeyword(c, "NCOMPLEMENT", Value::integer(Type::Long, static_cast<std::int64_t>(misses.size())));
  // /NULL: none found is !NULL instead of -1.
  const bool null = keywordFlag(c, "NULL");
  setKeyword(c, "COMPLEMENT", null && misses.empty() ? Value::nullValue() : longArray(misses));
  return null && hits.empty() ? Value::nullValue() : longArray(hits);
}

// SORT(a): LONG indices that put a in ascending order (equal elements keep their order).
Result sortIndices(Interpreter&, BuiltinCall& c) {
  requireOrdered(c, 0);
  const Value& v = argument(c, 0);
  std::vector<std::int64_t> idx(v.size());
  std::iota(idx.begin(), idx.end(), 0);
  std::stable_sort(idx.begin(), idx.end(), [&](std::int64_t a, std::int64_t b) {
    return elementLess(v, static_cast<std::size_t>(a), static_cast<std::size_t>(b));
  });
  if (!v.array) return Value::integer(Type::Long, 0);
  return longArray(idx);
}

// UNIQ(a [, index]): LONG index of the last element of each run of equal elements (of a sorted
// through index when given).
Result uniqIndices(Interpreter&, BuiltinCall& c) {
  requireArrayOrScalar(c, 0);
  const Value& v = argument(c, 0);
  std::vector<std::size_t> order(v.size());
  std::iota(order.begin(), order.end(), 0);
  if (c.positional().size() > 1) {
    const Value idx = convert(argument(c, 1), Type::Long64);
    order.clear();
    for (std::int64_t i : idx.ints) {
      if (i < 0 || static_cast<std::size_t>(i) >= v.size())
        throw Error("UNIQ: Attempt to subscript " + argName(c, c.positional()[0]) + " with index out of range.");
      order.push_back(static_cast<std::size_t>(i));
    }
  }
  std::vector<std::int64_t> r;
  for (std::size_t k = 0; k < order.size(); ++k)
    if (k + 1 == order.size() || !elementEqual(v, order[k], v, order[k + 1]))
      r.push_back(static_cast<std::int64_t>(c.positional().size() > 1 ? order[k] : k));
  if (!v.array) return Value::integer(Type::Long, 0);
  return longArray(r);
}

// REVERSE(a [, dimension]): the elements in reverse order along a dimension (the first by default).
Result reverseArray(Interpreter&, BuiltinCall& c) {
  requireArrayOrScalar(c, 0);
  const Value& v = argument(c, 0);
  const std::size_t d = c.positional().size() > 1 ? dimensionNumber(c, argument(c, 1), v) : 0;
  const Walk w = walkAlong(v.shape(), d);
  Value r = Value::zeros(v.type, 0, v.array);
  for (std::size_t at = 0; at < v.size(); ++at) {
    const std::size_t in = at % w.inner, k = (at / w.inner) % w.count, o = at / (w.inner * w.count);
    r.append(v.element(in + (w.count - 1 - k) * w.inner + o * w.inner * w.count));
  }
  r.dims = v.dims;
  return r;
}

// SHIFT(a, s) shifts every element circularly by s; SHIFT(a, s1, s2 ...) one shift per dimension.
Result shiftArray(Interpreter&, BuiltinCall& c) {
  requireArrayOrScalar(c, 0);
  const Value& v = argument(c, 0);
  const std::vector<std::size_t> pos = c.positional();
  std::vector<std::size_t> shape = v.shape();
  std::vector<std::int64_t> shifts;
  for (std::size_t n = 1; n < pos.size(); ++n) shifts.push_back(intAt(convert(c.defined(pos[n]), Type::Long64), 0));
  if (shifts.size() == 1) shape = {v.size()};
  else if (shifts.size() != shape.size())
    throw Error("SHIFT: Incorrect number of arguments.");
  const std::size_t n = v.size();
  std::vector<std::size_t> target(n);
  for (std::size_t at = 0; at < n; ++at) {
    std::size_t rest = at, to = 0, stride = 1;
    for (std::size_t d = 0; d < shape.size(); ++d) {
      const auto len = static_cast<std::int64_t>(shape[d]);
      const std::int64_t k = static_cast<std::int64_t>(rest % shape[d]);
      rest /= shape[d];
      to += static_cast<std::size_t>(((k + shifts[d] % len) % len + len) % len) * stride;
      stride *= shape[d];
    }
    target[to] = at;
  }
  Value r = Value::zeros(v.type, 0, v.array);
  for (std::size_t at = 0; at < n; ++at) r.append(v.element(target[at]));
  r.dims = v.dims;
  return r;
}

// REFORM(a [, dims]): the same elements with new dimensions; without dims, those of size 1 go.
Result reformArray(Interpreter&, BuiltinCall& c) {
  requireArrayOrScalar(c, 0);
  Value r = argument(c, 0);
  std::vector<std::size_t> dims;
  const std::vector<std::size_t> pos = c.positional();
  for (std::size_t n = 1; n < pos.size(); ++n)
    for (std::int64_t d : convert(c.defined(pos[n]), Type::Long64).ints) {
      if (d <= 0) throw Error("REFORM: Array dimensions must be greater than 0.");
      dims.push_back(static_cast<std::size_t>(d));
    }
  if (dims.empty()) {
    for (std::size_t d : r.shape())
      if (d != 1) dims.push_back(d);
    if (dims.empty()) dims.push_back(1);
  }
  std::size_t count = 1;
  for (std::size_t d : dims) count *= d;
  if (count != r.size())
    throw Error("REFORM: New subscripts must not change the number elements in " + argName(c, pos[0]) + ".");
  r.array = true;
  r.dims.clear();
  if (dims.size() > 1) r.dims = dims;  // REFORM keeps trailing dimensions of 1
  return r;
}

// TRANSPOSE(a): rows become columns (a vector of n becomes a [1, n] array).
Result transposeArray(Interpreter&, BuiltinCall& c) {
  requireArrayOrScalar(c, 0);
  const Value& v = argument(c, 0);
  if (c.positional().size() > 1) throw Error("TRANSPOSE: Permutation of dimensions is not supported here.");
  std::vector<std::size_t> shape = v.shape();
  if (shape.size() > 2) throw Error("TRANSPOSE: Only arrays of one or two dimensions are supported here.");
  if (shape.size() == 1) shape.push_back(1);
  const std::size_t cols = shape[0], rows = shape[1];
  Value r = Value::zeros(v.type, 0, true);
  for (std::size_t j = 0; j < cols; ++j)
    for (std::size_t i = 0; i < rows; ++i) r.append(v.element(j + i * cols));
  r.dims = {rows, cols};
  return r;
}

// ARRAY_EQUAL(a, b): 1 when both have the same number of elements and all are equal (a scalar
// equals an array whose elements all equal it).
Result arrayEqual(Interpreter&, BuiltinCall& c) {
  const Value& a = argument(c, 0);
  const Value& b = argument(c, 1);
  const bool scalarA = !a.array, scalarB = !b.array;
  if (!scalarA && !scalarB && a.size() != b.size()) return Value::integer(Type::Byte, 0);
  if ((a.type == Type::String) != (b.type == Type::String)) return Value::integer(Type::Byte, 0);
  if (keywordFlag(c, "NO_TYPECONV") && a.type != b.type) return Value::integer(Type::Byte, 0);  // no conversion
  const std::size_t n = std::max(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i)
    if (!elementEqual(a, scalarA ? 0 : i, b, scalarB ? 0 : i)) return Value::integer(Type::Byte, 0);
  return Value::integer(Type::Byte, 1);
}

// TOTAL(a [, dimension]): FLOAT sum (DOUBLE for DOUBLE input or /DOUBLE), LONG64 with /INTEGER,
// the input's type with /PRESERVE_TYPE; /CUMULATIVE, /NAN.
Result total(Interpreter&, BuiltinCall& c) { return accumulate(c, false); }

// PRODUCT(a [, dimension]): computed and returned in DOUBLE; /CUMULATIVE, /NAN.
Result product(Interpreter&, BuiltinCall& c) { return accumulate(c, true); }

// MEAN(a): FLOAT (DOUBLE for DOUBLE input or /DOUBLE); /NAN skips NaNs.
Result mean(Interpreter&, BuiltinCall& c) {
  const Value v = numbers(c, 0);
  const std::vector<double> x = reals(v, keywordFlag(c, "NAN"));
  const double sum = std::accumulate(x.begin(), x.end(), 0.0);
  return realScalar(realResultType(c, v), x.empty() ? std::nan("") : sum / static_cast<double>(x.size()));
}

namespace {
double sampleVariance(BuiltinCall& c, const Value& v) {
  const std::vector<double> x = reals(v, keywordFlag(c, "NAN"));
  if (x.size() < 2) throw Error(c.routine + ": X must be an array of at least 2 elements.");
  const double m = std::accumulate(x.begin(), x.end(), 0.0) / static_cast<double>(x.size());
  double s = 0;
  for (double d : x) s += (d - m) * (d - m);
  return s / static_cast<double>(x.size() - 1);
}
}  // namespace

// VARIANCE(a): the sample variance (divided by n - 1); /NAN, /DOUBLE.
Result variance(Interpreter&, BuiltinCall& c) {
  const Value v = numbers(c, 0);
  return realScalar(realResultType(c, v), sampleVariance(c, v));
}

// STDDEV(a): the square root of the sample variance.
Result stddev(Interpreter&, BuiltinCall& c) {
  const Value v = numbers(c, 0);
  return realScalar(realResultType(c, v), std::sqrt(sampleVariance(c, v)));
}

// MEDIAN(a): the middle value; of an even number of elements the upper of the two middle ones,
// or their mean with /EVEN. FLOAT, DOUBLE for DOUBLE input. NaNs are left out.
Result median(Interpreter&, BuiltinCall& c) {
  const Value v = numbers(c, 0);
  if (c.positional().size() > 1) throw Error("MEDIAN: Median filtering (a width argument) is not supported here.");
  std::vector<double> x = reals(v, true);
  const Type t = realResultType(c, v);
  if (x.empty()) return realScalar(t, std::nan(""));
  std::sort(x.begin(), x.end());
  const std::size_t mid = x.size() / 2;
  if (x.size() % 2 == 0 && keywordFlag(c, "EVEN")) return realScalar(t, (x[mid - 1] + x[mid]) / 2);
  return realScalar(t, x[mid]);
}

// MIN(a [, index]): the smallest element, of a's type; MAX= gets the largest.
Result minimum(Interpreter&, BuiltinCall& c) { return extreme(c, false); }

// MAX(a [, index]): the largest element, of a's type; MIN= gets the smallest.
Result maximum(Interpreter&, BuiltinCall& c) { return extreme(c, true); }

// HISTOGRAM(a): LONG counts of a's elements in bins of BINSIZE= (1) from MIN= (the smallest
// element) to MAX= (the largest); bin i holds MIN + i * BINSIZE <= x < MIN + (i + 1) * BINSIZE.
Result histogram(Interpreter& in, BuiltinCall& c) {
  const Value v = numbers(c, 0);
  const std::vector<double> x = reals(v, true);
  if (x.empty()) throw Error("HISTOGRAM: Array must have at least one finite element.");
  const Value* size = keywordValue(c, "BINSIZE");
  const Value* lo = keywordValue(c, "MIN");
  const Value* hi = keywordValue(c, "MAX");
  const double binsize = size ? realAt(*size, 0) : 1.0;
  if (!(binsize > 0)) throw Error("HISTOGRAM: Illegal binsize or max/min.");
  double minV = lo ? realAt(*lo, 0) : *std::min_element(x.begin(), x.end());
  double maxV = hi ? realAt(*hi, 0) : *std::max_element(x.begin(), x.end());
  if (isIntegerType(v.type)) {  // integer data bins from integer limits, as IDL does
    minV = std::floor(minV);
    maxV = std::floor(maxV);
  }
  if (maxV < minV) throw Error("HISTOGRAM: Illegal binsize or max/min.");
  const double bins = std::floor((maxV - minV) / binsize) + 1;
  if (bins > elementLimit(in)) throw Error("HISTOGRAM: Array has too many elements.");
  const auto nbins = static_cast<std::size_t>(bins);
  Value r = Value::zeros(Type::Long, nbins, true);
  for (double d : x) {
    if (d < minV || d > maxV) continue;
    const auto b = static_cast<std::size_t>(std::floor((d - minV) / binsize));
    if (b < nbins) ++r.ints[b];
  }
  return r;
}

// VALUE_LOCATE(vector, values): per value the LONG index i with vector[i] <= value <
// vector[i+1] (ascending vector; -1 below the first element, the last index at or above it).
Result valueLocate(Interpreter&, BuiltinCall& c) {
  const Value xs = numbers(c, 0);
  const Value vals = numbers(c, 1);
  const std::vector<double> grid = reals(xs, false);
  const bool descending = grid.size() > 1 && grid.front() > grid.back();
  Value r = Value::zeros(Type::Long, 0, vals.array);
  r.dims = vals.dims;
  for (std::size_t i = 0; i < vals.size(); ++i) {
    const double y = realAt(vals, i);
    std::int64_t k;
    if (descending)
      k = static_cast<std::int64_t>(std::upper_bound(grid.begin(), grid.end(), y, std::greater<>()) - grid.begin()) - 1;
    else
      k = static_cast<std::int64_t>(std::upper_bound(grid.begin(), grid.end(), y) - grid.begin()) - 1;
    r.ints.push_back(k);
  }
  return r;
}

// INTERPOL(v, x, xout): v (sampled at ascending x) linearly interpolated at xout, extrapolated
// beyond; INTERPOL(v, n): v resampled at n evenly spaced points. FLOAT, DOUBLE when any is DOUBLE.
Result interpol(Interpreter& in, BuiltinCall& c) {
  const std::vector<std::size_t> pos = c.positional();
  const Value v = numbers(c, 0);
  const std::vector<double> y = reals(v, false);
  if (y.size() < 2) throw Error("INTERPOL: V and X arrays must have at least 2 elements.");
  std::vector<double> x, at;
  Type t = v.type == Type::Double ? Type::Double : Type::Float;
  Value shapeOf;
  if (pos.size() == 2) {
    const std::int64_t n = intAt(convert(c.defined(pos[1]), Type::Long64), 0);
    if (n < 1) throw Error("INTERPOL: N must be greater than 0.");
    if (static_cast<double>(n) > elementLimit(in)) throw Error("INTERPOL: Array has too many elements.");
    for (std::size_t i = 0; i < y.size(); ++i) x.push_back(static_cast<double>(i));
    for (std::int64_t i = 0; i < n; ++i)
      at.push_back(n == 1 ? 0.0 : static_cast<double>(i) * static_cast<double>(y.size() - 1) / static_cast<double>(n - 1));
    shapeOf = Value::zeros(Type::Float, static_cast<std::size_t>(n), true);
  } else {
    const Value xv = numbers(c, 1);
    shapeOf = numbers(c, 2);
    x = reals(xv, false);
    at = reals(shapeOf, false);
    if (x.size() != y.size()) throw Error("INTERPOL: V and X arrays must have same # of elements");
    if (xv.type == Type::Double || shapeOf.type == Type::Double) t = Type::Double;
  }
  Value r = Value::zeros(t, 0, shapeOf.array);
  r.dims = shapeOf.dims;
  for (double p : at) {
    std::size_t k = static_cast<std::size_t>(std::upper_bound(x.begin(), x.end(), p) - x.begin());
    k = std::clamp<std::size_t>(k, 1, x.size() - 1);
    const double f = (p - x[k - 1]) / (x[k] - x[k - 1]);
    const double val = y[k - 1] + f * (y[k] - y[k - 1]);
    r.reals.push_back(t == Type::Float ? roundToFloat(val) : val);
  }
  return r;
}

// ROTATE(a, direction): a vector or 2-D array turned by a multiple of 90 degrees clockwise
// (directions 0 to 3) or transposed first (4 to 7), as IDL's table of directions gives.
Result rotateArray(Interpreter&, BuiltinCall& c) {
  requireArrayOrScalar(c, 0);
  const Value& v = argument(c, 0);
  const std::int64_t dir = ((intAt(convert(argument(c, 1), Type::Long64), 0) % 8) + 8) % 8;
  std::vector<std::size_t> shape = v.shape();
  if (shape.size() > 2) throw Error("ROTATE: Expression must be an array of one or two dimensions in this context.");
  if (shape.size() == 1) shape.push_back(1);
  const std::size_t nx = shape[0], ny = shape[1];
  // Per direction: transposed, and whether the new x and y run backwards.
  static const bool kSwap[8] = {false, true, false, true, true, false, true, false};
  static const bool kFlipX[8] = {false, true, true, false, false, true, true, false};
  static const bool kFlipY[8] = {false, false, true, true, false, false, true, true};
  const std::size_t ox = kSwap[dir] ? ny : nx, oy = kSwap[dir] ? nx : ny;
  std::vector<std::size_t> from(nx * ny);
  for (std::size_t y = 0; y < ny; ++y)
    for (std::size_t x = 0; x < nx; ++x) {
      std::size_t x1 = kSwap[dir] ? y : x, y1 = kSwap[dir] ? x : y;
      if (kFlipX[dir]) x1 = ox - 1 - x1;
      if (kFlipY[dir]) y1 = oy - 1 - y1;
      from[x1 + y1 * ox] = x + y * nx;
    }
  Value r = Value::zeros(v.type, 0, v.array);
  for (std::size_t at : from) r.append(v.element(at));
  r.reshape({ox, oy});
  return r;
}

// REBIN(a, d1 [, d2 ...]): each dimension resized by an integer factor, by averaging when it
// shrinks and linear interpolation (or repetition with /SAMPLE) when it grows; integer types
// are truncated.
Result rebinArray(Interpreter& in, BuiltinCall& c) {
  const Value v = numbers(c, 0);
  const std::vector<std::size_t> pos = c.positional();
  std::vector<std::size_t> shape = v.shape(), target;
  for (std::size_t n = 1; n < pos.size(); ++n)
    for (std::int64_t d : convert(c.defined(pos[n]), Type::Long64).ints) target.push_back(d > 0 ? static_cast<std::size_t>(d) : 0);
  if (target.size() != shape.size()) throw Error("REBIN: Incorrect number of arguments.");
  double count = 1;
  for (std::size_t d : target) count *= static_cast<double>(d);
  if (count > elementLimit(in)) throw Error("REBIN: Array has too many elements.");
  const bool sample = keywordFlag(c, "SAMPLE");
  std::vector<double> data = reals(v, false);
  for (std::size_t d = 0; d < shape.size(); ++d) {
    const std::size_t from = shape[d], to = target[d];
    if (to == 0 || (to % from != 0 && from % to != 0))
      throw Error("REBIN: Result dimensions must be integer factor of original dimensions");
    const Walk w = walkAlong(shape, d);
    std::vector<double> out(w.inner * to * w.outer);
    for (std::size_t o = 0; o < w.outer; ++o)
      for (std::size_t in = 0; in < w.inner; ++in) {
        auto at = [&](std::size_t k) { return data[in + k * w.inner + o * w.inner * from]; };
        for (std::size_t k = 0; k < to; ++k) {
          double val;
          if (to <= from) {
            const std::size_t f = from / to;
            val = 0;
            if (sample) val = at(k * f);
            else {
              for (std::size_t j = 0; j < f; ++j) val += at(k * f + j);
              val /= static_cast<double>(f);
            }
          } else {
            const std::size_t f = to / from, lo = k / f;
            const double frac = sample ? 0.0 : static_cast<double>(k % f) / static_cast<double>(f);
            val = lo + 1 < from ? at(lo) + frac * (at(lo + 1) - at(lo)) : at(lo);
          }
          out[in + k * w.inner + o * w.inner * to] = val;
        }
      }
    data = std::move(out);
    shape[d] = to;
  }
  Value r = Value::zeros(v.type, 0, true);
  for (double d : data) {
    if (isIntegerType(v.type)) r.ints.push_back(wrapInteger(v.type, saturatingInt64(d)));
    else r.reals.push_back(v.type == Type::Float ? roundToFloat(d) : d);
  }
  r.reshape(shape);
  return r;
}

// MAKE_ARRAY(dims or DIMENSION=): an array of the type given by /BYTE ... /STRING, TYPE= or
// VALUE= (FLOAT otherwise), zeros, VALUE= everywhere, or 0, 1, 2 ... with /INDEX.
Result makeArrayOf(Interpreter& in, BuiltinCall& c) {
  struct Kind {
    const char* flag;
    Type type;
    const char* zeros;
    const char* counting;
  };
  static const Kind kKinds[] = {
      {"BYTE", Type::Byte, "BYTARR", "BINDGEN"},     {"INTEGER", Type::Int, "INTARR", "INDGEN"},
      {"LONG", Type::Long, "LONARR", "LINDGEN"},     {"FLOAT", Type::Float, "FLTARR", "FINDGEN"},
      {"DOUBLE", Type::Double, "DBLARR", "DINDGEN"}, {"STRING", Type::String, "STRARR", "SINDGEN"},
      {"UINT", Type::UInt, "UINTARR", "UINDGEN"},    {"ULONG", Type::ULong, "ULONARR", "ULINDGEN"},
      {"L64", Type::Long64, "LON64ARR", "L64INDGEN"},  {"UL64", Type::ULong64, "ULON64ARR", "UL64INDGEN"},
      {"COMPLEX", Type::Complex, "COMPLEXARR", "CINDGEN"},
      {"DCOMPLEX", Type::DComplex, "DCOMPLEXARR", "DCINDGEN"},
  };
  const Value* value = keywordValue(c, "VALUE");
  const Value* code = keywordValue(c, "TYPE");
  Type type = value ? value->type : Type::Float;
  if (code) type = static_cast<Type>(intAt(convert(*code, Type::Long), 0));
  for (const Kind& k : kKinds)
    if (keywordFlag(c, k.flag)) type = k.type;
  const Kind* kind = nullptr;
  for (const Kind& k : kKinds)
    if (k.type == type) kind = &k;
  if (!kind) throw Error("MAKE_ARRAY: Illegal type code or type is not supported here.");
  std::vector<PassedArgument> dims;
  std::vector<std::string> names;
  for (std::size_t i : c.positional()) {
    dims.push_back(c.args[i]);
    names.push_back(c.names[i]);
  }
  if (const PassedArgument* d = c.keyword("DIMENSION"); d && d->slot->defined()) {
    dims = {PassedArgument{"", d->slot, false}};
    names = {"DIMENSION"};
  }
  if (dims.empty()) throw Error("MAKE_ARRAY: Array dimensions must be specified.");
  BuiltinCall sized{"MAKE_ARRAY", dims, names};
  Value r = *findBuiltin(keywordFlag(c, "INDEX") ? kind->counting : kind->zeros, true)->entry(in, sized);
  if (value && !keywordFlag(c, "INDEX")) {
    const Value fill = convert(value->element(0), type);
    const std::vector<std::size_t> shape = r.dims;
    const std::size_t n = r.size();
    r = Value::zeros(type, 0, true);
    for (std::size_t i = 0; i < n; ++i) r.append(fill);
    r.dims = shape;
  }
  return r;
}

Result objArr(Interpreter& in, BuiltinCall& c) {
  Value r = *findBuiltin("LONARR", true)->entry(in, c);
  r.type = Type::ObjRef;
  return r;
}

}  // namespace console
