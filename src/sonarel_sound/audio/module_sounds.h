// The module's one set of array sounds, on the device OpenDevice() picks (AUDIERE_DEVICE and
// AUDIERE_PARAMETERS, else the system output): the output SONAREL's file sounds play on too.
#pragma once

#include "audio/array_sounds.h"

namespace sonarel_sound {

ArraySounds& moduleSounds();
// The exit handler: every array sound stopped, the device handles given back.
void shutdownSounds();

}  // namespace sonarel_sound
