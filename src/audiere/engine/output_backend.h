// Where a device's mix goes: one small class per device name, chosen from the device table.
// The system output is mixed by OpenAL's own thread; the loopback outputs ("null", "wav") are
// rendered block by block by the library (its clock thread, or RenderFrames).
#pragma once

#include <AL/alc.h>

#include <string>
#include <vector>

namespace audiere {

class OutputBackend {
 public:
  virtual ~OutputBackend() = default;

  // Opens the OpenAL device that mixes for this output; null when it cannot be opened.
  virtual ALCdevice* openDevice() = 0;
  // Context attributes for that device, as key/value pairs without the terminating 0.
  virtual std::vector<ALCint> contextAttributes() const = 0;
  // True when the library renders the mix itself from a loopback device.
  virtual bool rendersItself() const = 0;
  // Takes one rendered block of frames, stereo float interleaved (loopback outputs only).
  virtual void consume(const float* frames, int count) = 0;
  // Outputs with the same non-empty key share one mix while any of them is open (two "wav"
  // devices on one path write one file instead of overwriting each other).
  virtual std::string sharingKey() const { return {}; }
};

}  // namespace audiere
