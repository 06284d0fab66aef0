// An OpenAL device with its one context: the mix of every stream of a device. OpenAL does the
// mixing, the pitch (band-limited sinc), gain and panning.
#pragma once

#include <AL/al.h>
#include <AL/alc.h>

#include <memory>
#include <vector>

namespace audiere {

class Mixer {
 public:
  // Creates the context on device with attributes (pairs, without the terminating 0) plus the
  // library's source limits; takes the device and closes it on failure. Null on failure.
  static std::unique_ptr<Mixer> create(ALCdevice* device, std::vector<ALCint> attributes);
  ~Mixer();
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;

  ALCcontext* context() const { return context_; }
  ALCdevice* device() const { return device_; }
  int rate() const { return rate_; }
  // Renders frames of a loopback device as stereo float, interleaved.
  void render(float* out, int frames);

 private:
  Mixer(ALCdevice* device, ALCcontext* context);

  ALCdevice* device_;
  ALCcontext* context_;
  int rate_ = 0;
};

}  // namespace audiere
