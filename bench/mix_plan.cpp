/*
 * Holds what the contenders share: the spread of the voices, the resampler names, and the text
 * line that carries an outcome from a child process to the driver, which then turns it into a cost
 * per stream.
 */
#include "mix_plan.h"

#include <cstdio>
#include <stdexcept>
#include <utility>

namespace bench {

const char* openAlResamplerName(const std::string& name) {
  static constexpr std::pair<const char*, const char*> kNames[] = {
      {"point", "Nearest"}, {"linear", "Linear"}, {"cubic", "Cubic"},
      {"bsinc12", "11th order Sinc"}, {"bsinc24", "23rd order Sinc"}};
  for (const auto& [ours, openal] : kNames)
    if (name == ours) return openal;
  throw std::runtime_error("no resampler named " + name);
}

Voice voiceOf(int i, int n) {
  // A lone voice sits in the middle, volume 0.6 and pan 0, which also avoids dividing by zero.
  const float t = n > 1 ? static_cast<float>(i) / static_cast<float>(n - 1) : 0.5f;
  return Voice{0.2f + 0.8f * t, -1.0f + 2.0f * t};
}

std::string formatOutcome(const MixOutcome& o) {
  char line[160];
  std::snprintf(line, sizeof line, "%.6f %.6f %.6f %d", o.cpuSeconds, o.audioSeconds, o.rms, o.underruns);
  return line;
}

bool parseOutcome(const std::string& line, MixOutcome& o) {
  return std::sscanf(line.c_str(), "%lf %lf %lf %d", &o.cpuSeconds, &o.audioSeconds, &o.rms, &o.underruns) == 4;
}

double msPerStreamSecond(const MixOutcome& o, int streams) {
  // For example, 0.864 s of CPU for 16 streams over 54 s gives 1.0 ms.
  return o.audioSeconds > 0 && streams > 0 ? o.cpuSeconds * 1000.0 / (o.audioSeconds * streams) : 0.0;
}

}  // namespace bench
