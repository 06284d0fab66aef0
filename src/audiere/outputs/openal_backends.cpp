#include "outputs/openal_backends.h"

#include <AL/alc.h>
#include <AL/alext.h>
#include <stdlib.h>

#include <atomic>
#include <optional>
#include <string>

namespace audiere {
namespace {

constinit std::atomic<bool> systemBackends{true};

// OpenAL Soft starts its backends at the first call that opens a device, and at no other.
void startOpenAl() {
  auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  if (!open) return;
  if (ALCdevice* device = open(nullptr)) alcCloseDevice(device);
}

}  // namespace

void chooseOpenAlBackends(bool systemOutput) {
  systemBackends.store(systemOutput);
  if (systemOutput) return;
  const char* user = getenv("ALSOFT_DRIVERS");
  const std::optional<std::string> saved = user ? std::optional<std::string>(user) : std::nullopt;
  setenv("ALSOFT_DRIVERS", "null", 1);
  startOpenAl();
  if (saved)
    setenv("ALSOFT_DRIVERS", saved->c_str(), 1);
  else
    unsetenv("ALSOFT_DRIVERS");
}

bool openAlSystemBackendsLoaded() { return systemBackends.load(); }

}  // namespace audiere
