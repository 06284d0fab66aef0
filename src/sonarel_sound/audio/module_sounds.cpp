#include "audio/module_sounds.h"

#include <cstdlib>
#include <string>

namespace sonarel_sound {
namespace {

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Destroyed when the module unloads, which gives everything back before its code goes.
ArraySounds sounds{DeviceChoice{
    [] { return environment("AUDIERE_DEVICE") + '\n' + environment("AUDIERE_PARAMETERS"); },
    [] { return audiere::AudioDevicePtr(audiere::OpenDevice()); }}};

}  // namespace

ArraySounds& moduleSounds() { return sounds; }

void shutdownSounds() { sounds.shutDown(); }

}  // namespace sonarel_sound
