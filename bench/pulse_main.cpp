// Case 6, the system output on a private PulseAudio server (a null sink whose monitor is
// recorded with 1 ms pieces stamped with CLOCK_MONOTONIC):
//   PLAY to sound   from PLAY (the module through the host, AUDIERE_DEVICE=openal; 0.35 s
//                   apart, and 2.5 s apart so that the output has paused in between), from
//                   alSourcePlay (alure on OpenAL Soft as configured by default) and from the
//                   spawn of paplay, to the first sound of a 0.2 s tone at the sink
//   CPU, 64 streams client (ours, alure) and server, while 64 streams play
//   underruns       gaps in a continuous tone played beside 64 streams for --seconds
//   idle            the sink's state and the client's wake-ups per second with one sound loaded
// Every contender runs in a child process of its own, since OpenAL Soft reads its configuration
// once per process.
//
//   sonarel-bench-pulse --media DIR [--reps 30] [--seconds 60] [--parts play,cpu,underruns,idle]
//                       [--server pulseaudio|pipewire]
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/alure.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "audiere.h"
#include "audiere_render.h"
#include "child_process.h"
#include "clocks.h"
#include "fixtures.h"
#include "module_session.h"
#include "monitor_recording.h"
#include "options.h"
#include "pulse_server.h"
#include "report.h"
#include "statistics.h"

extern char** environ;

