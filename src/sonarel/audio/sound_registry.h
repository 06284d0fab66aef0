// The module's process-wide audio state: one output device, one registry of open streams keyed
// by file name, one volume. Every SONAREL method reaches its sound through these operations by
// the file name stored in its object; objects with equal names share one stream.
#pragma once

#include <map>
#include <string>

#include "audiere.h"

namespace sonarel {

// Keyed by the file name exactly as given: no case folding, no path normalisation. Lookups
// insert an empty entry for an absent name, and empty entries count as absent.
using SoundMap = std::map<std::string, audiere::OutputStreamPtr>;

extern SoundMap SoundRegistry;
extern audiere::AudioDevicePtr OutputDevice;
// The volume applied by every playSound: 0.0 at load, 1.0 after openAudioDevice, otherwise the
// last setSoundVolume value. One volume for the whole process.
extern float currentVolume;

// Replaces OutputDevice with a new default device (empty when none opens); volume back to 1.0.
void openAudioDevice();
// When no device is open (after shutdownAudio): opens a default one, keeping currentVolume and
// registering no stop callback.
void reopenAudioDevice();
// With a device open: stops every sound, empties the registry, releases the device.
void shutdownAudio();
// Stops every registered stream, then removes every entry.
void stopAllSounds();

// Opens and registers the file as a sound when the name has none (opening a device first when
// none is open); then repeat, currentVolume, and play unless playing. True when the name has a
// stream afterwards.
bool playSound(const char* fileName, bool streaming, bool repeat);
bool isSoundPlaying(const char* fileName);
void pauseSound(const char* fileName);
void resumeSound(const char* fileName);
void rewindSound(const char* fileName);
// Stops the sound and removes its entry.
void stopSound(const char* fileName);
// Volume: 0 silent .. 1 full; becomes currentVolume first, whether or not the name has a sound.
void setSoundVolume(const char* fileName, float volume);
// Pan: -1 left, 0 centre, 1 right.
void setSoundPan(const char* fileName, float pan);
// Pitch shift: playback rate factor, 0.5 .. 2.0.
void setSoundPitchShift(const char* fileName, float pitchShift);

}  // namespace sonarel
