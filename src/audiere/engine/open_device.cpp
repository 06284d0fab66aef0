// OpenDevice: names, the AUDIERE_DEVICE and AUDIERE_PARAMETERS settings, the outputs shared by
// the process and the fallback to the default output.
#include <cctype>
#include <cstdlib>
#include <string>

#include "audiere.h"
#include "engine/audio_device.h"
#include "engine/device_core.h"
#include "engine/device_table.h"
#include "engine/library_teardown.h"
#include "engine/notices.h"
#include "engine/output_table.h"
#include "engine/parameter_keys.h"
#include "engine/parameter_list.h"

namespace audiere {
namespace {

constexpr const char* kSettingForms = "null, openal, openal:NAME, wav:PATH";

// A handle on the output name and parameters resolve to; failure says why there is none.
AudioDevice* openNamed(const std::string& name, const ParameterList& parameters, std::string* failure = nullptr) {
  const DeviceEntry* entry = findDevice(name);
  if (!entry) return nullptr;
  std::unique_ptr<OutputBackend> output = entry->make(parameters);
  if (!output) return nullptr;
  const bool manual = parameters.get("clock") == "manual";
  const std::string key = output->sharingKey();
  const auto open = [&] { return DeviceCore::open(std::move(output), manual, failure); };
  std::shared_ptr<DeviceCore> core = key.empty() ? open() : sharedOutput(key, open);
  if (!core) return nullptr;
  const ALint resampler = core->resampler(parameters.get("resampler"));
  return DeviceObject::create(std::move(core), entry->name, resampler);
}

// The process's AUDIERE_PARAMETERS under the caller's own parameters (those win).
ParameterList withSettings(const char* parameters) {
  std::string complaint;
  ParameterList list = checkedParameters(std::getenv("AUDIERE_PARAMETERS"), complaint);
  if (!complaint.empty()) noticeOnce(Notice::ParameterSetting, complaint);
  const ParameterList own(parameters);
  for (const auto& [key, value] : own.entries()) list.set(key, value);
  return list;
}

// The system output, else "null" with a word that sound is discarded and what would give sound.
AudioDevice* openDefault(const ParameterList& parameters) {
  if (AudioDevice* system = openNamed("openal", parameters)) return system;
  noticeOnce(Notice::SoundDiscarded,
             "no sound output device could be opened, so sound is discarded; for sound, start a sound server "
             "(PulseAudio or PipeWire) or record it with AUDIERE_DEVICE=wav:PATH");
  return openNamed("null", parameters);
}

// AUDIERE_DEVICE: "null", "openal", "openal:NAME", "wav:PATH" (the part after the colon is the
// device's main parameter), or "fail". What cannot be honoured is said once and the default opens.
AudioDevice* openFromSetting(const std::string& setting, const ParameterList& parameters) {
  const auto colon = setting.find(':');
  std::string name = setting.substr(0, colon);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::string argument = colon == std::string::npos ? "" : setting.substr(colon + 1);
  std::string problem;
  if (name == "fail" && colon == std::string::npos) return nullptr;
  if (name == "null" && colon == std::string::npos) return openNamed(name, parameters);
  if (name == "openal" && colon == std::string::npos) return openDefault(parameters);
  if ((name == "openal" || name == "wav") && !argument.empty()) {
    ParameterList named = parameters;
    named.set(name == "wav" ? "file" : "device", argument);
    if (AudioDevice* device = openNamed(name, named, &problem)) return device;
    if (problem.empty()) problem = "cannot be opened";
  } else if (name == "wav" || name == "openal") {
    problem = "\"" + name + ":\" needs a " + (name == "wav" ? "path" : "device name");
  } else {
    problem = "unknown device";
  }
  AudioDevice* system = openNamed("openal", parameters);
  noticeOnce(Notice::DeviceSetting, "AUDIERE_DEVICE=" + setting + ": " + problem + " (accepted: " + kSettingForms +
                                        "); " + (system ? "playing on the system output instead"
                                                        : "no system output either, sound is discarded"));
  return system ? system : openNamed("null", parameters);
}

}  // namespace

AudioDevice* OpenDevice(const char* name, const char* parameters) {
  if (libraryTornDown()) return nullptr;
  const ParameterList list = withSettings(parameters);
  const std::string wanted = name ? name : "";
  if (!wanted.empty() && wanted != "autodetect") return openNamed(wanted, list);

  const char* setting = std::getenv("AUDIERE_DEVICE");
  if (setting && *setting && std::string(setting) != "autodetect") return openFromSetting(setting, list);
  return openDefault(list);
}

}  // namespace audiere
