#include "audio/array_sounds.h"

#include <algorithm>
#include <mutex>

namespace sonarel_sound {

// The streams held, shared with the callback, which runs on the library's event thread.
struct ArraySounds::State {
  std::mutex mutex;
  std::vector<audiere::OutputStreamPtr> streams;

  // Takes stream out of the list; the caller releases it outside the lock.
  audiere::OutputStreamPtr take(audiere::OutputStream* stream) {
    std::lock_guard lock(mutex);
    const auto it = std::find_if(streams.begin(), streams.end(), [&](const auto& s) { return s.get() == stream; });
    if (it == streams.end()) return nullptr;
    audiere::OutputStreamPtr taken = std::move(*it);
    streams.erase(it);
    return taken;
  }
};

// Lets a sound go at its natural end, which frees its source and buffers.
class ArraySounds::EndCallback final : public audiere::RefImplementation<audiere::StopCallback> {
 public:
  explicit EndCallback(std::shared_ptr<State> state) : state_(std::move(state)) {}
  void streamStopped(audiere::StopEvent* event) override {
    if (event->getReason() != audiere::StopEvent::STREAM_ENDED) return;
    audiere::OutputStreamPtr ended = state_->take(event->getOutputStream());
  }

 private:
  const std::shared_ptr<State> state_;
};

ArraySounds::ArraySounds(DeviceChoice choice)
    : choice_(std::move(choice)), state_(std::make_shared<State>()), callback_(new EndCallback(state_)) {}

ArraySounds::~ArraySounds() { shutDown(); }

audiere::AudioDevicePtr ArraySounds::device() {
  const std::string key = choice_.key();
  if (device_ && key == deviceKey_) return device_;
  audiere::AudioDevicePtr opened = choice_.open();
  if (!opened) return nullptr;
  opened->registerCallback(callback_.get());
  handles_.push_back(opened);
  device_ = opened;
  deviceKey_ = key;
  return device_;
}

PlayOutcome ArraySounds::play(const float* samples, int frames, int channels, int rate, const SoundSettings& settings,
                              audiere::OutputStreamPtr* started) {
  return start([&] { return audiere::CreateMemorySampleSource(samples, frames, channels, rate, audiere::SF_FLOAT); },
               settings, started);
}

PlayOutcome ArraySounds::play(void (*fill)(void* out, void* context), void* context, int frames, int channels, int rate,
                              const SoundSettings& settings, audiere::OutputStreamPtr* started) {
  return start(
      [&] { return audiere::CreateMemorySampleSource(frames, channels, rate, audiere::SF_FLOAT, fill, context); },
      settings, started);
}

PlayOutcome ArraySounds::start(const std::function<audiere::SampleSource*()>& makeSource, const SoundSettings& settings,
                               audiere::OutputStreamPtr* started) {
  if (held() >= kMaxSounds) return PlayOutcome::AtLimit;
  audiere::AudioDevicePtr output = device();
  if (!output) return PlayOutcome::NoOutput;
  audiere::SampleSourcePtr source = makeSource();
  if (!source) return PlayOutcome::NoSource;
  // Streamed from the copy the source holds: no second copy into memory.
  audiere::OutputStreamPtr stream = audiere::OpenSound(output, source, true);
  if (!stream) return PlayOutcome::NoSource;
  stream->setRepeat(settings.loop);
  stream->setVolume(settings.volume);
  stream->setPan(settings.pan);
  {
    // Held before it plays, so that its end, however soon, finds it.
    std::lock_guard lock(state_->mutex);
    state_->streams.push_back(stream);
  }
  stream->play();
  if (started) *started = stream;
  return PlayOutcome::Playing;
}

void ArraySounds::stop(const audiere::OutputStreamPtr& stream) {
  audiere::OutputStreamPtr taken = state_->take(stream.get());
}

void ArraySounds::stopAll() {
  std::vector<audiere::OutputStreamPtr> taken;
  {
    std::lock_guard lock(state_->mutex);
    taken.swap(state_->streams);
  }
}

bool ArraySounds::anyPlaying() {
  std::lock_guard lock(state_->mutex);
  return std::any_of(state_->streams.begin(), state_->streams.end(), [](const auto& s) { return s->isPlaying(); });
}

int ArraySounds::held() {
  std::lock_guard lock(state_->mutex);
  return static_cast<int>(state_->streams.size());
}

void ArraySounds::shutDown() {
  stopAll();
  for (const audiere::AudioDevicePtr& handle : handles_) handle->unregisterCallback(callback_.get());
  device_ = nullptr;
  deviceKey_.clear();
  // Releasing a handle delivers its pending events and stops its event thread.
  handles_.clear();
}

}  // namespace sonarel_sound
