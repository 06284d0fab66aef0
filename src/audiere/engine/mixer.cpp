#include "engine/mixer.h"

#include <cstring>

#include "engine/al_context_scope.h"
#include "engine/al_extensions.h"

namespace audiere {
namespace {

// Stereo files are the common case; OpenAL's default allows a single stereo source.
constexpr ALCint kMonoSources = 256;
constexpr ALCint kStereoSources = 768;

// By name: later OpenAL versions renumber the resamplers.
ALint findResampler() {
  const auto getStringi = alExtensions().getStringi;
  if (!getStringi || !alIsExtensionPresent("AL_SOFT_source_resampler")) return -1;
  const ALint count = alGetInteger(AL_NUM_RESAMPLERS_SOFT);
  ALint prefixMatch = -1;
  for (ALint i = 0; i < count; ++i) {
    const char* name = getStringi(AL_RESAMPLER_NAME_SOFT, i);
    if (!name) continue;
    if (std::strcmp(name, "11th order Sinc") == 0) return i;
    if (prefixMatch < 0 && std::strncmp(name, "11th order Sinc", 15) == 0) prefixMatch = i;
  }
  return prefixMatch;
}

}  // namespace

std::unique_ptr<Mixer> Mixer::create(ALCdevice* device, std::vector<ALCint> attributes) {
  if (!device) return nullptr;
  if (!alExtensions().hasThreadContext()) {
    alcCloseDevice(device);
    return nullptr;
  }
  attributes.insert(attributes.end(), {ALC_MONO_SOURCES, kMonoSources, ALC_STEREO_SOURCES, kStereoSources, 0});
  ALCcontext* context = alcCreateContext(device, attributes.data());
  if (!context) {
    alcCloseDevice(device);
    return nullptr;
  }
  std::unique_ptr<Mixer> mixer(new Mixer(device, context));
  AlContextScope scope(context);
  if (!alIsExtensionPresent("AL_EXT_FLOAT32") || !alIsExtensionPresent("AL_EXT_STEREO_ANGLES")) return nullptr;
  ALCint rate = 0;
  alcGetIntegerv(device, ALC_FREQUENCY, 1, &rate);
  mixer->rate_ = rate;
  mixer->resampler_ = findResampler();
  alDistanceModel(AL_NONE);  // pan positions must not attenuate
  return mixer;
}

Mixer::Mixer(ALCdevice* device, ALCcontext* context) : device_(device), context_(context) {}

Mixer::~Mixer() {
  // A context current on this thread would be kept alive by OpenAL; drop it first.
  if (alExtensions().getThreadContext() == context_) alExtensions().setThreadContext(nullptr);
  alcDestroyContext(context_);
  alcCloseDevice(device_);
}

void Mixer::render(float* out, int frames) { alExtensions().renderSamples(device_, out, frames); }

}  // namespace audiere
