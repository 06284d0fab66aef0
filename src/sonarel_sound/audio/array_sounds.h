// The sounds played from arrays: each a stream of a memory sample source on the process's
// output, held until it ends (its stop event lets it go, with its OpenAL source and buffers)
// or is stopped. At most kMaxSounds play at once.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audiere.h"

namespace sonarel_sound {

struct SoundSettings {
  float volume = 1.0f;  // 0 is silent, 1 is full
  float pan = 0.0f;     // -1 is left, 0 is centre, 1 is right
  bool loop = false;
};

enum class PlayOutcome {
  Playing,
  AtLimit,       // kMaxSounds array sounds play already
  NoSource,      // the output has no source left (file sounds take them too)
  NoOutput,      // no device could be opened
};

// Where sounds go: key() names the device setting in force (a new key opens a new device
// handle), open() opens a handle for it.
struct DeviceChoice {
  std::function<std::string()> key;
  std::function<audiere::AudioDevicePtr()> open;
};

class ArraySounds {
 public:
  static constexpr int kMaxSounds = 256;

  explicit ArraySounds(DeviceChoice choice);
  ~ArraySounds();
  ArraySounds(const ArraySounds&) = delete;
  ArraySounds& operator=(const ArraySounds&) = delete;

  // Starts frames (interleaved floats, 1 or 2 channels, rate Hz); the library keeps a copy.
  // started, when given, receives the stream (to wait for it).
  PlayOutcome play(const float* samples, int frames, int channels, int rate, const SoundSettings& settings,
                   audiere::OutputStreamPtr* started = nullptr);
  // The same, the frames written by fill(out, context) straight into the library's copy (the
  // one copy of the data); fill must not throw.
  PlayOutcome play(void (*fill)(void* out, void* context), void* context, int frames, int channels, int rate,
                   const SoundSettings& settings, audiere::OutputStreamPtr* started = nullptr);
  // Stops one sound silently and lets it go.
  void stop(const audiere::OutputStreamPtr& stream);
  void stopAll();
  bool anyPlaying();
  // Sounds held: playing, or ended and not yet let go by their stop event.
  int held();
  // Stops everything and gives back the device handles (exit handler, unload).
  void shutDown();

 private:
  struct State;
  class EndCallback;
  // The handle of the device setting in force, opened (with the end callback) on first use.
  audiere::AudioDevicePtr device();
  // Plays the source makeSource makes on that device.
  PlayOutcome start(const std::function<audiere::SampleSource*()>& makeSource, const SoundSettings& settings,
                    audiere::OutputStreamPtr* started);

  DeviceChoice choice_;
  std::shared_ptr<State> state_;
  audiere::RefPtr<EndCallback> callback_;
  std::string deviceKey_;
  audiere::AudioDevicePtr device_;
  // Every handle opened, kept until shutDown so that no callback outlives the module's code.
  std::vector<audiere::AudioDevicePtr> handles_;
};

}  // namespace sonarel_sound
