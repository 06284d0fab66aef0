// Case 1, mixing: N streamed sounds of the 60-second chord rendered offline by our
// library, by alure on an OpenAL Soft loopback context, and by sox. Each contender runs in a
// child process of its own, interleaved repetition by repetition.
//
//   sonarel-bench-mix --media DIR [--reps 5] [--streams 16,64] [--formats wav,mp3,ogg,flac,aac]
//                     [--resamplers bsinc24,bsinc12] [--seconds 54]
//   sonarel-bench-mix child ours|alure FILE STREAMS SECONDS RESAMPLER  (one run; prints its outcome)
// Ours and alure run at the same OpenAL resampler; sox, which has its own, with the first.
#include <cmath>
#include <cstdio>
#include <exception>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "child_process.h"
#include "mix_contenders.h"
#include "options.h"
#include "report.h"

namespace {

using bench::MixOutcome;
using bench::MixPlan;

// What each contender plays for a format: alure and sox read no AAC, so they mix the WAV the
// M4A was encoded from, and that row shows what decoding AAC adds.
struct MixMedia {
  const char* format;
  const char* ours;
  const char* peers;
  bool sox;
};
constexpr MixMedia kMedia[] = {
    {"wav", "chord60.wav", "chord60.wav", true},    {"mp3", "chord60.mp3", "chord60.mp3", true},
    {"ogg", "chord60.ogg", "chord60.ogg", true},    {"flac", "chord60.flac", "chord60.flac", true},
    {"aac", "chord60.m4a", "chord60.wav", false},
};

const MixMedia& mediaOf(const std::string& format) {
  for (const MixMedia& m : kMedia)
    if (format == m.format) return m;
  throw std::runtime_error("unknown format " + format + " (wav, mp3, ogg, flac or aac)");
}

int runChildMode(const std::vector<std::string>& words) {
  if (words.size() != 6) {
    std::fprintf(stderr, "usage: sonarel-bench-mix child ours|alure FILE STREAMS SECONDS RESAMPLER\n");
    return 2;
  }
  const MixPlan plan{words[2], std::stoi(words[3]), std::stod(words[4]), words[5]};
  try {
    const MixOutcome outcome = words[1] == "ours" ? bench::mixWithOurs(plan) : bench::mixWithAlure(plan);
    std::printf("%s\n", bench::formatOutcome(outcome).c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "sonarel-bench-mix %s: %s\n", words[1].c_str(), e.what());
    return 1;
  }
  return 0;
}

// One repetition of one contender; false when it failed (the reason is on stderr).
bool runOnce(const std::string& who, const MixPlan& plan, MixOutcome& outcome) {
  if (who == "sox") {
    try {
      outcome = bench::mixWithSox(plan);
      return true;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "sonarel-bench-mix sox: %s\n", e.what());
      return false;
    }
  }
  const auto run = bench::runChild({bench::selfExecutable(), "child", who, plan.file,
                                    std::to_string(plan.streams), std::to_string(plan.seconds), plan.resampler});
  return run.exitCode == 0 && bench::parseOutcome(run.output, outcome);
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Options options(argc, argv);
  if (!options.words().empty() && options.words()[0] == "child") return runChildMode(options.words());

  const std::string media = options.text("media", ".");
  const int reps = options.integer("reps", 5);
  const double seconds = options.number("seconds", 54.0);
  const std::vector<std::string> resamplers = options.list("resamplers", "bsinc24,bsinc12");
  bench::printTableHeader();
  int failures = 0;
  for (const std::string& format : options.list("formats", "wav,mp3,ogg,flac,aac")) {
    const MixMedia& files = mediaOf(format);
    for (const std::string& n : options.list("streams", "16,64")) {
      for (const std::string& resampler : resamplers) {
        std::vector<std::string> contenders{"ours", "alure"};
        if (files.sox && resampler == resamplers.front()) contenders.push_back("sox");
        const MixPlan plan{media + "/" + files.ours, std::stoi(n), seconds, resampler};
        const MixPlan peers{media + "/" + files.peers, std::stoi(n), seconds, resampler};
        const std::string caseName = "mix-" + format + "-" + n + "-" + resampler;
        std::map<std::string, std::vector<double>> cost;  // ms per stream per second, per rep
        std::map<std::string, std::vector<double>> level;
        int underruns = 0;
        for (int rep = 0; rep < reps; ++rep) {
          // Alternate the order so that neither contender always runs on a warmer machine.
          std::vector<std::string> order = contenders;
          if (rep % 2) order.assign(contenders.rbegin(), contenders.rend());
          for (const std::string& who : order) {
            MixOutcome outcome;
            if (!runOnce(who, who == "ours" ? plan : peers, outcome)) {
              ++failures;
              cost[who].push_back(std::nan(""));  // keeps the later repetitions paired
              continue;
            }
            cost[who].push_back(bench::msPerStreamSecond(outcome, plan.streams));
            level[who].push_back(outcome.rms);
            underruns += outcome.underruns;
          }
        }
        if (failures) bench::printNote(caseName, "WARNING: " + std::to_string(failures) + " runs failed so far");
        for (const std::string& who : contenders)
          if (!cost[who].empty()) bench::printRow(caseName, who, bench::summarize(cost[who]), "ms/stream/s");
        if (underruns) bench::printNote(caseName, "WARNING: " + std::to_string(underruns) + " blocks with a voice run dry");
        const std::map<std::string, double> limits{{"alure", 0.9}, {"sox", 0.3}};
        for (const std::string& peer : {std::string("alure"), std::string("sox")}) {
          const auto r = bench::summarize(bench::ratios(cost["ours"], cost[peer]));
          if (r.count == 0) continue;
          // AAC against WAV has no target: the row reports what decoding AAC adds.
          const auto limit = files.sox ? std::optional<double>(limits.at(peer)) : std::nullopt;
          bench::printRow(caseName, "ours/" + peer, r, "ratio", limit);
        }
        // Same sound out of both OpenAL users, or one of them did not mix what it was asked to.
        const auto oursLevel = bench::summarize(level["ours"]).median;
        const auto alureLevel = bench::summarize(level["alure"]).median;
        if (oursLevel > 0 && alureLevel > 0 && std::fabs(oursLevel / alureLevel - 1.0) > 0.05) {
          char text[128];
          std::snprintf(text, sizeof text, "WARNING: mix level differs, rms ours %.4f alure %.4f", oursLevel, alureLevel);
          bench::printNote(caseName, text);
        }
        for (const std::string& peer : {std::string("alure"), std::string("sox")}) {
          const auto r = bench::summarize(bench::ratios(cost["ours"], cost[peer]));
          if (r.count) bench::printResult(caseName + "-vs-" + peer, r.median, "ratio");
        }
      }
    }
  }
  return failures ? 1 : 0;
}
