/*
 * Opens an OpenAL loopback device at 8000 to 192000 Hz and lists the context attributes of its
 * stereo float format.
 */
#include "engine/loopback_device.h"

#include <AL/alext.h>

#include "engine/al_extensions.h"

namespace audiere {

ALCdevice* openLoopbackDevice(int rate) {
  const AlExtensions& al = alExtensions();
  if (!al.hasLoopback() || rate < 8000 || rate > 192000) return nullptr;
  ALCdevice* device = al.loopbackOpenDevice(nullptr);
  if (!device) return nullptr;
  if (!al.isRenderFormatSupported(device, rate, ALC_STEREO_SOFT, ALC_FLOAT_SOFT)) {
    alcCloseDevice(device);
    return nullptr;
  }
  return device;
}

// Has no closing 0: Mixer::create appends the source counts and then the terminator.
std::vector<ALCint> loopbackAttributes(int rate) {
  return {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT, ALC_FREQUENCY, rate,
          ALC_HRTF_SOFT, ALC_FALSE, ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE};
}

}  // namespace audiere
