#include "engine/gain_ramp.h"

#include <AL/alext.h>

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "engine/al_extensions.h"

namespace audiere {
namespace {

template <typename T>
void ramp(T* samples, int frames, int channels, int& done) {
  const int count = std::clamp(kRampInFrames - done, 0, frames);
  for (int i = 0; i < count; ++i, ++done) {
    const float gain = static_cast<float>(done) / kRampInFrames;
    for (int c = 0; c < channels; ++c) {
      T& sample = samples[static_cast<std::size_t>(i) * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)];
      if constexpr (std::is_floating_point_v<T>)
        sample *= gain;
      else
        sample = static_cast<T>(std::lround(static_cast<float>(sample) * gain));
    }
  }
}

}  // namespace

MixClock::MixClock() {
  ALCcontext* context = alcGetCurrentContext();
  device_ = context ? alcGetContextsDevice(context) : nullptr;
  if (!device_) return;
  ALCint refresh = 0;  // OpenAL updates per second; 0 for a loopback device
  alcGetIntegerv(device_, ALC_REFRESH, 1, &refresh);
  alcGetError(device_);  // a loopback device refuses ALC_REFRESH: no error of the caller's
  if (refresh > 0) settleNs_ = 2'000'000'000LL / refresh;
}

std::int64_t MixClock::now() const {
  const auto get = alExtensions().getInteger64;
  if (!device_ || !get) return 0;
  ALCint64SOFT clock = 0;
  get(device_, ALC_DEVICE_CLOCK_SOFT, 1, &clock);
  return clock;
}

bool MixClock::settled(std::int64_t mark) const {
  // Without a device clock the gain change is taken as heard at once.
  if (!device_ || !alExtensions().getInteger64) return true;
  return now() - mark >= settleNs_;
}

void rampIn(float* samples, int frames, int channels, int& done) { ramp(samples, frames, channels, done); }

void rampIn(std::int16_t* samples, int frames, int channels, int& done) { ramp(samples, frames, channels, done); }

}  // namespace audiere
