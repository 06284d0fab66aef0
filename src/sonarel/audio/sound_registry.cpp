#include "sound_registry.h"

#include <utility>

namespace sonarel {

// Defined in this order and in this one file: the registry is built before the device holder,
// so at unload the device reference goes first and the streams left in the registry after it.
SoundMap SoundRegistry;
audiere::AudioDevicePtr OutputDevice;
float currentVolume = 0.0f;

namespace {

// Find-or-insert: an absent name keeps the empty entry it gets here. The caller works on its
// own reference, so the stream outlives anything the call does to the registry.
audiere::OutputStreamPtr lookUpSound(const char* fileName) {
  return SoundRegistry[std::string(fileName)];
}

}  // namespace

void openAudioDevice() {
  {
    audiere::AudioDevicePtr device(audiere::OpenDevice());
    // A failed open empties the holder too, releasing the device that was open before.
    OutputDevice = device;
  }
  currentVolume = 1.0f;
}

void shutdownAudio() {
  if (!OutputDevice) return;
  stopAllSounds();
  OutputDevice = nullptr;
}

void stopAllSounds() {
  for (const auto& entry : SoundRegistry) {
    audiere::OutputStreamPtr stream = entry.second;
    if (stream) stream->stop();
  }
  SoundRegistry.clear();
}

void reopenAudioDevice() {
  if (OutputDevice) return;
  audiere::AudioDevicePtr device(audiere::OpenDevice());
  OutputDevice = device;
}

bool playSound(const char* fileName, bool streaming, bool repeat) {
  audiere::OutputStreamPtr stream = lookUpSound(fileName);
  if (!stream) {
    // After a shutdown (an object's CLEANUP) a live object's sound needs an output again.
    reopenAudioDevice();
    audiere::OutputStreamPtr opened;
    {
      audiere::SampleSourcePtr source(audiere::OpenSampleSource(fileName, audiere::FF_AUTODETECT));
      // Held at once: the library hands out new objects with no reference taken.
      opened = audiere::OpenSound(OutputDevice, source, streaming);
    }
    if (!opened) return false;
    stream = std::move(opened);
    SoundRegistry[std::string(fileName)] = stream;
  }
  stream->setRepeat(repeat);
  stream->setVolume(currentVolume);
  if (!stream->isPlaying()) stream->play();
  return true;
}

bool isSoundPlaying(const char* fileName) {
  audiere::OutputStreamPtr stream = lookUpSound(fileName);
  return stream ? stream->isPlaying() : false;
}

void pauseSound(const char* fileName) {
  audiere::OutputStreamPtr stream = lookUpSound(fileName);
  if (stream) stream->stop();
}

void resumeSound(const char* fileName) {
  audiere::OutputStreamPtr stream = lookUpSound(fileName);
  if (stream) stream->play();
}

void rewindSound(const char* fileName) {
  audiere::OutputStreamPtr stream = lookUpSound(fileName);
  if (stream) stream->reset();
}

void stopSound(const char* fileName) {
  audiere::OutputStreamPtr stream = lookUpSound(fileName);
  if (!stream) return;
  stream->stop();
  SoundRegistry.erase(std::string(fileName));
}

void setSoundVolume(const char* fileName, float volume) {
  currentVolume = volume;
  audiere::OutputStreamPtr stream = lookUpSound(fileName);
  if (stream) stream->setVolume(currentVolume);
}

void setSoundPan(const char* fileName, float pan) {
  audiere::OutputStreamPtr stream = lookUpSound(fileName);
  if (stream) stream->setPan(pan);
}

void setSoundPitchShift(const char* fileName, float pitchShift) {
  audiere::OutputStreamPtr stream = lookUpSound(fileName);
  if (stream) stream->setPitchShift(pitchShift);
}

}  // namespace sonarel
