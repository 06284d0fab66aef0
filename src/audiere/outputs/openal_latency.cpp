#include "outputs/openal_latency.h"

#include <AL/alc.h>
#include <AL/alext.h>
#include <stdlib.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <string>

namespace audiere {
namespace {

constexpr int kDefaultMs = 12;  // 3 periods of 176 frames: 64 streams play here without an underrun
constexpr int kMinMs = 5;    // OpenAL Soft takes periods of 64 frames and more
constexpr int kMaxMs = 500;  // and of 8192 frames at most
// Two periods leave the pulse backend one period of slack and underrun under load; three do not.
constexpr int kPeriods = 3;
constexpr double kRate = 44100.0;  // OpenAL Soft's default rate; the pulse backend scales to the sink's

// A file only this process can write, in the temporary folder; empty when none can be made.
std::string writeConfiguration(const OpenAlPeriod& period) {
  std::error_code error;
  std::string path = (std::filesystem::temp_directory_path(error) / "audiere-alsoft-XXXXXX").string();
  if (error) path = "/tmp/audiere-alsoft-XXXXXX";
  const int fd = mkstemp(path.data());
  if (fd < 0) return {};
  const std::string text = "[general]\nperiod_size = " + std::to_string(period.frames) +
                           "\nperiods = " + std::to_string(period.periods) + "\n";
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  if (!written) {
    unlink(path.c_str());
    return {};
  }
  return path;
}

// OpenAL Soft reads its configuration when a first device opens, and at no other call.
void makeOpenAlReadItsConfiguration() {
  auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  if (!open) return;
  if (ALCdevice* device = open(nullptr)) alcCloseDevice(device);
}

// Milliseconds of a valid numeric setting, else 0.
int millisecondsOf(const std::string& setting) {
  int parsed = 0;
  const char* end = setting.data() + setting.size();
  const auto [rest, error] = std::from_chars(setting.data(), end, parsed);
  if (setting.empty() || error != std::errc() || rest != end || parsed < kMinMs || parsed > kMaxMs) return 0;
  return parsed;
}

}  // namespace

bool isOpenAlLatency(const std::string& value) { return value == "system" || millisecondsOf(value) > 0; }

std::optional<OpenAlPeriod> openAlPeriodFor(const std::string& setting) {
  if (setting == "system") return std::nullopt;
  const int ms = millisecondsOf(setting) > 0 ? millisecondsOf(setting) : kDefaultMs;
  const int frames = static_cast<int>(std::lround(ms * kRate / 1000.0 / kPeriods));
  return OpenAlPeriod{frames, kPeriods};
}

void applyOpenAlLatency(const std::string& setting) {
  const std::optional<OpenAlPeriod> period = openAlPeriodFor(setting);
  if (!period || getenv("ALSOFT_CONF")) return;
  const std::string path = writeConfiguration(*period);
  if (path.empty()) return;
  setenv("ALSOFT_CONF", path.c_str(), 1);
  makeOpenAlReadItsConfiguration();
  unsetenv("ALSOFT_CONF");
  unlink(path.c_str());
}

}  // namespace audiere
