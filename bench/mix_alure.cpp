// The alure peer: what an application writing its own OpenAL code with alure would do.
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/alure.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "clocks.h"
#include "mix_contenders.h"
#include "openal_lookup.h"

namespace bench {
namespace {

constexpr int kBuffersPerStream = 4;
// At 4 bytes per frame this is 16,384 bytes, so four buffers hold 16,384 frames per voice.
constexpr int kChunkBytes = 4096 * 4;  // 4096 frames of 16-bit stereo

struct AlureVoice {
  ALuint source = 0;
  ALuint buffers[kBuffersPerStream] = {};
  alureStream* stream = nullptr;
  // Set once the decoder has no more data; the voice is then neither refilled nor restarted.
  bool ended = false;
};

}  // namespace

// The loopback device renders only when asked, so the mix runs as fast as the CPU allows. The CPU
// figure covers opening the streams, decoding and mixing, but not device setup or teardown.
MixOutcome mixWithAlure(const MixPlan& plan) {
  auto openLoopback = procedure<LPALCLOOPBACKOPENDEVICESOFT>(nullptr, "alcLoopbackOpenDeviceSOFT");
  ALCdevice* device = openLoopback(nullptr);
  if (!device) throw std::runtime_error("no OpenAL loopback device");
  auto render = procedure<LPALCRENDERSAMPLESSOFT>(device, "alcRenderSamplesSOFT");
  // Key and value pairs ended by 0. Stereo float has to match the render block, which holds two
  // floats per frame.
  const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                               ALC_FREQUENCY, kMixRate, ALC_HRTF_SOFT, ALC_FALSE,
                               ALC_STEREO_SOURCES, 256, 0};
  ALCcontext* context = alcCreateContext(device, attributes);
  if (!context || !alcMakeContextCurrent(context)) throw std::runtime_error("no OpenAL loopback context");
  const ALint resampler = resamplerIndex(openAlResamplerName(plan.resampler));

  MixOutcome outcome;
  const double cpuStart = processCpuSeconds();
  std::vector<AlureVoice> voices(static_cast<std::size_t>(plan.streams));
  for (int i = 0; i < plan.streams; ++i) {
    AlureVoice& v = voices[static_cast<std::size_t>(i)];
    alGenSources(1, &v.source);
    alGenBuffers(kBuffersPerStream, v.buffers);
    // The buffers come back already filled with the start of the file, so they can be queued at
    // once.
    v.stream = alureCreateStreamFromFile(plan.file.c_str(), kChunkBytes, kBuffersPerStream, v.buffers);
    if (!v.stream) throw std::runtime_error(std::string("alure: ") + alureGetErrorString());
    alSourceQueueBuffers(v.source, kBuffersPerStream, v.buffers);
    const Voice settings = voiceOf(i, plan.streams);
    const float p = settings.pan;
    // Angles are in radians, positive to the left. Pan 0 gives +30 and -30 degrees; pan 0.5 turns
    // both by 30 degrees to the right, giving 0 and -60.
    const float angles[2] = {static_cast<float>(std::numbers::pi / 6 - p * std::numbers::pi / 3),
                             static_cast<float>(-std::numbers::pi / 6 - p * std::numbers::pi / 3)};
    alSourcefv(v.source, AL_STEREO_ANGLES, angles);
    alSourcef(v.source, AL_GAIN, settings.volume);
    alSourcef(v.source, AL_PITCH, kMixPitch);
    alSourcei(v.source, AL_SOURCE_RESAMPLER_SOFT, resampler);
    alSourcePlay(v.source);
  }

  const long total = std::lround(plan.seconds * kMixRate);
  std::vector<float> block(static_cast<std::size_t>(kMixBlockFrames) * 2);
  double sumSquares = 0.0;
  double samples = 0.0;
  ALuint done[kBuffersPerStream];
  long rendered = 0;
  // Only whole blocks are rendered, so the count can pass the total: 1000 frames in blocks of 256
  // would render 1024. The audio length below therefore uses the rendered count.
  for (; rendered < total; rendered += kMixBlockFrames) {
    render(device, block.data(), kMixBlockFrames);
    for (float s : block) sumSquares += static_cast<double>(s) * s;
    samples += static_cast<double>(block.size());
    for (AlureVoice& v : voices) {
      if (v.ended) continue;
      ALint processed = 0;
      alGetSourcei(v.source, AL_BUFFERS_PROCESSED, &processed);
      if (processed > 0) {
        alSourceUnqueueBuffers(v.source, processed, done);
        const ALsizei filled = alureBufferDataFromStream(v.stream, processed, done);
        if (filled > 0) alSourceQueueBuffers(v.source, filled, done);
        // With two buffers processed and one filled, the one is queued and the voice marked as
        // ended; what is queued still plays out.
        if (filled < processed) v.ended = true;
      }
      ALint state = 0;
      alGetSourcei(v.source, AL_SOURCE_STATE, &state);
      // A source that drains its queue stops and stays stopped even after new buffers arrive, so
      // it is counted as an underrun and restarted here.
      if (state != AL_PLAYING && !v.ended) {
        ++outcome.underruns;
        alSourcePlay(v.source);
      }
    }
  }
  outcome.cpuSeconds = processCpuSeconds() - cpuStart;
  outcome.audioSeconds = static_cast<double>(rendered) / kMixRate;
  outcome.rms = std::sqrt(sumSquares / samples);

  for (AlureVoice& v : voices) {
    alSourceStop(v.source);
    // OpenAL refuses to delete a buffer still attached to a source, so the queue is detached
    // first.
    alSourcei(v.source, AL_BUFFER, 0);
    alureDestroyStream(v.stream, 0, nullptr);
    alDeleteSources(1, &v.source);
    alDeleteBuffers(kBuffersPerStream, v.buffers);
  }
  // The context is released first, since a current context must not be destroyed, and the device
  // closes only after its context is gone.
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(context);
  alcCloseDevice(device);
  return outcome;
}

}  // namespace bench
