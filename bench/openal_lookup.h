// OpenAL Soft entry points and resamplers looked up by name, for the benchmarks' OpenAL peers.
#pragma once

#include <AL/al.h>
#include <AL/alc.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace bench {

// An ALC extension function of device (null: the library's); throws when OpenAL lacks it.
template <typename F>
F procedure(ALCdevice* device, const char* name) {
  void* p = alcGetProcAddress(device, name);
  if (!p) throw std::runtime_error(std::string("OpenAL lacks ") + name);
  F f;
  std::memcpy(&f, &p, sizeof f);
  return f;
}

// Index for AL_SOURCE_RESAMPLER_SOFT of OpenAL's resampler named name, on the current context.
ALint resamplerIndex(const char* name);

}  // namespace bench
