// What keeps a cut or a restart of a playing stream from clicking: OpenAL fades a source's gain
// change over the next mixed block, so a pause, stop, seek or removal first sets the gain to 0
// and acts once the mix clock shows that block mixed; samples fed after a seek start with a
// short ramp of the library's own.
#pragma once

#include <AL/alc.h>

#include <cstdint>

namespace audiere {

// Frames of the library's own fade-in after a seek (5.8 ms at 44.1 kHz).
constexpr int kRampInFrames = 256;

// The mixing clock of the current context's device.
class MixClock {
 public:
  // Of the device of the context current on this thread.
  MixClock();
  // Nanoseconds of sound the device has mixed.
  std::int64_t now() const;
  // Whether a gain change made at mark is fully mixed: any later block for a device the library
  // renders itself (under its lock), two OpenAL updates for one OpenAL's thread mixes.
  bool settled(std::int64_t mark) const;

 private:
  ALCdevice* device_ = nullptr;
  std::int64_t settleNs_ = 1;
};

// Multiplies the start of a signal by a rising ramp; done counts the frames ramped so far.
void rampIn(float* samples, int frames, int channels, int& done);
void rampIn(std::int16_t* samples, int frames, int channels, int& done);

}  // namespace audiere
