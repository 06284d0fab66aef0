// One mixing run: N streamed copies of one file, pitch 1.1, volumes spread over 0.2..1 and
// pans over -1..1, rendered offline as fast as possible. Every contender gets the same plan.
#pragma once

#include <string>

namespace bench {

constexpr float kMixPitch = 1.1f;
constexpr int kMixRate = 44100;
constexpr int kMixBlockFrames = 1024;  // frames per offline render call, for ours and alure alike

struct MixPlan {
  std::string file;
  int streams = 16;
  double seconds = 10.0;  // of rendered output
  std::string resampler = "bsinc24";  // the library's device parameter name, for ours and alure alike
};

// OpenAL Soft's name of a resampler named as the library's "resampler" device parameter does
// ("point", "linear", "cubic", "bsinc12", "bsinc24"); throws std::runtime_error for others.
const char* openAlResamplerName(const std::string& name);

struct Voice {
  float volume;  // 0.2 .. 1
  float pan;     // -1 left .. 1 right
};

// The settings of voice i of n.
Voice voiceOf(int i, int n);

// What a contender reports: CPU time of the mixing (opening the streams included) and the
// RMS level of the mix, which shows that every contender really mixed the same sound.
struct MixOutcome {
  double cpuSeconds = 0.0;
  double audioSeconds = 0.0;
  double rms = 0.0;
  int underruns = 0;  // blocks in which a voice had run dry
};

// One line "cpu audio rms underruns" between a child and the driver.
std::string formatOutcome(const MixOutcome& outcome);
bool parseOutcome(const std::string& line, MixOutcome& outcome);

// CPU milliseconds per stream per second of rendered audio.
double msPerStreamSecond(const MixOutcome& outcome, int streams);

}  // namespace bench
