// Case 10, memory of sound from arrays: the peak resident memory a SONAREL_SOUND call adds for
// a large FLOAT array, against its peer, the array alone; both fresh child processes with the
// host and sonarel_sound loaded, the array made and filled through the host. The goal is the
// one copy the library holds in its own sample format: at most 2x the array at the peak, the
// output's fixed cost (measured with a 1 MB array) aside.
//   array  N MB      a 1-D FLOAT array of N MB, filled with a tone (the peer)
//   sound  N MB      the same array, then SONAREL_SOUND, data, 44100 (on the null device)
// Each child prints its VmHWM in KiB.
//
//   sonarel-bench-arrays [--reps 3] [--megabytes 200]
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "child_process.h"
#include "host/session.h"
#include "module_session.h"
#include "options.h"
#include "peak_memory.h"
#include "report.h"

namespace {

int childMode(const std::string& mode, int megabytes) {
  bench::loadSonarelSound();
  IDL_VARIABLE* data = host::newVariable();
  const IDL_MEMINT count = static_cast<IDL_MEMINT>(megabytes) * 1024 * 1024 / static_cast<IDL_MEMINT>(sizeof(float));
  auto* samples = reinterpret_cast<float*>(host::setArray(data, IDL_TYP_FLOAT, count));
  for (IDL_MEMINT i = 0; i < count; ++i) samples[i] = 0.25f * static_cast<float>(std::sin(0.0628 * static_cast<double>(i % 1000)));
  if (mode == "sound") {
    IDL_VARIABLE* rate = host::newVariable();
    host::setFloat(rate, IDL_TYP_DOUBLE, 44100.0);
    IDL_VARIABLE* args[] = {data, rate};
    host::call("SONAREL_SOUND", false, args);
    host::call("SONAREL_SOUND_STOP", false, {});
  }
  std::printf("%ld\n", bench::peakResidentKiB());
  return 0;
}

double measure(const std::string& mode, int megabytes) {
  const auto run = bench::runChild({bench::selfExecutable(), "--megabytes", std::to_string(megabytes), "child", mode});
  return run.exitCode == 0 ? std::stod(run.output) / 1024.0 : std::nan("");
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Options options(argc, argv);
  const int megabytes = options.integer("megabytes", 200);
  if (!options.words().empty() && options.words()[0] == "child" && options.words().size() == 2) {
    try {
      return childMode(options.words()[1], megabytes);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "sonarel-bench-arrays child: %s\n", e.what());
      return 1;
    }
  }
  const int reps = options.integer("reps", 3);
  std::vector<double> array, sound, fixed, ratio;
  for (int rep = 0; rep < reps; ++rep) {
    array.push_back(measure("array", megabytes));
    sound.push_back(measure("sound", megabytes));
    // What the first call costs whatever the array: the output opened (OpenAL, its threads).
    fixed.push_back(measure("sound", 1) - measure("array", 1));
    // The array and what the call adds for it, in arrays.
    ratio.push_back(1.0 + (sound.back() - array.back() - fixed.back()) / megabytes);
  }
  const std::string label = std::to_string(megabytes) + " MB FLOAT";
  bench::printTableHeader();
  bench::printRow("arrays-memory", "array alone, " + label, bench::summarize(array), "MiB peak");
  bench::printRow("arrays-memory", "SONAREL_SOUND, " + label, bench::summarize(sound), "MiB peak");
  bench::printRow("arrays-memory", "the output's fixed cost", bench::summarize(fixed), "MiB");
  bench::printRow("arrays-memory", "(array + call) / array", bench::summarize(ratio), "x", 2.0);
  bench::printResult("arrays-memory", bench::summarize(ratio).median, "x-array");
  return 0;
}
