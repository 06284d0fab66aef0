// OpenAL's loopback device (ALC_SOFT_loopback): a mixer without an output backend, rendered on
// demand as stereo 32-bit float. Needs no sound card.
#pragma once

#include <AL/alc.h>

#include <vector>

namespace audiere {

// Mix rate of the loopback outputs unless "rate=" says otherwise.
constexpr int kDefaultLoopbackRate = 44100;

// Null when the extension is missing or the format is refused.
ALCdevice* openLoopbackDevice(int rate);
// Context attributes selecting that format (no HRTF, no output limiter: float needs no clipping).
std::vector<ALCint> loopbackAttributes(int rate);

}  // namespace audiere