namespace {

using pulsetest::MonitorRecording;
using pulsetest::PulseServer;

constexpr double kGap = 0.35;  // seconds between trials: the 0.2 s tone and silence after it

void sleepFor(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

std::vector<std::string> media64(const std::string& media) {
  std::vector<std::string> files;
  for (int i = 0; i < 64; ++i) files.push_back(media + (i % 2 ? "/chord60.mp3" : "/chord60.wav"));
  return files;
}

// --- child modes: each prints "T <seconds>" for every start it makes, and "K value" figures ---

int childOursLatency(const std::string& tone, int reps, double gap, std::mt19937& random) {
  bench::loadSonarel();
  setenv("AUDIERE_DEVICE", "openal", 1);  // after the session's own choice of the null device
  bench::SonarelObject object(tone);
  std::uniform_real_distribution<double> pause(0.0, 0.03);
  sleepFor(0.5);
  for (int i = 0; i < reps; ++i) {
    sleepFor(gap + pause(random));
    const double start = bench::wallSeconds();
    object.call("PLAY");
    std::printf("T %.6f\n", start);
  }
  sleepFor(kGap);
  return 0;
}

int childAlureLatency(const std::string& tone, int reps, std::mt19937& random) {
  if (!alureInitDevice(nullptr, nullptr)) return 1;
  ALuint buffer = alureCreateBufferFromFile(tone.c_str());
  ALuint source = 0;
  alGenSources(1, &source);
  alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
  std::uniform_real_distribution<double> pause(0.0, 0.03);
  sleepFor(0.5);
  for (int i = 0; i < reps; ++i) {
    sleepFor(kGap + pause(random));
    const double start = bench::wallSeconds();
    alSourcePlay(source);
    std::printf("T %.6f\n", start);
  }
  sleepFor(kGap);
  alDeleteSources(1, &source);
  alDeleteBuffers(1, &buffer);
  alureShutdownDevice();
  return 0;
}

double wakeUps() {  // context switches of every thread of this process so far
  double total = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream status(task.path() / "status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
        total += std::stod(line.substr(line.find(':') + 1));
  }
  return total;
}

// 64 streams of the library at volumes 0.2..1, all on the right; with a tone, the tone alone
// on the left, so that a gap in the output is a run of zeros there.
int childOurs64(const std::string& media, const std::string& tone, double seconds) {
  audiere::AudioDevicePtr device(audiere::OpenDevice("openal"));
  if (!device) return 1;
  std::vector<audiere::OutputStreamPtr> streams;
  int i = 0;
  for (const std::string& file : media64(media)) {
    audiere::OutputStreamPtr s(audiere::OpenSound(device, audiere::OpenSampleSource(file.c_str()), true));
    if (!s) return 1;
    s->setVolume(0.2f + 0.8f * static_cast<float>(i++) / 63.0f);
    if (!tone.empty()) s->setPan(1.0f);
    s->setPitchShift(1.1f);
    streams.push_back(s);
  }
  audiere::OutputStreamPtr toneStream;
  if (!tone.empty()) {
    toneStream = audiere::OpenSound(device, audiere::OpenSampleSource(tone.c_str()), true);
    if (!toneStream) return 1;
    toneStream->setPan(-1.0f);
  }
  for (auto& s : streams) s->play();
  if (toneStream) toneStream->play();
  const double cpu0 = bench::processCpuSeconds();
  const double wall0 = bench::wallSeconds();
  std::printf("T %.6f\n", wall0);
  sleepFor(seconds);
  std::printf("K cpu %.6f\nK underruns %ld\n", (bench::processCpuSeconds() - cpu0) / (bench::wallSeconds() - wall0),
              audiere::GetUnderrunCount(device.get()));
  // The period OpenAL Soft took for this process (ALC_REFRESH: mixes per second).
  if (ALCdevice* own = alcOpenDevice(nullptr)) {
    ALCint refresh = 0;
    alcGetIntegerv(own, ALC_REFRESH, 1, &refresh);
    alcCloseDevice(own);
    std::printf("K refresh %d\n", refresh);
  }
  return 0;
}

int childAlure64(const std::string& media, const std::string& tone, double seconds) {
  if (!alureInitDevice(nullptr, nullptr)) return 1;
  std::vector<ALuint> sources(65);
  alGenSources(65, sources.data());
  std::vector<alureStream*> streams;
  int i = 0;
  for (const std::string& file : media64(media)) {
    alureStream* stream = alureCreateStreamFromFile(file.c_str(), 4096 * 4, 0, nullptr);
    if (!stream) return 1;
    const ALuint source = sources[static_cast<std::size_t>(i)];
    alSourcef(source, AL_GAIN, 0.2f + 0.8f * static_cast<float>(i++) / 63.0f);
    alSourcef(source, AL_PITCH, 1.1f);
    if (!tone.empty()) {  // all on the right, as ours
      const ALfloat angles[2] = {static_cast<ALfloat>(-M_PI / 6), static_cast<ALfloat>(-M_PI / 2)};
      alSourcefv(source, AL_STEREO_ANGLES, angles);
    }
    alurePlaySourceStream(source, stream, 4, 0, nullptr, nullptr);
    streams.push_back(stream);
  }
  if (!tone.empty()) {  // the mono tone alone on the left
    alureStream* stream = alureCreateStreamFromFile(tone.c_str(), 4096 * 2, 0, nullptr);
    if (!stream) return 1;
    alSourcei(sources[64], AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(sources[64], AL_POSITION, -1.0f, 0.0f, 0.0f);
    alurePlaySourceStream(sources[64], stream, 4, 0, nullptr, nullptr);
    streams.push_back(stream);
  }
  alureUpdateInterval(0.01f);
  const double cpu0 = bench::processCpuSeconds();
  const double wall0 = bench::wallSeconds();
  sleepFor(seconds);
  std::printf("K cpu %.6f\n", (bench::processCpuSeconds() - cpu0) / (bench::wallSeconds() - wall0));
  alureUpdateInterval(0.0f);
  for (std::size_t s = 0; s < streams.size(); ++s) alureStopSource(sources[s], AL_FALSE);
  for (alureStream* stream : streams) alureDestroyStream(stream, 0, nullptr);
  alDeleteSources(65, sources.data());
  alureShutdownDevice();
  return 0;
}

// One sound loaded through the module and not playing: the client's wake-ups and CPU.
int childIdle(const std::string& tone, double seconds) {
  bench::loadSonarel();
  setenv("AUDIERE_DEVICE", "openal", 1);  // after the session's own choice of the null device
  bench::SonarelObject object(tone);
  object.call("PLAY");
  sleepFor(4.0);  // played, ended, and the output paused after its linger (about 1 s)
  const double w0 = wakeUps();
  const double cpu0 = bench::processCpuSeconds();
  const double wall0 = bench::wallSeconds();
  std::printf("T %.6f\n", wall0);
  std::fflush(stdout);
  sleepFor(seconds);
  const double wall = bench::wallSeconds() - wall0;
  std::printf("K wakeups %.3f\nK cpu %.6f\n", (wakeUps() - w0) / wall, (bench::processCpuSeconds() - cpu0) / wall);
  return 0;
}

// --- the parent ---

double figure(const std::string& output, const std::string& key) {
  std::istringstream in(output);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("K " + key + " ", 0) == 0) return std::stod(line.substr(key.size() + 3));
  return NAN;
}

std::vector<double> starts(const std::string& output) {
  std::vector<double> t;
  std::istringstream in(output);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("T ", 0) == 0) t.push_back(std::stod(line.substr(2)));
  return t;
}

// Arrival time at the sink of frame f, from the piece that carried it.
double arrival(const std::vector<MonitorRecording::Piece>& pieces, std::size_t f) {
  const auto piece = std::upper_bound(pieces.begin(), pieces.end(), f,
                                      [](std::size_t frame, const MonitorRecording::Piece& p) { return frame < p.endFrame; });
  if (piece == pieces.end()) return NAN;
  return piece->seconds - static_cast<double>(piece->endFrame - f) / PulseServer::kRate;
}

// First frame whose piece arrived after t.
std::size_t firstFrameAfter(const std::vector<MonitorRecording::Piece>& pieces, double t) {
  std::size_t previousEnd = 0;
  for (const auto& p : pieces) {
    if (p.seconds > t) return previousEnd;
    previousEnd = p.endFrame;
  }
  return fixtures::npos;
}

// Milliseconds from each start to the first sound at the sink.
std::vector<double> latencies(const fixtures::Audio& audio, const std::vector<MonitorRecording::Piece>& pieces,
                              const std::vector<double>& startTimes) {
  std::vector<double> ms;
  for (double t : startTimes) {
    const std::size_t from = firstFrameAfter(pieces, t);
    const std::size_t sound = from == fixtures::npos ? fixtures::npos : fixtures::firstNonSilent(audio, 1e-4f, from);
    ms.push_back(sound == fixtures::npos ? NAN : (arrival(pieces, sound) - t) * 1e3);
  }
  return ms;
}

double percentile(std::vector<double> v, double p) {
  std::erase_if(v, [](double x) { return !std::isfinite(x); });
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(std::ceil(p * static_cast<double>(v.size()))) - 1];
}

double serverCpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; fields >> field; ++i)
    if (i == 14 || i == 15) ticks += std::stod(field);
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Gaps: runs of 3 or more exact zeros on the left channel over frames [from, to).
int gaps(const fixtures::Audio& audio, std::size_t from, std::size_t to) {
  int count = 0;
  int run = 0;
  for (std::size_t f = from; f < to && 2 * f < audio.samples.size(); ++f) {
    if (audio.samples[2 * f] == 0.0f) {
      if (++run == 3) ++count;
    } else {
      run = 0;
    }
  }
  return count;
}

struct Recorded {
  bench::ChildResult child;
  fixtures::Audio audio;
  std::vector<MonitorRecording::Piece> pieces;
  double serverCpu = 0;
  double wall = 0;
};

Recorded recordChild(const PulseServer& server, const std::vector<std::string>& argv) {
  Recorded r;
  MonitorRecording recording(server);
  if (!recording.waitForFrames(PulseServer::kRate / 10)) throw std::runtime_error("the monitor records nothing");
  const double cpu0 = serverCpuSeconds(server.pid());
  const double wall0 = bench::wallSeconds();
  r.child = bench::runChild(argv);
  r.wall = bench::wallSeconds() - wall0;
  r.serverCpu = serverCpuSeconds(server.pid()) - cpu0;
  sleepFor(0.1);
  r.audio = recording.stop();
  r.pieces = recording.pieces();
  if (r.child.exitCode != 0) throw std::runtime_error("child " + argv[2] + " failed");
  return r;
}

// paplay spawned once per trial; the start is the spawn.
std::vector<double> paplayStarts(const PulseServer& server, const std::string& tone, int reps, std::mt19937& random) {
  std::uniform_real_distribution<double> pause(0.0, 0.03);
  std::vector<double> t;
  for (int i = 0; i < reps; ++i) {
    sleepFor(kGap + pause(random));
    std::vector<std::string> args{"paplay", "--server=" + server.address(), std::string("--device=") + PulseServer::kSink,
                                  tone};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const double start = bench::wallSeconds();
    if (posix_spawnp(&pid, "paplay", nullptr, nullptr, argv.data(), environ) != 0) return {};
    t.push_back(start);
    int status = 0;
    waitpid(pid, &status, 0);
  }
  return t;
}

