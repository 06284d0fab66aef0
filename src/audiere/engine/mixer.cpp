#include "engine/mixer.h"

#include "engine/al_context_scope.h"
#include "engine/al_extensions.h"

namespace audiere {
namespace {

// Stereo files are the common case; OpenAL's default allows a single stereo source.
constexpr ALCint kMonoSources = 256;
constexpr ALCint kStereoSources = 768;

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
