// An IDL array as sound: its shape gives the channels (1-D mono; 2xN interleaved or Nx2
// planar stereo), its type the scale of its values, all converted to interleaved float frames.
#pragma once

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

// Whether type is a numeric type a sound can be made of (not complex).
bool isSampleType(std::uint8_t type);

// The shape of an array block of `name`; throws SoundError for more than 2 dimensions, a 2-D
// array with no dimension of size 2 (2x2 is interleaved) or no elements.
SampleShape sampleShape(const IDL_ARRAY& array, const std::string& name);

// The elements of an array of a sample type as frames. Unsigned types are centred at their
// midpoint, signed integers scaled by their full range, FLOAT and DOUBLE clipped to -1..1;
// scale maps the data's own minimum..maximum to -1..1 instead (constant data is silence).
// Throws SoundError naming the first element that is NaN or infinite.
Frames toFrames(const void* data, std::uint8_t type, const SampleShape& shape, bool scale, const std::string& name);

}  // namespace sonarel_sound
