// Case 5, call overhead: ISPLAYING through the host's dispatcher against the registry lookup
// the method ends in (sonarel::isSoundPlaying), on a sound that plays, in interleaved batches.
//
//   sonarel-bench-calls --media DIR [--reps 5] [--calls 1000000]
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio/sound_registry.h"
#include "clocks.h"
#include "module_session.h"
#include "options.h"
#include "report.h"

// Each repetition times one batch of both paths back to back, so the ratio row compares figures
// taken close together.
int main(int argc, char** argv) {
  const bench::Options options(argc, argv);
  const std::string file = options.text("media", ".") + "/chord60.wav";
  const int reps = options.integer("reps", 5);
  const int calls = options.integer("calls", 1000000);
  std::vector<double> dispatcher, registry;
  try {
    bench::loadSonarel();
    bench::SonarelObject object(file);
    object.call("PLAY");
    sonarel::openAudioDevice();
    if (!sonarel::playSound(file.c_str(), true, true)) throw std::runtime_error("cannot play " + file);
    // Both paths must report a playing sound before timing starts, otherwise the loops would time
    // the lookup of a stopped one.
    if (!object.isPlaying() || !sonarel::isSoundPlaying(file.c_str()))
      throw std::runtime_error("the sound does not play");
    for (int rep = 0; rep < reps; ++rep) {
      int playing = 0;
      double start = bench::wallSeconds();
      for (int i = 0; i < calls; ++i) playing += object.isPlaying();
      // Seconds per batch become nanoseconds per call: 0.05 s for 1,000,000 calls gives 50 ns.
      dispatcher.push_back((bench::wallSeconds() - start) * 1e9 / calls);
      start = bench::wallSeconds();
      for (int i = 0; i < calls; ++i) playing += sonarel::isSoundPlaying(file.c_str());
      registry.push_back((bench::wallSeconds() - start) * 1e9 / calls);
      // Each call that finds the sound playing adds one, so two loops of 1,000,000 calls must
      // reach 2,000,000. A smaller sum means that some calls saw a stopped sound, and the whole
      // run is dropped.
      if (playing != 2 * calls) throw std::runtime_error("the sound stopped during the calls");
    }
    sonarel::shutdownAudio();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "sonarel-bench-calls: %s\n", e.what());
    return 1;
  }
  // Printing waits until all repetitions have passed, so a failed run leaves only the message on
  // standard error.
  bench::printTableHeader();
  const auto d = bench::summarize(dispatcher);
  bench::printRow("calls-isplaying", "host dispatcher", d, "ns/call");
  bench::printRow("calls-isplaying", "registry lookup", bench::summarize(registry), "ns/call");
  bench::printRow("calls-isplaying", "dispatcher/lookup", bench::summarize(bench::ratios(dispatcher, registry)), "ratio");
  bench::printResult("calls-isplaying", d.median, "ns/call");
  return 0;
}
