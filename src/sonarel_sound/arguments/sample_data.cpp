/*
 * Converts a numeric array of the interpreter into interleaved float samples, nominally -1 to 1.
 * sampleShape first decides frames, channels and element order from the dimensions.
 * checkedConversion then scans the values, either throwing on NaN and infinities or counting them,
 * and finds the range when scaling is asked for. convertInto writes the floats into the caller's
 * buffer, and toFrames runs the last two steps with a buffer of its own. withElementType picks the
 * C++ element type for each pass, so the loops run without a type test per sample.
 */
#include "arguments/sample_data.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "arguments/sound_error.h"

namespace sonarel_sound {
namespace {

template <class T>
T load(const unsigned char* bytes, std::size_t i) {
  T x;
  std::memcpy(&x, bytes + i * sizeof(T), sizeof(T));
  return x;
}

// Full scale of an integer type: 2^(bits-1), the midpoint of an unsigned one.
template <class T>
constexpr double halfRange() {
  // For example, a byte has 8 digits and gives 2^7 = 128; a 16-bit type, signed or not, gives
  // 32768.
  return std::ldexp(1.0, std::numeric_limits<std::make_unsigned_t<T>>::digits - 1);
}

// Unsigned types are centred on their midpoint: byte 0 becomes -1, 128 becomes 0 and 255 becomes
// 127/128. Signed types are only divided, so 16-bit -32768 becomes -1 and 32767 stays just below
// 1. Floating-point values are clamped, and NaN becomes silence.
template <class T>
double fullScale(T x) {
  if constexpr (std::is_floating_point_v<T>) {
    return x == x ? std::clamp(static_cast<double>(x), -1.0, 1.0) : 0.0;
  } else if constexpr (std::is_unsigned_v<T>) {
    return (static_cast<double>(x) - halfRange<T>()) / halfRange<T>();
  } else {
    return static_cast<double>(x) / halfRange<T>();
  }
}

// Position in the interleaved output of element i of the array.
struct Layout {
  std::size_t frames;
  bool planar;
  // A planar array holds the whole first channel, then the second. With 3 frames, elements 0 to 5
  // go to positions 0, 2, 4, 1, 3, 5.
  std::size_t at(std::size_t i) const { return planar ? (i % frames) * 2 + i / frames : i; }
};

[[noreturn]] void notFinite(const std::string& name, std::size_t index) {
  throw SoundError(name + " holds NaN or Infinity at index " + std::to_string(index) + ".");
}

// NaN or an infinity anywhere: names the first.
template <class T>
void checkFinite(const unsigned char* bytes, std::size_t count, const std::string& name) {
  if constexpr (std::is_floating_point_v<T>) {
    // The first pass only learns whether something is wrong, without leaving early; the search for
    // the index runs only when an error is certain.
    bool finite = true;
    for (std::size_t i = 0; i < count; ++i) {
      const T x = load<T>(bytes, i);
      finite &= (x - x == T(0));  // false for NaN and both infinities
    }
    if (!finite)
      for (std::size_t i = 0; i < count; ++i)
        if (!std::isfinite(load<T>(bytes, i))) notFinite(name, i);
  }
}

template <class T>
bool finite(T x) {
  return x - x == T(0);  // false for NaN and both infinities; always true for integers
}

// Counts what a floating-point array holds beyond -1..1 and as NaN (beyond: infinities only,
// with scale).
template <class T>
void countIrregular(const unsigned char* bytes, std::size_t count, bool scale, Irregular& irregular) {
  if constexpr (std::is_floating_point_v<T>) {
    for (std::size_t i = 0; i < count; ++i) {
      const T x = load<T>(bytes, i);
      if (x != x)
        ++irregular.nan;
      else if (scale ? !finite(x) : (x > T(1) || x < T(-1)))
        ++irregular.clipped;
    }
  }
}

// The range of the finite values.
template <class T>
void findRange(const unsigned char* bytes, std::size_t count, double& low, double& high) {
  // Starting from an inverted range lets the first finite value set both ends. Without one, low
  // stays above high.
  low = std::numeric_limits<double>::infinity();
  high = -low;
  for (std::size_t i = 0; i < count; ++i) {
    const T x = load<T>(bytes, i);
    if (!finite(x)) continue;
    low = std::min(low, static_cast<double>(x));
    high = std::max(high, static_cast<double>(x));
  }
}

template <class T>
void convert(const unsigned char* bytes, std::size_t count, const Layout& layout, const SampleConversion& c, float* out) {
  if (c.scale) {
    // Maps low to -1 and high to 1. With low 10 and high 30 the span is 20, so 10 gives (20 - 40)
    // / 20 = -1, 20 gives 0 and 30 gives 1. A constant array has span 0 and becomes silence
    // instead of dividing by zero.
    const double span = c.high - c.low;
    for (std::size_t i = 0; i < count; ++i) {
      const T x = load<T>(bytes, i);
      const double scaled = !finite(x)  ? fullScale(x)  // NaN 0, infinities at full scale
                            : span > 0 ? (2.0 * static_cast<double>(x) - (c.high + c.low)) / span
                                       : 0.0;
      out[layout.at(i)] = static_cast<float>(scaled);
    }
    return;
  }
  // Interleaved input keeps its positions, so this loop skips the index mapping and its division.
  if (!layout.planar) {
    for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<float>(fullScale(load<T>(bytes, i)));
    return;
  }
  for (std::size_t i = 0; i < count; ++i) out[layout.at(i)] = static_cast<float>(fullScale(load<T>(bytes, i)));
}

// Calls f with a value of the element type of type (a sample type).
template <class F>
void withElementType(std::uint8_t type, const std::string& name, F f) {
  // The value passed to f only carries the type; callers take its decltype. The cases must match
  // isSampleType, which other code uses to admit a type.
  switch (type) {
    case IDL_TYP_BYTE: f(std::uint8_t{}); break;
    case IDL_TYP_INT: f(std::int16_t{}); break;
    case IDL_TYP_LONG: f(std::int32_t{}); break;
    case IDL_TYP_FLOAT: f(float{}); break;
    case IDL_TYP_DOUBLE: f(double{}); break;
    case IDL_TYP_UINT: f(std::uint16_t{}); break;
    case IDL_TYP_ULONG: f(std::uint32_t{}); break;
    case IDL_TYP_LONG64: f(std::int64_t{}); break;
    case IDL_TYP_ULONG64: f(std::uint64_t{}); break;
    default: throw SoundError("Expression must be numeric in this context: " + name + ".");
  }
}

}  // namespace

// Complex numbers, strings, structures, pointers and object references are not samples.
bool isSampleType(std::uint8_t type) {
  switch (type) {
    case IDL_TYP_BYTE: case IDL_TYP_INT: case IDL_TYP_LONG: case IDL_TYP_FLOAT: case IDL_TYP_DOUBLE:
    case IDL_TYP_UINT: case IDL_TYP_ULONG: case IDL_TYP_LONG64: case IDL_TYP_ULONG64:
      return true;
    default:
      return false;
  }
}

SampleShape sampleShape(const IDL_ARRAY& array, const std::string& name) {
  if (array.n_elts <= 0 || !array.data) throw SoundError("Array has no elements: " + name + ".");
  if (array.n_dim < 1 || array.n_dim > 2)
    throw SoundError(name + " must have 1 dimension (mono) or 2 (stereo), not " + std::to_string(array.n_dim) + ".");
  SampleShape shape;
  if (array.n_dim == 1) {
    shape.frames = array.n_elts;
    return shape;
  }
  const std::int32_t first = array.dim[0];
  const std::int32_t second = array.dim[1];
  if (first != 2 && second != 2)
    throw SoundError(name + " must be 2xN or Nx2 for stereo (the dimension of size 2 holds the channels), not " +
                     std::to_string(first) + "x" + std::to_string(second) + ".");
  shape.channels = 2;
  // The interpreter stores the first dimension fastest, so 2xN is already interleaved and Nx2 is
  // planar. A 2x2 array fits both readings and is taken as interleaved.
  shape.planar = first != 2;
  shape.frames = shape.planar ? first : second;
  return shape;
}

SampleConversion checkedConversion(const void* data, std::uint8_t type, const SampleShape& shape, bool scale,
                                   const std::string& name, Irregular* irregular) {
  // Keeps the data pointer, not a copy, so the array must stay in place until convertInto has run.
  SampleConversion c{data, type, shape, scale};
  const auto* bytes = static_cast<const unsigned char*>(data);
  const std::size_t count = c.sampleCount();
  withElementType(type, name, [&](auto element) {
    using T = decltype(element);
    // A caller that passes irregular accepts NaN and infinities and gets them added to its counts;
    // with null, the first one ends the conversion with an error.
    if (irregular)
      countIrregular<T>(bytes, count, scale, *irregular);
    else
      checkFinite<T>(bytes, count, name);
    if (scale) findRange<T>(bytes, count, c.low, c.high);
  });
  return c;
}

// The buffer must have room for c.sampleCount() floats. For stereo, left and right alternate in it
// whatever the layout of the source.
void convertInto(const SampleConversion& c, float* out) {
  const auto* bytes = static_cast<const unsigned char*>(c.data);
  const Layout layout{static_cast<std::size_t>(c.shape.frames), c.shape.planar};
  withElementType(c.type, "", [&](auto element) { convert<decltype(element)>(bytes, c.sampleCount(), layout, c, out); });
}

Frames toFrames(const void* data, std::uint8_t type, const SampleShape& shape, bool scale, const std::string& name,
                Irregular* irregular) {
  // Checking comes before the resize, so refused data costs no sample buffer.
  const SampleConversion c = checkedConversion(data, type, shape, scale, name, irregular);
  Frames frames;
  frames.channels = shape.channels;
  frames.samples.resize(c.sampleCount());
  convertInto(c, frames.samples.data());
  return frames;
}

}  // namespace sonarel_sound