void latencyRow(const std::string& contender, const std::vector<double>& ms, bool ours) {
  const bench::Figures f = bench::summarize(ms);
  if (f.count < static_cast<int>(ms.size())) {
    bench::printNote("pulse-play-to-sound", "WARNING: " + contender + ": " + std::to_string(ms.size() - f.count) +
                                                " of " + std::to_string(ms.size()) + " starts gave no sound at the sink");
    if (f.count == 0) return;
  }
  const double p95 = percentile(ms, 0.95);
  bench::printRow("pulse-play-to-sound", contender, f, "ms", ours ? std::optional<double>(12.0) : std::nullopt);
  char text[128];
  std::snprintf(text, sizeof text, "%s: 95th percentile %.1f ms%s", contender.c_str(), p95,
                ours ? (p95 <= 20.0 ? " (target <= 20: met)" : " (target <= 20: MISSED)") : "");
  bench::printNote("pulse-play-to-sound", text);
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Options options(argc, argv);
  const std::string media = options.text("media", ".");
  const int reps = options.integer("reps", 30);
  const double seconds = options.number("seconds", 60.0);
  std::mt19937 random(6);
  try {
    if (options.has("child")) {
      const std::string mode = options.text("child");
      const std::string tone = options.text("tone");
      if (mode == "ours-latency") return childOursLatency(tone, reps, options.number("gap", kGap), random);
      if (mode == "alure-latency") return childAlureLatency(tone, reps, random);
      if (mode == "ours-64") return childOurs64(media, options.text("tone"), seconds);
      if (mode == "alure-64") return childAlure64(media, options.text("tone"), seconds);
      if (mode == "idle") return childIdle(tone, seconds);
      return 2;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "sonarel-bench-pulse child: %s\n", e.what());
    return 1;
  }

  bench::printTableHeader();
  std::string why;
  const bool pipewire = options.text("server", "pulseaudio") == "pipewire";
  std::unique_ptr<PulseServer> server =
      PulseServer::start(why, pipewire ? PulseServer::Kind::PipeWire : PulseServer::Kind::PulseAudio);
  bench::printNote("pulse", pipewire ? "server: pipewire-pulse (PipeWire, headless)" : "server: pulseaudio");
  if (!server) {
    bench::printNote("pulse", why);
    bench::printResult("pulse", NAN, "no-server");
    return 1;
  }
  setenv("ALSOFT_DRIVERS", "pulse", 1);
  char scratchTemplate[] = "/tmp/sonarel-bench-pulse-XXXXXX";
  if (!mkdtemp(scratchTemplate)) return 1;
  const std::string scratch = scratchTemplate;
  const std::string tone = scratch + "/tone.wav";
  const std::string longTone = scratch + "/long-tone.wav";
  int failures = 0;
  try {
    fixtures::writeSound(tone, fixtures::Format::Wav, fixtures::Signal{{1000.0}, 0.2, 44100, 2});
    fixtures::writeSound(longTone, fixtures::Format::Wav, fixtures::Signal{{1000.0}, seconds + 2.0, 44100, 1});
    const std::string self = bench::selfExecutable();
    const std::string n = std::to_string(reps);
    const std::string secs = std::to_string(seconds);
    const std::vector<std::string> parts = options.list("parts", "play,cpu,underruns,idle");
    auto wanted = [&](const char* part) { return std::find(parts.begin(), parts.end(), part) != parts.end(); };

    // 1. PLAY to first sound at the sink.
    if (wanted("play")) {
    Recorded ours = recordChild(*server, {self, "--child", "ours-latency", "--tone", tone, "--reps", n});
    const std::vector<double> oursMs = latencies(ours.audio, ours.pieces, starts(ours.child.output));
    Recorded alure = recordChild(*server, {self, "--child", "alure-latency", "--tone", tone, "--reps", n});
    const std::vector<double> alureMs = latencies(alure.audio, alure.pieces, starts(alure.child.output));
    std::vector<double> paplayMs;
    {
      MonitorRecording recording(*server);
      recording.waitForFrames(PulseServer::kRate / 10);
      const std::vector<double> t = paplayStarts(*server, tone, reps, random);
      sleepFor(0.2);
      const fixtures::Audio audio = recording.stop();
      paplayMs = latencies(audio, recording.pieces(), t);
    }
    // After 2.5 s of quiet the output has paused (its stream corked): the first PLAY after it.
    Recorded idle = recordChild(*server, {self, "--child", "ours-latency", "--tone", tone, "--reps",
                                          std::to_string(std::max(reps / 3, 5)), "--gap", "2.5"});
    const std::vector<double> idleMs = latencies(idle.audio, idle.pieces, starts(idle.child.output));
    latencyRow("PLAY ours", oursMs, true);
    latencyRow("PLAY ours, paused", idleMs, true);
    latencyRow("alure", alureMs, false);
    latencyRow("paplay spawn", paplayMs, false);
    bench::printResult("pulse-play-median", bench::summarize(oursMs).median, "ms");
    bench::printResult("pulse-play-p95", percentile(oursMs, 0.95), "ms");
    }

    // 2. CPU while 64 streams play (10 s each).
    for (const char* who : {"ours-64", "alure-64"}) {
      if (!wanted("cpu")) break;
      Recorded r = recordChild(*server, {self, "--child", who, "--media", media, "--seconds", "10"});
      const double client = figure(r.child.output, "cpu") * 100;
      const double serverShare = r.serverCpu / r.wall * 100;
      char text[160];
      std::snprintf(text, sizeof text, "%s: client %.1f %% of a CPU, server %.1f %%", who, client, serverShare);
      bench::printNote("pulse-cpu-64", text);
      bench::printResult(std::string("pulse-cpu-64-") + who + "-client", client, "%");
      bench::printResult(std::string("pulse-cpu-64-") + who + "-server", serverShare, "%");
    }

    // 3. Underruns: a continuous tone on the left beside 64 streams on the right; alure at the
    // same period (its own configuration file), to tell the library's share from the machine's.
    if (wanted("underruns")) {
      const std::string conf = scratch + "/alsoft.conf";
      for (const char* who : {"ours-64", "alure-64"}) {
        const bool ours = std::string(who) == "ours-64";
        if (!ours) setenv("ALSOFT_CONF", conf.c_str(), 1);
        Recorded r = recordChild(*server, {self, "--child", who, "--media", media, "--tone", longTone,
                                           "--seconds", secs});
        unsetenv("ALSOFT_CONF");
        // alure gets the period OpenAL Soft took in our child, in the library's 3 periods.
        const double refresh = figure(r.child.output, "refresh");
        if (ours && refresh > 0)
          std::ofstream(conf) << "[general]\nperiod_size = " << std::lround(44100.0 / refresh) << "\nperiods = 3\n";
        const std::size_t first = fixtures::firstNonSilent(r.audio, 1e-3f);
        const std::size_t span = static_cast<std::size_t>((seconds - 1.0) * PulseServer::kRate);
        const int found = first == fixtures::npos ? -1 : gaps(r.audio, first + PulseServer::kRate / 2, first + span);
        char text[240];
        std::snprintf(text, sizeof text, "%s: %d gaps in %.0f s of tone at the sink%s", who, found, seconds - 1.0,
                      ours ? (found == 0 ? " (target 0: met)" : " (target 0: MISSED)") : " (same period)");
        bench::printNote("pulse-underruns", text);
        if (ours)
          bench::printNote("pulse-underruns", "ours-64: library queue underruns " +
                                                  std::to_string(static_cast<long>(figure(r.child.output, "underruns"))));
        bench::printResult(std::string("pulse-underruns-") + who, found, "gaps");
      }
    }

    // 4. Idle: one sound loaded, not playing.
    if (wanted("idle")) {
      std::string state;
      std::thread watch([&] {
        sleepFor(8.0);
        state = server->sinkState();
      });
      const double cpu0 = serverCpuSeconds(server->pid());
      const double wall0 = bench::wallSeconds();
      const bench::ChildResult idle = bench::runChild({self, "--child", "idle", "--tone", tone, "--seconds", "6"});
      const double serverShare = (serverCpuSeconds(server->pid()) - cpu0) / (bench::wallSeconds() - wall0) * 100;
      watch.join();
      const double wakeups = figure(idle.output, "wakeups");
      char text[240];
      std::snprintf(text, sizeof text,
                    "sink %s (target SUSPENDED: %s); client %.1f wake-ups/s (target <= 1: %s), CPU %.2f %%; server %.2f %%",
                    state.c_str(), state == "SUSPENDED" ? "met" : "MISSED", wakeups, wakeups <= 1.0 ? "met" : "MISSED",
                    figure(idle.output, "cpu") * 100, serverShare);
      bench::printNote("pulse-idle", text);
      bench::printResult("pulse-idle-wakeups", wakeups, "per-s");
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "sonarel-bench-pulse: %s\n", e.what());
    ++failures;
  }
  std::filesystem::remove_all(scratch);
  return failures ? 1 : 0;
}
