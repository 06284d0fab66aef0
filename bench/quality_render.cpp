/*
 * Renders one tone file through three independent paths and returns each result as interleaved
 * stereo float at the same rate, so that the caller can measure them alike. Two paths run in
 * process and pull frames from a device that advances only on request, which makes them
 * independent of real time. The third runs an external program and reads back the file it wrote.
 * All are held to at most the same number of frames, and each reports failure by throwing.
 */
#include "quality_render.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/alure.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "audiere.h"
#include "audiere_render.h"
#include "child_process.h"
#include "mix_plan.h"
#include "openal_lookup.h"

namespace bench {
namespace {

constexpr int kBlockFrames = 1024;

fixtures::Audio stereo(int frames) {
  fixtures::Audio a;
  a.rate = kQualityRate;
  a.channels = 2;
  a.samples.resize(static_cast<std::size_t>(frames) * 2);
  return a;
}

// 0.6 s at 44100 Hz is 26460 frames. Rounding keeps a product that lands just below the whole
// number from losing a frame.
int renderFrames() { return static_cast<int>(std::lround(kQualitySeconds * kQualityRate)); }

}  // namespace

fixtures::Audio renderWithOurs(const std::string& file, float pitch, const std::string& resampler) {
  // The rate written here has to equal kQualityRate, which labels the returned audio.
  const std::string parameters = "clock=manual,rate=44100,resampler=" + resampler;
  audiere::AudioDevicePtr device(audiere::OpenDevice("null", parameters.c_str()));
  if (!device) throw std::runtime_error("no null device with a manual clock");
  audiere::SampleSourcePtr source(audiere::OpenSampleSource(file.c_str()));
  audiere::OutputStreamPtr stream(audiere::OpenSound(device, source, true));
  if (!stream) throw std::runtime_error("cannot stream " + file);
  // Set before play so that the first rendered frame already has the pitch.
  stream->setPitchShift(pitch);
  stream->play();
  fixtures::Audio out = stereo(renderFrames());
  const int got = audiere::RenderFrames(device.get(), out.samples.data(), renderFrames());
  // Fewer frames may come back than were asked for. Cutting the rest keeps the zeros of the
  // unfilled buffer out of the measurement, whose end is taken from the size.
  out.samples.resize(static_cast<std::size_t>(got) * 2);
  return out;
}

fixtures::Audio renderWithAlure(const std::string& file, float pitch, const std::string& resampler) {
  // No device exists yet, so this entry point is looked up without one.
  auto openLoopback = procedure<LPALCLOOPBACKOPENDEVICESOFT>(nullptr, "alcLoopbackOpenDeviceSOFT");
  ALCdevice* device = openLoopback(nullptr);
  if (!device) throw std::runtime_error("no OpenAL loopback device");
  auto render = procedure<LPALCRENDERSAMPLESSOFT>(device, "alcRenderSamplesSOFT");
  // The format must match the buffer filled below: two floats per frame. HRTF is turned off
  // because its filtering would alter the tone. The zero ends the list.
  const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                               ALC_FREQUENCY, kQualityRate, ALC_HRTF_SOFT, ALC_FALSE, 0};
  ALCcontext* context = alcCreateContext(device, attributes);
  // The al calls below act on the current context, so this has to come before them.
  if (!context || !alcMakeContextCurrent(context)) throw std::runtime_error("no OpenAL loopback context");
  const ALuint buffer = alureCreateBufferFromFile(file.c_str());
  if (!buffer) throw std::runtime_error(std::string("alure: ") + alureGetErrorString());
  ALuint source = 0;
  alGenSources(1, &source);
  alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
  alSourcef(source, AL_PITCH, pitch);
  alSourcei(source, AL_SOURCE_RESAMPLER_SOFT, resamplerIndex(openAlResamplerName(resampler)));
  alSourcePlay(source);
  fixtures::Audio out = stereo(renderFrames());
  for (int done = 0; done < renderFrames(); done += kBlockFrames) {
    // The last block is shorter: 25 blocks of 1024 make 25600 frames, leaving 860.
    const int frames = std::min(kBlockFrames, renderFrames() - done);
    render(device, out.samples.data() + static_cast<std::size_t>(done) * 2, frames);
  }
  alSourceStop(source);
  // OpenAL refuses to delete a buffer that is still attached to a source, so it is detached first.
  // The context likewise goes before its device.
  alSourcei(source, AL_BUFFER, 0);
  alDeleteSources(1, &source);
  alDeleteBuffers(1, &buffer);
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(context);
  alcCloseDevice(device);
  return out;
}

fixtures::Audio renderWithSox(const std::string& file, float pitch, const std::string& scratch) {
  // The same file is used for every render, so it must be read before the next run.
  const std::string out = scratch + "/sox-out.wav";
  char speed[32];
  std::snprintf(speed, sizeof speed, "%.4f", static_cast<double>(pitch));
  const ChildResult run = runChild({"sox", "-q", file, "-b", "32", "-e", "floating-point", "-r", "44100", out,
                                    "speed", speed});
  if (run.exitCode != 0) throw std::runtime_error("sox failed (exit " + std::to_string(run.exitCode) + ")");
  fixtures::Audio audio = fixtures::readAudio(out);
  // As long as the others: the end of the file, where the tone stops, is not measured.
  audio.samples.resize(std::min(audio.samples.size(), static_cast<std::size_t>(renderFrames()) * 2));
  return audio;
}

}  // namespace bench
