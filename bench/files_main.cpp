// Case 10, sound files as arrays, each against a peer measured in the same run, repetition by
// repetition:
//   read    SONAREL_READ of a 60-s stereo file (WAV, FLAC, Ogg, MP3, M4A) through the host's
//           dispatcher: CPU time of the call (every thread of the process) against the whole
//           `ffmpeg -v quiet -i FILE -f f32le -` process decoding the same file to a pipe that
//           is read and dropped; and the growth of peak memory during the call against the
//           size of the array it returns, in a fresh child process per measurement (in one
//           process the allocator keeps what an earlier array freed, and the next one reuses it)
//   range   SONAREL_READ(..., RANGE=) of 1 s from the middle of the one-hour MP3 and Ogg, wall
//           time of the call against the whole `ffmpeg -v quiet -ss MID -t 1 -i FILE -f f32le -`
//   write   SONAREL_WRITE of 60 s of stereo FLOAT to a 16-bit FLAC file, CPU time of the call
//           against `sox` turning the same samples (raw 32-bit float) into a 16-bit FLAC file
//
//   sonarel-bench-files --media DIR [--reps 5]
//   sonarel-bench-files --memory-of FILE [--cold yes]   (the child: prints the growth over the
//                                           array's size; cold: without reading one frame first)
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "child_process.h"
#include "clocks.h"
#include "host/session.h"
#include "module_session.h"
#include "options.h"
#include "peak_memory.h"
#include "report.h"

