// Case 4, memory: peak resident memory (VmHWM) of a fresh process while it streams. Every
// measurement is a child process of this program in one mode:
//   idle                      host and module loaded, nothing played (the floor)
//   module FILE               OBJ_NEW('SONAREL', FILE) and PLAY through the host
//   module-many N FILE        N objects, each with its own name for FILE, each played (every
//                             INIT opens a device, so N devices)
//   module-loadfile N FILE    one object pointed by LOADFILE at N names for FILE, each played
//                             (one device)
//   library-many N FILE       N streamed sounds of FILE on one null device of the library
// Each child plays for --play seconds on the null device, checks that everything still plays
// and prints its VmHWM in KiB.
//
//   sonarel-bench-memory --media DIR [--reps 3] [--play 3]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "audiere.h"
#include "child_process.h"
#include "module_session.h"
#include "options.h"
#include "peak_memory.h"
#include "report.h"

namespace {

// The same file under another name: the registry keys on the text, so "./" prefixes give
// every object a sound of its own.
std::string alias(const std::string& file, int i) {
  const auto slash = file.rfind('/');
  std::string dir = slash == std::string::npos ? "." : file.substr(0, slash);
  for (int k = 0; k < i; ++k) dir += "/.";
  return dir + "/" + (slash == std::string::npos ? file : file.substr(slash + 1));
}

void keepPlaying(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

int childMode(const std::vector<std::string>& words, double seconds) {
  const std::string& mode = words[1];
  if (mode == "library-many") {
    const int n = std::stoi(words[2]);
    audiere::AudioDevicePtr device(audiere::OpenDevice("null"));
    if (!device) throw std::runtime_error("no null device");
    std::vector<audiere::OutputStreamPtr> streams;
    for (int i = 0; i < n; ++i) {
      audiere::SampleSourcePtr source(audiere::OpenSampleSource(words[3].c_str()));
      audiere::OutputStreamPtr stream(audiere::OpenSound(device, source, true));
      if (!stream) throw std::runtime_error("cannot stream " + words[3]);
      stream->play();
      streams.push_back(stream);
    }
    keepPlaying(seconds);
    for (auto& s : streams)
      if (!s->isPlaying()) throw std::runtime_error("a stream stopped early");
  } else if (mode == "module-loadfile") {
    bench::loadSonarel();
    const int n = std::stoi(words[2]);
    bench::SonarelObject object(words[3]);
    for (int i = 0; i < n; ++i) {
      object.loadFile(alias(words[3], i));
      object.call("PLAY");
    }
    keepPlaying(seconds);
    for (int i = 0; i < n; ++i) {
      object.loadFile(alias(words[3], i));
      if (!object.isPlaying()) throw std::runtime_error("a sound stopped early");
    }
  } else {
    bench::loadSonarel();
    std::vector<std::unique_ptr<bench::SonarelObject>> objects;
    const int n = mode == "module-many" ? std::stoi(words[2]) : mode == "module" ? 1 : 0;
    const std::string file = n > 0 ? words.back() : "";
    for (int i = 0; i < n; ++i) {
      objects.push_back(std::make_unique<bench::SonarelObject>(n > 1 ? alias(file, i) : file));
      objects.back()->call("PLAY");
    }
    keepPlaying(seconds);
    for (auto& o : objects)
      if (!o->isPlaying()) throw std::runtime_error("a sound stopped early");
  }
  std::printf("%ld\n", bench::peakResidentKiB());
  return 0;
}

// Peak KiB of one child run, or -1.
double measure(const std::vector<std::string>& mode, double seconds) {
  std::vector<std::string> argv{bench::selfExecutable(), "--play", std::to_string(seconds), "child"};
  argv.insert(argv.end(), mode.begin(), mode.end());
  const auto run = bench::runChild(argv);
  return run.exitCode == 0 ? std::stod(run.output) : -1.0;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Options options(argc, argv);
  const double seconds = options.number("play", 3.0);
  if (!options.words().empty() && options.words()[0] == "child") {
    try {
      return childMode(options.words(), seconds);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "sonarel-bench-memory child: %s\n", e.what());
      return 1;
    }
  }
  const std::string media = options.text("media", ".");
  const int reps = options.integer("reps", 3);
  const std::string many = std::to_string(options.integer("streams", 64));
  struct Run {
    std::string label;
    std::vector<std::string> mode;
    std::vector<double> mib;
  };
  std::vector<Run> runs{
      {"idle", {"idle"}, {}},
      {"mp3 60 s", {"module", media + "/chord60.mp3"}, {}},
      {"mp3 1 h", {"module", media + "/hour.mp3"}, {}},
      {"ogg 60 s", {"module", media + "/chord60.ogg"}, {}},
      {"ogg 1 h", {"module", media + "/hour.ogg"}, {}},
      {many + " objects, module", {"module-many", many, media + "/chord60.mp3"}, {}},
      {many + " LOADFILE, module", {"module-loadfile", many, media + "/chord60.mp3"}, {}},
      {many + " sounds, library", {"library-many", many, media + "/chord60.mp3"}, {}},
  };
  int failures = 0;
  for (int rep = 0; rep < reps; ++rep)
    for (Run& r : runs) {
      const double kib = measure(r.mode, seconds);
      if (kib < 0) ++failures;
      r.mib.push_back(kib < 0 ? std::nan("") : kib / 1024.0);  // NaN keeps the repetitions paired
    }
  bench::printTableHeader();
  for (const Run& r : runs) bench::printRow("memory", r.label, bench::summarize(r.mib), "MiB peak");
  // Paired differences hour - minute, per repetition.
  auto difference = [&](int hour, int minute) {
    std::vector<double> d;
    for (std::size_t i = 0; i < runs[hour].mib.size() && i < runs[minute].mib.size(); ++i)
      d.push_back(runs[hour].mib[i] - runs[minute].mib[i]);
    return bench::summarize(d);
  };
  const auto mp3 = difference(2, 1);
  const auto ogg = difference(4, 3);
  bench::printRow("memory-1h-minus-60s", "mp3", mp3, "MiB", 2.0);
  bench::printRow("memory-1h-minus-60s", "ogg", ogg, "MiB", 2.0);
  const auto objects = bench::summarize(runs[5].mib);
  const auto oneDevice = bench::summarize(runs[6].mib);
  bench::printRow("memory-" + many + "-sounds", "module, objects", objects, "MiB peak", 48.0);
  bench::printRow("memory-" + many + "-sounds", "module, LOADFILE", oneDevice, "MiB peak", 48.0);
  bench::printRow("memory-" + many + "-sounds", "library", bench::summarize(runs[7].mib), "MiB peak", 48.0);
  if (failures) bench::printNote("memory", "WARNING: " + std::to_string(failures) + " child runs failed");
  bench::printResult("memory-1h-minus-60s", std::max(mp3.median, ogg.median), "MiB");
  bench::printResult("memory-" + many + "-sounds-objects", objects.median, "MiB");
  bench::printResult("memory-" + many + "-sounds-one-device", oneDevice.median, "MiB");
  return failures ? 1 : 0;
}
