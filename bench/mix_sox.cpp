// The sox peer: what a program spawning a player would do, one pipe per input because sox
// applies its effects after the mix otherwise.
#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "child_process.h"
#include "mix_contenders.h"

namespace bench {

MixOutcome mixWithSox(const MixPlan& plan) {
  std::vector<std::string> argv{"sox", "-V1", "-m"};  // -q would have sox skip the work with a null output
  for (int i = 0; i < plan.streams; ++i) {
    const Voice v = voiceOf(i, plan.streams);
    // A balance pan with the volume folded in: "remix 1vLEFT 2vRIGHT".
    const double left = v.volume * std::min(1.0f, 1.0f - v.pan);
    const double right = v.volume * std::min(1.0f, 1.0f + v.pan);
    char pipe[1024];
    std::snprintf(pipe, sizeof pipe, "|sox -q '%s' -p speed %.3f remix 1v%.4f 2v%.4f trim 0 %.3f",
                  plan.file.c_str(), static_cast<double>(kMixPitch), left, right, plan.seconds);
    argv.push_back(pipe);
  }
  argv.push_back("-n");
  const ChildResult run = runChild(argv);
  if (run.exitCode != 0) throw std::runtime_error("sox failed (exit " + std::to_string(run.exitCode) + ")");
  MixOutcome outcome;
  outcome.cpuSeconds = run.cpuSeconds;
  outcome.audioSeconds = plan.seconds;
  return outcome;
}

}  // namespace bench
