/*
 * Finds a resampler by comparing names exactly with those OpenAL Soft lists for the current
 * context.
 */
#include "openal_lookup.h"

#include <AL/alext.h>

namespace bench {

ALint resamplerIndex(const char* name) {
  void* p = alGetProcAddress("alGetStringiSOFT");
  if (!p) throw std::runtime_error("OpenAL lacks AL_SOFT_source_resampler");
  LPALGETSTRINGISOFT getStringi;
  // Copies the pointer's bits, since C++ does not guarantee a cast from void* to a function
  // pointer.
  std::memcpy(&getStringi, &p, sizeof getStringi);
  const ALint count = alGetInteger(AL_NUM_RESAMPLERS_SOFT);
  for (ALint i = 0; i < count; ++i)
    if (std::strcmp(getStringi(AL_RESAMPLER_NAME_SOFT, i), name) == 0) return i;
  throw std::runtime_error(std::string("OpenAL has no resampler named ") + name);
}

}  // namespace bench
