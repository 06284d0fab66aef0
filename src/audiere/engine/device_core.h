// The internals of a device: its mixer, its output, its clock and decoder threads and its
// streams. Streams keep it alive after the public device object is released; it is never
// released on one of its own threads (they hold no reference to a stream or to it).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audiere.h"
#include "audiere_render.h"
#include "engine/library_teardown.h"
#include "engine/mixer.h"
#include "engine/output_backend.h"
#include "engine/pending_stop.h"

namespace audiere {

class EventDispatcher;
class StreamCore;

class DeviceCore : public TeardownHook, public std::enable_shared_from_this<DeviceCore> {
 public:
  // Frames per block the real-time clock renders (11.6 ms at 44.1 kHz): a sound that starts
  // waits for the next block, so the block bounds the start latency.
  static constexpr int kBlockFrames = 512;
  // Frames per mixer call of a manual render, which has no latency to keep low and mixes
  // larger blocks more cheaply.
  static constexpr int kManualBlockFrames = 1024;
  // Time rendered after the last stream stopped before the threads block: the tail of a
  // sound is heard (and written) whole, and a sound played right after another finds the
  // output running.
  static constexpr int kLingerMs = 1000;

  // Opens the output's OpenAL device and starts the threads: a clock thread for a loopback
  // output unless manualClock, a decoder thread unless manualClock. Null on failure, with the
  // output's reason in failure when it gives one.
  static std::shared_ptr<DeviceCore> open(std::unique_ptr<OutputBackend> output, bool manualClock,
                                          std::string* failure = nullptr);
  ~DeviceCore();
  DeviceCore(const DeviceCore&) = delete;
  DeviceCore& operator=(const DeviceCore&) = delete;

  // A new stream of source, prefilled, paused at frame 0, reporting to events. Null when the
  // source has no audio or the mixer has no source left.
  // resampler: from resampler().
  std::shared_ptr<StreamCore> addStream(const SampleSourcePtr& source, std::shared_ptr<EventDispatcher> events,
                                        ALint resampler);
  // Index of the OpenAL resampler of the device parameter "resampler" (see resampler_names.h).
  ALint resampler(const std::string& key);
  // Stops the stream silently (fading it out) and frees its OpenAL objects.
  void removeStream(const std::shared_ptr<StreamCore>& stream);

  // Runs op with this device's context current and its lock held (and the stream's
  // decodeMutex before it when decoding); the stop events op collects are posted afterwards.
  using StreamOp = std::function<void(std::unique_lock<std::mutex>& core, PendingStops& stops)>;
  void withStream(StreamCore& stream, bool decoding, const StreamOp& op);

  // Renders frames with a manual clock (see RenderFrames); 0 with a real-time clock.
  int renderManual(float* out, int frames);
  // True once the system output is gone (its server quit, the card was unplugged), as OpenAL
  // tells through ALC_EXT_disconnect; such an output is replaced at the next open.
  bool outputLost();
  long underruns() const { return underruns_.load(std::memory_order_relaxed); }
  int rate() const { return rate_; }
  // OpenAL sources and buffers the streams hold now.
  SourceUsage sourceUsage();

  void teardown() override;

 private:
  DeviceCore(std::unique_ptr<OutputBackend> output, std::unique_ptr<Mixer> mixer, bool manualClock);
  void clockLoop();
  void decoderLoop();
  // Refills every stream's queue and notices ends and underruns.
  void serviceStreams();
  void shutDown();
  // Core lock held. While no stream plays the threads block (and the system output is paused);
  // a stream that starts playing wakes them.
  bool anyPlayingLocked() const;
  void wakeIfIdleLocked();
  // Gives the fade-outs under way the block they need when the device mixes in real time.
  void settleFades();
  // Core lock held: notices a lost output and ends every playing stream on it.
  void endStreamsIfLostLocked(PendingStops& stops);

  std::unique_ptr<OutputBackend> output_;
  std::unique_ptr<Mixer> mixer_;
  ALCcontext* const context_;
  const int rate_;
  const bool manualClock_;
  // Frame 0 of a real-time output's timeline: the open, not the clock thread's first run.
  const std::chrono::steady_clock::time_point openedAt_ = std::chrono::steady_clock::now();
  std::atomic<long> underruns_{0};

  std::mutex renderMutex_;  // one manual render at a time; teardown waits for it
  std::mutex mutex_;        // the core lock: OpenAL calls, the stream list, stream state
  std::condition_variable decoderWake_;
  std::condition_variable clockWake_;
  bool quit_ = false;
  bool dead_ = false;
  bool serviceRequested_ = false;
  bool idle_ = false;  // the clock (or the system output's mixing) waits for a stream to play
  bool lost_ = false;  // the system output is disconnected
  std::vector<std::shared_ptr<StreamCore>> streams_;
  std::mutex joinMutex_;
  std::thread clock_;
  std::thread decoder_;
};

}  // namespace audiere
