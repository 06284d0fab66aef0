/*
 * Opens an output's device, builds the mixer and the threads on it, and carries stream operations
 * through to OpenAL until shutdown. Where several locks are needed they are taken in the order
 * renderMutex_, the stream's decodeMutex, mutex_. Stop events are collected under the locks and
 * posted once mutex_ is free again. dead_ marks the point after which mixer_ and output_ no longer
 * exist.
 */
#include "engine/device_core.h"

#include <AL/alext.h>

#include <algorithm>
#include <chrono>

#include "engine/al_context_scope.h"
#include "engine/resampler_names.h"
#include "engine/stream_core.h"

namespace audiere {

std::shared_ptr<DeviceCore> DeviceCore::open(std::unique_ptr<OutputBackend> output, bool manualClock,
                                             std::string* failure) {
  if (!output || libraryTornDown()) return nullptr;
  ALCdevice* device = output->openDevice();
  if (!device) {
    if (failure) *failure = output->failure();
    return nullptr;
  }
  // The mixer takes over the device: create closes it on failure and the mixer's destructor closes
  // it later, so it is not closed here.
  std::unique_ptr<Mixer> mixer = Mixer::create(device, output->contextAttributes());
  if (!mixer) return nullptr;
  const bool rendersItself = output->rendersItself();
  // A manual clock needs an output the library renders itself; for a system output the request is
  // ignored and the decoder thread runs as usual.
  std::shared_ptr<DeviceCore> core(new DeviceCore(std::move(output), std::move(mixer), manualClock && rendersItself));
  try {
    // The threads get a plain pointer: a shared one would keep the core from ever reaching the
    // destructor that joins them.
    if (!core->manualClock_) {
      if (rendersItself) core->clock_ = std::thread(&DeviceCore::clockLoop, core.get());
      core->decoder_ = std::thread(&DeviceCore::decoderLoop, core.get());
    }
  } catch (const std::system_error&) {
    return nullptr;  // the destructor stops the thread that did start
  }
  registerForTeardown(core);
  return core;
}

DeviceCore::DeviceCore(std::unique_ptr<OutputBackend> output, std::unique_ptr<Mixer> mixer, bool manualClock)
    : output_(std::move(output)),
      mixer_(std::move(mixer)),
      context_(mixer_->context()),
      rate_(mixer_->rate()),
      manualClock_(manualClock) {}

DeviceCore::~DeviceCore() { shutDown(); }

void DeviceCore::teardown() { shutDown(); }

void DeviceCore::settleFades() {
  // At the library's teardown OpenAL is no longer called: nothing would fade.
  if (manualClock_ || libraryTornDown()) return;
  // Together the tries bound the wait at about half a second (250 x 2 ms), plus whatever the
  // sleeps overrun.
  constexpr int kTries = 250;  // 2 ms apart: a block is 12 to 46 ms, a loaded machine is late
  std::unique_lock lock(mutex_);
  for (int i = 0; i < kTries && !quit_ && !dead_; ++i) {
    if (std::none_of(streams_.begin(), streams_.end(), [](const auto& stream) { return stream->fading(); })) return;
    // Unlocked while sleeping, since serviceStreams needs mutex_ to reach the fading streams.
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    lock.lock();
  }
}

// Can run twice, from teardown and then from the destructor: the second pass finds no thread to
// join and returns at dead_. The joins come before mutex_ is taken for good, because the threads
// need it to see quit_ and leave.
void DeviceCore::shutDown() {
  settleFades();
  {
    std::lock_guard lock(mutex_);
    // Set under the lock, so a thread that has just tested its wait condition cannot miss the
    // notification.
    quit_ = true;
    decoderWake_.notify_all();
    clockWake_.notify_all();
  }
  {
    std::lock_guard join(joinMutex_);
    if (clock_.joinable()) clock_.join();
    if (decoder_.joinable()) decoder_.join();
  }
  std::lock_guard render(renderMutex_);
  std::unique_lock lock(mutex_);
  if (dead_) return;
  dead_ = true;
  {
    // Sources are released while their context exists and is current; this scope ends before
    // mixer_.reset() destroys that context.
    AlContextScope scope(context_);
    for (const auto& stream : streams_) stream->releaseSource();
  }
  streams_.clear();
  mixer_.reset();
  output_.reset();
}

std::shared_ptr<StreamCore> DeviceCore::addStream(const SampleSourcePtr& source,
                                                  std::shared_ptr<EventDispatcher> events, ALint resampler) {
  if (!source || libraryTornDown()) return nullptr;
  int channels = 0;
  int rate = 0;
  SampleFormat format = SF_FLOAT;
  source->getFormat(channels, rate, format);
  // 1 to 64 channels at 1000 to 768000 Hz pass; 65 channels or 999 Hz give null, as does a source
  // that leaves channels at its initial 0.
  if (channels <= 0 || channels > 64 || rate < 1000 || rate > 768000) return nullptr;
  if (format != SF_U8 && format != SF_S16 && format != SF_FLOAT) return nullptr;
  source->reset();
  auto stream = std::make_shared<StreamCore>(source, channels, rate, format, rate_, std::move(events), underruns_);

  PendingStops stops;
  {
    AlContextScope scope(context_);
    std::unique_lock decode(stream->decodeMutex);
    std::unique_lock lock(mutex_);
    if (dead_ || !stream->createSource(resampler)) return nullptr;
    streams_.push_back(stream);
    stream->fill(lock, true, stops, nullptr);
  }
  postStops(stops);
  return stream;
}

void DeviceCore::removeStream(const std::shared_ptr<StreamCore>& stream) {
  SampleSourcePtr source;  // released last, outside the locks: it may be the caller's own class
  {
    AlContextScope scope(context_);
    // serviceStreams holds decodeMutex while it fills a stream, so the source is not taken away in
    // the middle of a fill.
    std::unique_lock decode(stream->decodeMutex);
    std::unique_lock lock(mutex_);
    if (stream->retire()) std::erase(streams_, stream);  // else serviceStreams drops it once faded
    source = stream->takeSource();
  }
}

ALint DeviceCore::resampler(const std::string& key) {
  AlContextScope scope(context_);
  std::lock_guard lock(mutex_);
  return dead_ ? -1 : findResampler(key);
}

void DeviceCore::withStream(StreamCore& stream, bool decoding, const StreamOp& op) {
  // Torn down or dead, OpenAL is gone: the call returns at once instead of working on nothing.
  if (libraryTornDown()) return;
  PendingStops stops;
  {
    AlContextScope scope(context_);
    std::unique_lock decode(stream.decodeMutex, std::defer_lock);
    if (decoding) decode.lock();
    std::unique_lock lock(mutex_);
    // Asked again, because a teardown may have begun while this call waited for the locks.
    if (dead_ || libraryTornDown()) return;
    op(lock, stops);
    // Comes after op, so a stream that op started on a lost output ends here, before
    // wakeIfIdleLocked asks whether anything plays.
    endStreamsIfLostLocked(stops);
    wakeIfIdleLocked();
  }
  postStops(stops);
}

bool DeviceCore::anyPlayingLocked() const {
  // A fade under way needs its blocks rendered too, or it would finish at the next start.
  return std::any_of(streams_.begin(), streams_.end(),
                     [](const auto& stream) { return stream->playing() || stream->fading(); });
}

void DeviceCore::endStreamsIfLostLocked(PendingStops& stops) {
  if (output_->rendersItself() || dead_) return;
  if (!lost_) {
    // Starts as true, so a query that writes nothing counts as connected. Once lost_ is set,
    // OpenAL is not asked again.
    ALCint connected = ALC_TRUE;
    alcGetIntegerv(mixer_->device(), ALC_CONNECTED, 1, &connected);
    lost_ = connected == ALC_FALSE;
  }
  if (!lost_) return;
  for (const auto& stream : streams_) stream->endOnLostOutput(stops);
}

bool DeviceCore::outputLost() {
  PendingStops stops;
  bool lost = false;
  {
    AlContextScope scope(context_);
    std::lock_guard lock(mutex_);
    endStreamsIfLostLocked(stops);
    lost = lost_;
  }
  postStops(stops);
  return lost;
}

// Ends the idle state that decoderLoop enters for a system output. Clearing idle_ is what lets its
// wait finish; a notification alone would find the condition unchanged and leave the thread
// blocked.
void DeviceCore::wakeIfIdleLocked() {
  if (!idle_ || !anyPlayingLocked()) return;
  idle_ = false;
  if (!output_->rendersItself()) output_->setIdle(mixer_->device(), false);
  clockWake_.notify_all();
  decoderWake_.notify_all();
}

SourceUsage DeviceCore::sourceUsage() {
  std::lock_guard lock(mutex_);
  SourceUsage usage;
  for (const auto& stream : streams_) {
    if (stream->detached()) continue;
    ++usage.sources;
    usage.buffers += stream->bufferCount();
  }
  return usage;
}

// Does the work of both threads on the caller's: mix a block, pass it to the output, refill the
// queues. 2500 frames go as blocks of 1024, 1024 and 452, the second starting at float 2048 of out
// because frames are stereo. With a null out the blocks go through scratch. A shutdown in between
// cuts the result to the frames done so far.
int DeviceCore::renderManual(float* out, int frames) {
  if (!manualClock_ || frames <= 0) return 0;
  std::lock_guard render(renderMutex_);
  AlContextScope scope(context_);
  std::vector<float> scratch;
  int done = 0;
  while (done < frames) {
    const int count = std::min(kManualBlockFrames, frames - done);
    float* block = out;
    if (block) {
      block += static_cast<std::size_t>(done) * 2;
    } else {
      scratch.resize(static_cast<std::size_t>(count) * 2);
      block = scratch.data();
    }
    {
      // Held for the mixing alone: serviceStreams locks mutex_ itself, and locking it twice on one
      // thread would hang.
      std::lock_guard lock(mutex_);
      if (dead_) break;
      mixer_->render(block, count);
    }
    output_->consume(block, count);
    serviceStreams();
    done += count;
  }
  return done;
}

}  // namespace audiere
