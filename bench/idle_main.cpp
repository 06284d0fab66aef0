// Case 6, idle cost: one SONAREL object alive and nothing playing, for 10 s: CPU time and
// wake-ups (voluntary and involuntary context switches of every thread) per second, against
// OpenAL Soft's null backend opened with alure and one source made, nothing playing.
// Each contender runs in a fresh child process of this program; repetitions are interleaved.
//
//   sonarel-bench-idle --media DIR [--reps 3] [--seconds 10]
#include <AL/alure.h>
#include <dirent.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "clocks.h"
#include "module_session.h"
#include "options.h"
#include "report.h"
#include "statistics.h"

namespace {

// Context switches of every thread of this process so far.
long contextSwitches() {
  long total = 0;
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return 0;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream status(std::string("/proc/self/task/") + e->d_name + "/status");
    for (std::string line; std::getline(status, line);) {
      const auto colon = line.find(':');
      if (colon == std::string::npos) continue;
      const std::string key = line.substr(0, colon);
      if (key == "voluntary_ctxt_switches" || key == "nonvoluntary_ctxt_switches") total += std::stol(line.substr(colon + 1));
    }
  }
  closedir(dir);
  return total;
}

// Settles for a second, then measures seconds of doing nothing; prints "cpu-percent wakeups-per-s".
void measureIdle(double seconds) {
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const double cpu = bench::processCpuSeconds();
  const double wall = bench::wallSeconds();
  const long switches = contextSwitches();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const double elapsed = bench::wallSeconds() - wall;
  // The measuring thread's own wake-up from its sleep is not the library's.
  const long woke = contextSwitches() - switches - 1;
  std::printf("%.6f %.3f\n", 100.0 * (bench::processCpuSeconds() - cpu) / elapsed, woke / elapsed);
}

int runOurs(const std::string& file, double seconds) {
  bench::loadSonarel();
  bench::SonarelObject object(file);
  measureIdle(seconds);
  return 0;
}

int runAlure(double seconds) {
  setenv("ALSOFT_DRIVERS", "null", 1);
  setenv("ALSOFT_LOGLEVEL", "0", 0);
  if (!alureInitDevice(nullptr, nullptr)) return 1;
  ALuint source = 0;
  alGenSources(1, &source);
  measureIdle(seconds);
  alDeleteSources(1, &source);
  alureShutdownDevice();
  return 0;
}

bool parse(const bench::ChildResult& result, double& cpu, double& wakeups) {
  return result.exitCode == 0 && std::sscanf(result.output.c_str(), "%lf %lf", &cpu, &wakeups) == 2;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Options options(argc, argv);
  const double seconds = options.number("seconds", 10.0);
  const std::string media = options.text("media", ".");
  const std::string file = media + "/chord60.wav";
  const std::string mode = options.text("child", "");
  if (mode == "ours") return runOurs(file, seconds);
  if (mode == "alure") return runAlure(seconds);

  const int reps = options.integer("reps", 3);
  bench::printTableHeader();
  std::vector<double> oursCpu, oursWake, alureCpu, alureWake;
  const std::string self = bench::selfExecutable();
  const std::string secondsText = std::to_string(seconds);
  for (int rep = 0; rep < reps; ++rep) {
    double cpu = 0, wake = 0;
    if (parse(bench::runChild({self, "--child", "ours", "--media", media, "--seconds", secondsText}), cpu, wake)) {
      oursCpu.push_back(cpu);
      oursWake.push_back(wake);
    }
    if (parse(bench::runChild({self, "--child", "alure", "--seconds", secondsText}), cpu, wake)) {
      alureCpu.push_back(cpu);
      alureWake.push_back(wake);
    }
  }
  bench::printRow("idle-cpu", "ours (one object)", bench::summarize(oursCpu), "% CPU", 0.01);
  bench::printRow("idle-cpu", "alure (null backend)", bench::summarize(alureCpu), "% CPU");
  bench::printRow("idle-wakeups", "ours (one object)", bench::summarize(oursWake), "per s", 1.0);
  bench::printRow("idle-wakeups", "alure (null backend)", bench::summarize(alureWake), "per s");
  bench::printResult("idle-cpu", bench::summarize(oursCpu).median, "%");
  bench::printResult("idle-wakeups", bench::summarize(oursWake).median, "per-s");
  return oursCpu.empty() || alureCpu.empty() ? 1 : 0;
}
