// Where a device's mix goes: one small class per device name, chosen from the device table.
// The system output is mixed by OpenAL's own thread; the loopback outputs ("null", "wav") are
// rendered block by block by the library (its clock thread, or RenderFrames).
#pragma once

#include <AL/alc.h>

#include <cstdint>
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
  // Takes count frames of silence in one go: the time the mix was idle (loopback outputs only).
  virtual void consumeSilence(std::int64_t count) { (void)count; }
  // Real-time outputs with the same key are one output of the whole process (see
  // output_table.h); an empty key gives a mix of its own (a manual clock).
  virtual std::string sharingKey() const = 0;
  // Why openDevice failed, for the line that tells the user; empty when there is nothing to say.
  virtual std::string failure() const { return {}; }
  // Pauses or resumes the mixing thread of an output that mixes itself, while nothing plays.
  virtual void setIdle(ALCdevice* device, bool idle) { (void)device, (void)idle; }
};

}  // namespace audiere
