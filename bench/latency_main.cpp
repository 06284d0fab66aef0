// Case 2, start latency: from the return of play() to the first non-silent frame the device
// renders, on devices with the library's real-time clock at their default block size.
//   play() null     the null device itself: the stream's position leaves 0 once its first
//                   frames have been mixed
//   play() wav      the "wav" device (same clock, writes every block it renders): the first
//                   non-silent sample appears in its file
//   PLAY module     the module's PLAY through the host's dispatcher, AUDIERE_DEVICE=wav:FILE
// The three are interleaved trial by trial, each after a random pause so that play() falls
// anywhere within a block.
//
// Then the same on the null and wav devices for the first play() after 5 s of idle outputs.
//
//   sonarel-bench-latency --media DIR [--reps 60] [--idle-reps 5] [--formats wav,ogg]
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "audiere.h"
#include "clocks.h"
#include "module_session.h"
#include "options.h"
#include "report.h"
#include "wav_tail.h"

namespace {

// Seconds from now until seen() holds, polling; throws after two seconds.
double waitFor(double since, const std::function<bool()>& seen) {
  while (!seen()) {
    if (bench::wallSeconds() - since > 2.0) throw std::runtime_error("no sound within 2 s of play");
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  return bench::wallSeconds() - since;
}

audiere::OutputStreamPtr openStream(const audiere::AudioDevicePtr& device, const std::string& file) {
  audiere::SampleSourcePtr source(audiere::OpenSampleSource(file.c_str()));
  audiere::OutputStreamPtr stream(audiere::OpenSound(device, source, true));
  if (!stream) throw std::runtime_error("cannot stream " + file);
  return stream;
}

double playOnNull(const audiere::AudioDevicePtr& device, const std::string& file) {
  audiere::OutputStreamPtr stream = openStream(device, file);
  stream->play();
  const double start = bench::wallSeconds();
  return waitFor(start, [&] { return stream->getPosition() > 0; });
}

double playOnWav(const audiere::AudioDevicePtr& device, bench::WavTail& tail, const std::string& file) {
  audiere::OutputStreamPtr stream = openStream(device, file);
  tail.mark();
  stream->play();
  const double start = bench::wallSeconds();
  return waitFor(start, [&] { return tail.sawSound(); });
}

double playThroughModule(const std::string& wav, const std::string& file, double pause) {
  bench::SonarelObject object(file);
  std::this_thread::sleep_for(std::chrono::duration<double>(pause));
  bench::WavTail tail(wav);
  tail.mark();
  object.call("PLAY");
  const double start = bench::wallSeconds();
  return waitFor(start, [&] { return tail.sawSound(); });
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Options options(argc, argv);
  const std::string media = options.text("media", ".");
  const int reps = options.integer("reps", 60);
  const int idleReps = options.integer("idle-reps", 5);
  char scratchTemplate[] = "/tmp/sonarel-bench-latency-XXXXXX";
  if (!mkdtemp(scratchTemplate)) return 1;
  const std::string scratch = scratchTemplate;
  std::mt19937 random(8);
  std::uniform_real_distribution<double> pause(0.005, 0.040);
  bench::printTableHeader();
  int failures = 0;
  try {
    bench::loadSonarel();
    const std::string moduleWav = scratch + "/module.wav";
    setenv("AUDIERE_DEVICE", ("wav:" + moduleWav).c_str(), 1);
    audiere::AudioDevicePtr null(audiere::OpenDevice("null"));
    const std::string directWav = scratch + "/direct.wav";
    audiere::AudioDevicePtr wav(audiere::OpenDevice("wav", ("file=" + directWav).c_str()));
    if (!null || !wav) throw std::runtime_error("cannot open the null and wav devices");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    bench::WavTail directTail(directWav);
    for (const std::string& format : options.list("formats", "wav,ogg")) {
      const std::string file = media + "/chord60." + format;
      std::vector<double> onNull, onWav, module;
      for (int rep = 0; rep < reps; ++rep) {
        try {
          std::this_thread::sleep_for(std::chrono::duration<double>(pause(random)));
          onNull.push_back(playOnNull(null, file) * 1e3);
          std::this_thread::sleep_for(std::chrono::duration<double>(pause(random)));
          onWav.push_back(playOnWav(wav, directTail, file) * 1e3);
          module.push_back(playThroughModule(moduleWav, file, pause(random)) * 1e3);
        } catch (const std::exception& e) {
          std::fprintf(stderr, "sonarel-bench-latency: %s: %s\n", file.c_str(), e.what());
          ++failures;
        }
      }
      // The first play after the outputs have been idle (their threads asleep) for 5 s.
      std::vector<double> idleNull, idleWav;
      for (int rep = 0; rep < idleReps; ++rep) {
        try {
          std::this_thread::sleep_for(std::chrono::milliseconds(5000 + 1000));  // idle from 1 s after the last sound
          idleNull.push_back(playOnNull(null, file) * 1e3);
          idleWav.push_back(playOnWav(wav, directTail, file) * 1e3);
        } catch (const std::exception& e) {
          std::fprintf(stderr, "sonarel-bench-latency: %s after idle: %s\n", file.c_str(), e.what());
          ++failures;
        }
      }
      const std::string caseName = "latency-" + format + "-file";
      bench::printRow(caseName, "play() null", bench::summarize(onNull), "ms", 12.0);
      bench::printRow(caseName, "play() wav", bench::summarize(onWav), "ms", 12.0);
      bench::printRow(caseName, "PLAY module", bench::summarize(module), "ms", 12.0);
      bench::printRow(caseName, "play() null, 5 s idle", bench::summarize(idleNull), "ms", 12.0);
      bench::printRow(caseName, "play() wav, 5 s idle", bench::summarize(idleWav), "ms", 12.0);
      bench::printResult(caseName + "-play-null", bench::summarize(onNull).median, "ms");
      bench::printResult(caseName + "-module-play", bench::summarize(module).median, "ms");
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "sonarel-bench-latency: %s\n", e.what());
    ++failures;
  }
  std::filesystem::remove_all(scratch);
  if (failures) bench::printNote("latency", "WARNING: " + std::to_string(failures) + " trials failed");
  return failures ? 1 : 0;
}
