/*
 * Runs the public stream calls on the shared StreamCore. Playback state is read and changed in a
 * callback passed to the device's withStream, which supplies the held lock and a list for stop
 * events. Calls that depend on progress poll the stream first, so an end that has already happened
 * is accounted for before they act. The stream keeps a raw pointer back to its public object,
 * guarded by ownerMutex, from which another thread can take a reference while the object lives.
 */
#include "engine/output_stream.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/device_core.h"
#include "engine/stop_event.h"
#include "engine/stream_core.h"

namespace audiere {
namespace {

// Non-finite values are ignored (false); the rest is clamped into [low, high].
bool clampFinite(float& value, float low, float high) {
  // NaN has to be caught before the clamp, which would return it unchanged because it compares
  // false with both bounds. Infinities are refused too, not turned into a limit.
  if (!std::isfinite(value)) return false;
  value = std::clamp(value, low, high);
  return true;
}

// Clamps in 64 bits before narrowing: 3000000000 frames give 2147483647, not a wrapped negative
// number.
int toInt(std::int64_t frames) { return static_cast<int>(std::clamp<std::int64_t>(frames, 0, INT_MAX)); }

}  // namespace

// The count starts at 0, so whoever creates the object must take the first reference; until then
// tryRef fails and acquireStreamOwner returns null.
StreamObject::StreamObject(std::shared_ptr<DeviceCore> core, std::shared_ptr<StreamCore> stream)
    : core_(std::move(core)), stream_(std::move(stream)) {
  std::lock_guard lock(stream_->ownerMutex);
  stream_->owner = this;
}

StreamObject::~StreamObject() { core_->removeStream(stream_); }

void StreamObject::ref() { count_.fetch_add(1, std::memory_order_relaxed); }

void StreamObject::unref() {
  // fetch_sub returns the count before the decrement, so 1 marks the last reference.
  if (count_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  {
    std::lock_guard lock(stream_->ownerMutex);
    // Cleared under the mutex before the delete: a thread inside acquireStreamOwner finishes with
    // a live object, and a later one finds null.
    stream_->owner = nullptr;
  }
  delete this;
}

bool StreamObject::tryRef() {
  int count = count_.load(std::memory_order_relaxed);
  // A plain increment could lift 0 back to 1 while the object is being deleted. A failed exchange
  // reloads count, so the test for 0 is repeated before each new try.
  while (count > 0)
    if (count_.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel)) return true;
  return false;
}

bool queuesPcm16(OutputStream* stream) {
  // The cast is unchecked: stream must be null or a StreamObject.
  return stream && static_cast<StreamObject*>(stream)->core().queuesPcm16();
}

OutputStream* acquireStreamOwner(StreamCore& stream) {
  std::lock_guard lock(stream.ownerMutex);
  if (stream.owner && stream.owner->tryRef()) return stream.owner;
  return nullptr;
}

void StreamObject::play() {
  core_->withStream(*stream_, true, [this](std::unique_lock<std::mutex>& lock, PendingStops& stops) {
    stream_->poll(stops, this);
    // Playing again is no restart: a stream that already plays keeps its position.
    if (stream_->playing()) return;
    // The queue is filled before the start so that there is something to play.
    stream_->fill(lock, true, stops, this);
    stream_->startPlaying(stops, this);
    // A repeating stream whose end is queued already (one shorter than a mixing block) wraps
    // now, before its queue runs dry.
    if (stream_->repeat()) stream_->fill(lock, true, stops, this);
  });
}

void StreamObject::stop() {
  core_->withStream(*stream_, false, [this](std::unique_lock<std::mutex>&, PendingStops& stops) {
    stream_->poll(stops, this);
    if (!stream_->playing()) return;
    stream_->pause();
    // Reached only if the stream still played after the poll, so stopping an idle or just ended
    // stream posts no STOP_CALLED.
    stops.push_back({new StopEventImpl(this, StopEvent::STOP_CALLED), stream_, StopEvent::STOP_CALLED});
  });
}

bool StreamObject::isPlaying() {
  bool playing = false;
  core_->withStream(*stream_, false, [&](std::unique_lock<std::mutex>&, PendingStops& stops) {
    stream_->poll(stops, this);
    playing = stream_->playing();
  });
  return playing;
}

void StreamObject::reset() {
  core_->withStream(*stream_, true, [this](std::unique_lock<std::mutex>& lock, PendingStops& stops) {
    stream_->poll(stops, this);
    // Rewinding comes before the fill, so the queue is filled from frame 0.
    stream_->rewind(0);
    stream_->fill(lock, true, stops, this);
  });
}

void StreamObject::setRepeat(bool repeat) {
  core_->withStream(*stream_, false,
                    [&](std::unique_lock<std::mutex>&, PendingStops&) { stream_->setRepeat(repeat); });
}

bool StreamObject::getRepeat() {
  bool repeat = false;
  core_->withStream(*stream_, false,
                    [&](std::unique_lock<std::mutex>&, PendingStops&) { repeat = stream_->repeat(); });
  return repeat;
}

void StreamObject::setVolume(float volume) {
  if (!clampFinite(volume, 0.0f, 1.0f)) return;
  core_->withStream(*stream_, false,
                    [&](std::unique_lock<std::mutex>&, PendingStops&) { stream_->setVolume(volume); });
}

float StreamObject::getVolume() {
  float volume = 0.0f;
  core_->withStream(*stream_, false,
                    [&](std::unique_lock<std::mutex>&, PendingStops&) { volume = stream_->volume(); });
  return volume;
}

void StreamObject::setPan(float pan) {
  if (!clampFinite(pan, -1.0f, 1.0f)) return;
  core_->withStream(*stream_, false, [&](std::unique_lock<std::mutex>&, PendingStops&) { stream_->setPan(pan); });
}

float StreamObject::getPan() {
  float pan = 0.0f;
  core_->withStream(*stream_, false, [&](std::unique_lock<std::mutex>&, PendingStops&) { pan = stream_->pan(); });
  return pan;
}

void StreamObject::setPitchShift(float shift) {
  if (!clampFinite(shift, 0.5f, 2.0f)) return;
  core_->withStream(*stream_, false,
                    [&](std::unique_lock<std::mutex>&, PendingStops&) { stream_->setPitch(shift); });
}

float StreamObject::getPitchShift() {
  float pitch = 1.0f;
  core_->withStream(*stream_, false,
                    [&](std::unique_lock<std::mutex>&, PendingStops&) { pitch = stream_->pitch(); });
  return pitch;
}

bool StreamObject::isSeekable() { return stream_->seekable(); }

int StreamObject::getLength() { return toInt(stream_->length()); }

void StreamObject::setPosition(int position) {
  if (!stream_->seekable()) return;
  std::int64_t frame = std::max(0, position);
  // A length of 0 sets no upper limit. With 3000 frames, position 5000 becomes 3000 and -5 becomes
  // 0.
  if (stream_->length() > 0) frame = std::min(frame, stream_->length());
  core_->withStream(*stream_, true, [&](std::unique_lock<std::mutex>& lock, PendingStops& stops) {
    stream_->poll(stops, this);
    stream_->rewind(frame);
    stream_->fill(lock, true, stops, this);
  });
}

int StreamObject::getPosition() {
  std::int64_t position = 0;
  core_->withStream(*stream_, false, [&](std::unique_lock<std::mutex>&, PendingStops& stops) {
    stream_->poll(stops, this);
    position = stream_->position();
  });
  return toInt(position);
}

}  // namespace audiere
