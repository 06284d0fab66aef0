// Our library: the streams of the plan on a null device with a manual clock, rendered by this
// thread as fast as it goes (the library refills the queues before each render returns).
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "audiere.h"
#include "audiere_render.h"
#include "clocks.h"
#include "mix_contenders.h"

namespace bench {

// Opens the plan's file once per voice, sets each voice up through voiceOf, then pulls blocks
// until the planned length is reached, summing squares for the level on the way.
MixOutcome mixWithOurs(const MixPlan& plan) {
  const std::string parameters = "clock=manual,rate=44100,resampler=" + plan.resampler;
  audiere::AudioDevicePtr device(audiere::OpenDevice("null", parameters.c_str()));
  if (!device) throw std::runtime_error("no null device with a manual clock");

  MixOutcome outcome;
  // Taken after the device is open but before the streams are, so opening the files and decoding
  // count while device setup does not.
  const double cpuStart = processCpuSeconds();
  std::vector<audiere::OutputStreamPtr> streams;
  for (int i = 0; i < plan.streams; ++i) {
    audiere::SampleSourcePtr source(audiere::OpenSampleSource(plan.file.c_str()));
    audiere::OutputStreamPtr stream(audiere::OpenSound(device, source, true));
    if (!stream) throw std::runtime_error("cannot stream " + plan.file);
    const Voice v = voiceOf(i, plan.streams);
    stream->setVolume(v.volume);
    stream->setPan(v.pan);
    stream->setPitchShift(kMixPitch);
    stream->play();
    streams.push_back(stream);
  }

  // Whole blocks are rendered, so the run may pass this mark: 54 s is 2381400 frames, and full
  // blocks of 1024 end at 2381824.
  const long total = std::lround(plan.seconds * kMixRate);
  std::vector<float> block(static_cast<std::size_t>(kMixBlockFrames) * 2);
  double sumSquares = 0.0;
  double samples = 0.0;
  long rendered = 0;
  while (rendered < total) {
    const int frames = audiere::RenderFrames(device.get(), block.data(), kMixBlockFrames);
    // A call that yields no frames would never advance rendered, and the loop would not end.
    if (frames <= 0) throw std::runtime_error("the device does not render on demand");
    for (std::size_t k = 0; k < static_cast<std::size_t>(frames) * 2; ++k) sumSquares += static_cast<double>(block[k]) * block[k];
    samples += frames * 2.0;
    rendered += frames;
  }
  outcome.cpuSeconds = processCpuSeconds() - cpuStart;
  // Uses the frames really rendered, so the overshoot of the last block does not distort the cost
  // per second.
  outcome.audioSeconds = static_cast<double>(rendered) / kMixRate;
  outcome.rms = std::sqrt(sumSquares / samples);
  outcome.underruns = static_cast<int>(audiere::GetUnderrunCount(device.get()));
  return outcome;
}

}  // namespace bench
