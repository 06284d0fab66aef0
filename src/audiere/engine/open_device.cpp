// OpenDevice: names, the AUDIERE_DEVICE setting and the fallback to "null".
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "engine/audio_device.h"
#include "audiere.h"
#include "engine/device_core.h"
#include "engine/device_table.h"
#include "engine/library_teardown.h"
#include "engine/parameter_list.h"
#include "engine/shared_mixes.h"

namespace audiere {
namespace {

// Serialises the look-up and registration of shared mixes.
constinit std::mutex openMutex;
std::atomic<bool> toldDiscarded{false};

AudioDevice* openNamed(const std::string& name, const ParameterList& parameters) {
  const DeviceEntry* entry = findDevice(name);
  if (!entry) return nullptr;
  std::unique_ptr<OutputBackend> output = entry->make(parameters);
  if (!output) return nullptr;
  const bool manual = parameters.get("clock") == "manual";
  const std::string key = output->sharingKey();
  std::lock_guard lock(openMutex);
  std::shared_ptr<DeviceCore> core = key.empty() ? nullptr : findSharedMix(key);
  if (!core) {
    core = DeviceCore::open(std::move(output), manual);
    if (!core) return nullptr;
    if (!key.empty()) registerSharedMix(key, core);
  }
  const ALint resampler = core->resampler(parameters.get("resampler"));
  return DeviceObject::create(std::move(core), entry->name, resampler);
}

// "wav:PATH" and "openal:NAME" carry the device's main parameter after the colon.
AudioDevice* openFromSetting(const std::string& setting, ParameterList parameters) {
  const auto colon = setting.find(':');
  const std::string name = setting.substr(0, colon);
  if (colon != std::string::npos) {
    const std::string argument = setting.substr(colon + 1);
    if (name == "wav") parameters.set("file", argument);
    if (name == "openal") parameters.set("device", argument);
  }
  return openNamed(name, parameters);
}

}  // namespace

AudioDevice* OpenDevice(const char* name, const char* parameters) {
  if (libraryTornDown()) return nullptr;
  const ParameterList list(parameters);
  const std::string wanted = name ? name : "";
  if (!wanted.empty() && wanted != "autodetect") return openNamed(wanted, list);

  const char* setting = std::getenv("AUDIERE_DEVICE");
  if (setting && *setting && std::string(setting) != "autodetect") return openFromSetting(setting, list);

  if (AudioDevice* system = openNamed("openal", list)) return system;
  if (!toldDiscarded.exchange(true))
    std::fputs("audiere: no sound output device could be opened; sound is discarded\n", stderr);
  return openNamed("null", list);
}

}  // namespace audiere
