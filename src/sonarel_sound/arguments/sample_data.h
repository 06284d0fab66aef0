// An IDL array as sound: its shape gives the channels (1-D mono; 2xN interleaved or Nx2
// planar stereo), its type the scale of its values, all converted to interleaved float frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "idl_c_api.h"

namespace sonarel_sound {

struct SampleShape {
  int channels = 1;
  std::int64_t frames = 0;
  bool planar = false;  // Nx2: all of the left channel, then all of the right
};

struct Frames {
  int channels = 1;
  std::vector<float> samples;  // interleaved, -1..1
  std::int64_t frameCount() const { return static_cast<std::int64_t>(samples.size()) / channels; }
};

// Samples a sound cannot hold as they are, counted where the caller takes them (writing a
// file) instead of refusing them.
struct Irregular {
  std::int64_t clipped = 0;  // beyond -1..1, infinities included: clipped
  std::int64_t nan = 0;      // NaN: made 0
};

// Whether type is a numeric type a sound can be made of (not complex).
bool isSampleType(std::uint8_t type);

// The shape of an array block of `name`; throws SoundError for more than 2 dimensions, a 2-D
// array with no dimension of size 2 (2x2 is interleaved) or no elements.
SampleShape sampleShape(const IDL_ARRAY& array, const std::string& name);

// An array of a sample type checked and ready to convert: nothing copied yet.
struct SampleConversion {
  const void* data = nullptr;
  std::uint8_t type = 0;
  SampleShape shape;
  bool scale = false;
  double low = 0, high = 0;  // the data's range, for scale
  std::size_t sampleCount() const { return static_cast<std::size_t>(shape.frames) * static_cast<std::size_t>(shape.channels); }
};

// Checks the elements as toFrames does (throws SoundError naming the first element that is
// NaN or infinite) and finds the range scale needs, copying nothing. With irregular, NaN and
// infinities are no error: NaN becomes 0, what lies beyond -1..1 is clipped, both counted
// there, and only the finite values set the range.
SampleConversion checkedConversion(const void* data, std::uint8_t type, const SampleShape& shape, bool scale,
                                   const std::string& name, Irregular* irregular = nullptr);
// Writes the frames toFrames makes into out (sampleCount() floats, interleaved); no throw.
void convertInto(const SampleConversion& conversion, float* out);

// The elements of an array of a sample type as frames. Unsigned types are centred at their
// midpoint, signed integers scaled by their full range, FLOAT and DOUBLE clipped to -1..1;
// scale maps the data's own minimum..maximum to -1..1 instead (constant data is silence).
// Throws SoundError naming the first element that is NaN or infinite, unless irregular is
// given (see checkedConversion).
Frames toFrames(const void* data, std::uint8_t type, const SampleShape& shape, bool scale, const std::string& name,
                Irregular* irregular = nullptr);

}  // namespace sonarel_sound
