// The decoder thread of a device: keeps every stream's buffer queue filled, and notices the
// streams that ended or ran dry. Woken by each rendered block, or every few milliseconds when
// OpenAL's own thread mixes for the system output; blocked while no stream plays.
#include <chrono>

#include "engine/al_extensions.h"
#include "engine/device_core.h"
#include "engine/stream_core.h"

namespace audiere {

void DeviceCore::decoderLoop() {
  const AlExtensions& al = alExtensions();
  al.setThreadContext(context_);
  const bool systemOutput = !output_->rendersItself();
  constexpr int kLingerPolls = kLingerMs / 10;
  int quietPolls = kLingerPolls;
  std::unique_lock lock(mutex_);
  while (!quit_) {
    if (systemOutput && !idle_) {
      quietPolls = anyPlayingLocked() ? 0 : quietPolls + 1;
      if (quietPolls >= kLingerPolls) {
        // Nothing plays: OpenAL's mixing thread pauses too until a stream starts.
        idle_ = true;
        output_->setIdle(mixer_->device(), true);
      }
    }
    if (idle_) quietPolls = 0;
    if (idle_)
      decoderWake_.wait(lock, [this] { return quit_ || serviceRequested_ || !idle_; });
    else
      decoderWake_.wait_for(lock, std::chrono::milliseconds(10), [this] { return quit_ || serviceRequested_; });
    if (quit_) break;
    serviceRequested_ = false;
    lock.unlock();
    serviceStreams();
    lock.lock();
  }
  lock.unlock();
  al.setThreadContext(nullptr);
}

void DeviceCore::serviceStreams() {
  std::vector<std::shared_ptr<StreamCore>> streams;
  {
    std::lock_guard lock(mutex_);
    if (dead_) return;
    streams = streams_;
  }
  PendingStops stops;
  {
    std::lock_guard lock(mutex_);
    endStreamsIfLostLocked(stops);
  }
  for (const auto& stream : streams) {
    std::unique_lock decode(stream->decodeMutex);
    std::unique_lock lock(mutex_);
    if (dead_ || quit_) break;
    stream->fill(lock, true, stops, nullptr);
  }
  {
    std::lock_guard lock(mutex_);
    std::erase_if(streams_, [](const auto& stream) { return stream->detached(); });
  }
  postStops(stops);
}

}  // namespace audiere