namespace {

constexpr int kRate = 44100;

IDL_VARIABLE* text(const std::string& s) {
  IDL_VARIABLE* v = host::newVariable();
  host::setString(v, s);
  return v;
}

struct ReadOutcome {
  double cpuSeconds;
  double wallSeconds;
  double arrayBytes;
  double peakGrowthBytes;
};

// SONAREL_READ(file [, RANGE=[first, last]]) once, measured around the call.
ReadOutcome readOnce(const std::string& file, long first = -1, long last = -1) {
  IDL_VARIABLE* name = text(file);
  IDL_VARIABLE* range = nullptr;
  std::vector<host::Keyword> keywords;
  if (first >= 0) {
    range = host::newVariable();
    auto* bounds = reinterpret_cast<std::int64_t*>(host::setArray(range, IDL_TYP_LONG64, 2));
    bounds[0] = first;
    bounds[1] = last;
    keywords.push_back({"RANGE", range});
  }
  IDL_VARIABLE* args[] = {name};
  bench::resetPeakResident();
  const long before = bench::residentKiB();
  const double cpu = bench::processCpuSeconds();
  const double wall = bench::wallSeconds();
  IDL_VARIABLE* data = host::call("SONAREL_READ", true, args, keywords);
  ReadOutcome outcome{bench::processCpuSeconds() - cpu, bench::wallSeconds() - wall, 0, 0};
  outcome.peakGrowthBytes = static_cast<double>(bench::peakResidentKiB() - before) * 1024;
  outcome.arrayBytes = static_cast<double>(data->value.arr->n_elts) * static_cast<double>(data->value.arr->elt_len);
  host::freeVariable(data);
  host::freeVariable(name);
  host::freeVariable(range);
  return outcome;
}

double ffmpegSeconds(const std::vector<std::string>& input, bool cpu) {
  std::vector<std::string> argv{"sh", "-c", ""};
  std::string command = "ffmpeg -nostdin -v quiet";
  for (const std::string& word : input) command += " '" + word + "'";
  argv[2] = command + " -f f32le - | cat > /dev/null";
  const double wall = bench::wallSeconds();
  const bench::ChildResult result = bench::runChild(argv);
  if (result.exitCode != 0) throw std::runtime_error("ffmpeg failed on " + input.back());
  return cpu ? result.cpuSeconds : bench::wallSeconds() - wall;
}

// A fresh process's peak growth during one SONAREL_READ of path, over the array's size.
double memoryRatio(const std::string& path, bool cold) {
  std::vector<std::string> argv{bench::selfExecutable(), "--memory-of", path};
  if (cold) argv.insert(argv.end(), {"--cold", "yes"});
  const bench::ChildResult child = bench::runChild(argv);
  if (child.exitCode != 0) throw std::runtime_error("the memory child failed on " + path);
  return std::stod(child.output);
}

void readCase(const std::string& media, int reps) {
  for (const char* file : {"chord60.wav", "chord60.flac", "chord60.ogg", "chord60.mp3", "chord60.m4a"}) {
    const std::string path = media + "/" + file;
    std::vector<double> ours, peer, memory, coldMemory;
    for (int rep = 0; rep < reps; ++rep) {
      ours.push_back(readOnce(path).cpuSeconds * 1e3);
      memory.push_back(memoryRatio(path, false));
      coldMemory.push_back(memoryRatio(path, true));
      peer.push_back(ffmpegSeconds({"-i", path}, true) * 1e3);
    }
    const std::string name = std::string("read ") + file;
    bench::printRow(name, "SONAREL_READ, CPU", bench::summarize(ours), "ms");
    bench::printRow(name, "ffmpeg to f32le, CPU", bench::summarize(peer), "ms");
    const bench::Figures ratio = bench::summarize(bench::ratios(ours, peer));
    bench::printRow(name, "ours/ffmpeg", ratio, "ratio", 1.2);
    bench::printRow(name, "peak growth/array", bench::summarize(memory), "ratio", 1.3);
    bench::printRow(name, "same, first read of the process", bench::summarize(coldMemory), "ratio");
    bench::printResult(std::string("files-read-") + file, ratio.median, "ratio");
  }
}

void rangeCase(const std::string& media, int reps) {
  for (const char* file : {"hour.mp3", "hour.ogg"}) {
    const std::string path = media + "/" + file;
    const long mid = 1800L * kRate;
    std::vector<double> ours, peer;
    for (int rep = 0; rep < reps; ++rep) {
      ours.push_back(readOnce(path, mid, mid + kRate - 1).wallSeconds * 1e3);
      peer.push_back(ffmpegSeconds({"-ss", "1800", "-t", "1", "-i", path}, false) * 1e3);
    }
    const std::string name = std::string("range ") + file;
    bench::printRow(name, "SONAREL_READ RANGE= 1 s, call", bench::summarize(ours), "ms");
    bench::printRow(name, "ffmpeg -ss -t 1, process", bench::summarize(peer), "ms");
    const bench::Figures ratio = bench::summarize(bench::ratios(ours, peer));
    bench::printRow(name, "ours/ffmpeg", ratio, "ratio", 1.0);
    bench::printResult(std::string("files-range-") + file, ratio.median, "ratio");
  }
}

void writeCase(const std::string& scratch, int reps) {
  const int frames = 60 * kRate;
  IDL_VARIABLE* data = host::newVariable();
  auto* samples = reinterpret_cast<float*>(host::setArray(data, IDL_TYP_FLOAT, 2 * frames));
  data->value.arr->n_dim = 2;
  data->value.arr->dim[0] = 2;
  data->value.arr->dim[1] = frames;
  std::uint64_t seed = 7;
  for (int i = 0; i < 2 * frames; ++i) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    const double noise = static_cast<double>(seed >> 11) / 9007199254740992.0 - 0.5;
    samples[i] = static_cast<float>(0.4 * std::sin(2 * M_PI * (440.0 + 110 * (i % 2)) * (i / 2) / kRate) + 0.1 * noise);
  }
  const std::string raw = scratch + "/minute.f32";
  std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char*>(samples), 8L * frames);
  IDL_VARIABLE* name = text(scratch + "/ours.flac");
  IDL_VARIABLE* rate = host::newVariable();
  host::setInteger(rate, IDL_TYP_LONG, kRate);
  IDL_VARIABLE* args[] = {name, data, rate};
  std::vector<double> ours, peer;
  for (int rep = 0; rep < reps; ++rep) {
    const double cpu = bench::processCpuSeconds();
    host::call("SONAREL_WRITE", false, args);
    ours.push_back((bench::processCpuSeconds() - cpu) * 1e3);
    const bench::ChildResult sox = bench::runChild({"sox", "-t", "raw", "-e", "floating-point", "-b", "32", "-c", "2",
                                                    "-r", std::to_string(kRate), raw, "-b", "16", scratch + "/sox.flac"});
    if (sox.exitCode != 0) throw std::runtime_error("sox failed");
    peer.push_back(sox.cpuSeconds * 1e3);
  }
  bench::printRow("write 60 s FLAC", "SONAREL_WRITE, CPU", bench::summarize(ours), "ms");
  bench::printRow("write 60 s FLAC", "sox, CPU", bench::summarize(peer), "ms");
  const bench::Figures ratio = bench::summarize(bench::ratios(ours, peer));
  bench::printRow("write 60 s FLAC", "ours/sox", ratio, "ratio", 1.2);
  bench::printResult("files-write-flac", ratio.median, "ratio");
  host::freeVariable(name);
  host::freeVariable(data);
  host::freeVariable(rate);
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Options options(argc, argv);
  if (options.has("memory-of")) {
    bench::loadSonarel();
    bench::loadSonarelSound();
    // One frame first: the decoder libraries' one-time tables (libavcodec's AAC tables are
    // several MB) are the process's, not the call's.
    const long firstFrameOnly = options.has("cold") ? -1 : 0;
    if (firstFrameOnly == 0) readOnce(options.text("memory-of"), 0, 0);
    const ReadOutcome outcome = readOnce(options.text("memory-of"));
    std::printf("%.4f\n", outcome.peakGrowthBytes / outcome.arrayBytes);
    return 0;
  }
  const int reps = options.integer("reps", 5);
  const std::string media = options.text("media", ".");
  char scratchTemplate[] = "/tmp/sonarel-bench-files-XXXXXX";
  if (!mkdtemp(scratchTemplate)) return 1;
  const std::string scratch = scratchTemplate;
  bench::printTableHeader();
  int status = 0;
  try {
    bench::loadSonarel();  // AUDIERE_DEVICE=null
    bench::loadSonarelSound();
    readCase(media, reps);
    rangeCase(media, reps);
    writeCase(scratch, reps);
  } catch (const std::exception& e) {
    bench::printNote("files", e.what());
    status = 1;
  }
  std::filesystem::remove_all(scratch);
  return status;
}
