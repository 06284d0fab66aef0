// The internals of one output stream: its OpenAL source, the small queue of buffers the decoder
// keeps filled, and the play state. The public OutputStream object and the device's decoder
// thread both work on it.
//
// Locking: decodeMutex guards the sample source and the decoding cursor; the device's lock
// ("core lock") guards everything else, including every OpenAL call. Whoever needs both takes
// decodeMutex first. Fields that the decoder and the caller both read are written with both held.
#pragma once

#include <AL/al.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "audiere.h"
#include "decoders/pcm16_reader.h"
#include "engine/gain_ramp.h"
#include "engine/pending_stop.h"
#include "engine/rate_converter.h"

namespace audiere {

class EventDispatcher;
class StreamObject;

class StreamCore : public std::enable_shared_from_this<StreamCore> {
 public:
  // Buffers per stream and frames per buffer: about 0.37 s ahead at 44.1 kHz, whatever the
  // file's length.
  static constexpr int kBuffers = 4;
  static constexpr int kBufferFrames = 4096;

  // deviceRate: the rate the stream's frames are converted to when the file's differs.
  StreamCore(SampleSourcePtr source, int channels, int rate, SampleFormat format, int deviceRate,
             std::shared_ptr<EventDispatcher> events, std::atomic<long>& deviceUnderruns);
  ~StreamCore();
  StreamCore(const StreamCore&) = delete;
  StreamCore& operator=(const StreamCore&) = delete;

  // Immutable after construction.
  const std::shared_ptr<EventDispatcher>& events() const { return events_; }
  bool seekable() const { return seekable_; }
  std::int64_t length() const { return length_; }
  // Whether the stream queues its source's 16-bit samples as they are (AL_FORMAT_*16).
  bool queuesPcm16() const { return pcm16_ != nullptr; }
  // Whether the stream's frames go through a rate converter.
  bool convertsRate() const { return converter_ != nullptr; }

  // --- core lock held ---
  bool createSource(ALint resampler);
  // Stops and deletes the source and buffers; the stream is dead from then on.
  void releaseSource();
  // Releases the source once a playing one has faded out (see fill); true when released now.
  bool retire();
  bool detached() const { return detached_; }
  int bufferCount() const { return static_cast<int>(allBuffers_.size()); }
  // Whether a fade-out of the gain is under way.
  bool fading() const { return fade_ != Fade::None; }
  // Takes back the buffers OpenAL has played and notices an underrun or the end. holder, when
  // not null, is the public stream of the calling thread (its end event can hold it at once).
  void poll(PendingStops& stops, OutputStream* holder);
  // Starts playing what is queued (fill first); a stream with nothing left ends at once.
  void startPlaying(PendingStops& stops, OutputStream* holder);
  void pause();
  // The output is gone: a playing stream stops and ends (STREAM_ENDED, back at frame 0).
  void endOnLostOutput(PendingStops& stops);
  bool playing() const { return playing_; }
  std::int64_t position() const;
  void setRepeat(bool repeat) { repeat_ = repeat; }
  bool repeat() const { return repeat_; }
  void setVolume(float volume);
  float volume() const { return volume_; }
  void setPan(float pan);
  float pan() const { return pan_; }
  void setPitch(float pitch);
  float pitch() const { return pitch_; }

  // --- decodeMutex and core lock held ---
  // Empties the queue and moves the decoder to frame; the play state is kept. A source that is
  // heard fades out first: the position reads frame at once, the sound follows a block later.
  void rewind(std::int64_t frame);
  // Decodes into every free buffer (releasing the core lock while decoding when
  // unlockToDecode), then restarts a playing stream that had run dry.
  void fill(std::unique_lock<std::mutex>& core, bool unlockToDecode, PendingStops& stops, OutputStream* holder);

  // --- decodeMutex held ---
  // Moves the sample source out (to release it outside the library's locks).
  SampleSourcePtr takeSource();

  // The public stream while it lives (see acquireStreamOwner).
  std::mutex ownerMutex;
  StreamObject* owner = nullptr;
  std::mutex decodeMutex;

 private:
  struct Queued {
    ALuint buffer;
    std::int64_t start;  // first frame of the buffer in the source
    int frames;          // as queued, at the device's rate when converted
  };
  struct Chunk {
    std::int64_t start = 0;
    int frames = 0;
    bool hitEnd = false;
  };
  // What a fade-out of the gain leads to once mixed.
  enum class Fade { None, Pause, Rewind, Release };

  // decodeMutex held only.
  Chunk decodeChunk();
  // Source frames as floats at the file's rate; advances cursor_.
  int readFloat(float* out, int frames);
  void seekSource(std::int64_t frame);
  // Source frame at queued frame offset of a buffer that starts at start.
  std::int64_t sourceFrame(std::int64_t start, std::int64_t offset) const;
  // Both held.
  void queueChunk(const Chunk& chunk);
  void reconcileRepeat();
  void restartIfStarved();
  void reportEnded(PendingStops& stops, OutputStream* holder);
  void applyPan();
  void applyGain();
  // Sets the gain to 0 (OpenAL fades it over the next block) and notes when.
  void beginFade(Fade then);
  // Completes a due pause or release fade (core lock); false while one still runs.
  bool settleFade();
  void rewindNow(std::int64_t frame);

  const std::shared_ptr<EventDispatcher> events_;
  std::atomic<long>& deviceUnderruns_;
  const int sourceChannels_;
  const int channels_;  // 1 or 2, as queued
  const int rate_;
  int queuedRate_;  // the device's when converted, else the file's
  const SampleFormat format_;
  bool seekable_ = false;
  std::int64_t length_ = 0;

  // Decoder side.
  SampleSourcePtr source_;
  std::int64_t cursor_ = 0;
  std::vector<unsigned char> raw_;
  std::vector<float> chunkSamples_;
  Pcm16Reader* pcm16_ = nullptr;  // the source's 16-bit read, when its data is 16-bit mono or stereo
  std::vector<std::int16_t> chunkPcm16_;
  std::unique_ptr<RateConverter> converter_;  // when the file's rate is not the device's
  std::int64_t convertedBase_ = 0;            // source frame of the last seek
  std::int64_t converted_ = 0;                // frames converted since
  int rampDone_ = kRampInFrames;              // frames of the fade-in after a seek fed so far

  // Mixer side.
  ALuint alSource_ = 0;
  MixClock clock_;
  Fade fade_ = Fade::None;
  std::int64_t fadeMark_ = 0;   // mix clock when the fade began
  std::int64_t fadeFrame_ = 0;  // the position held during the fade (Rewind: its target)
  ALint fadeOffset_ = 0;        // Pause: the sample offset to go back to once faded
  bool muted_ = false;          // the source's gain is 0 until it plays again
  bool detached_ = true;
  std::vector<ALuint> freeBuffers_;
  std::vector<ALuint> allBuffers_;
  std::deque<Queued> queued_;
  std::int64_t lastEnd_ = 0;  // end of the last buffer played, the position when none is queued
  bool playing_ = false;      // as the caller sees it
  bool starved_ = false;      // the source ran dry before the end and waits for data
  bool eof_ = false;          // the decoder has nothing more and the stream does not repeat
  bool wrapPending_ = false;  // the decoder reached the end of a repeating stream
  bool emptySource_ = false;  // the source gave no frame at all from its start
  bool needsRewind_ = false;  // ended: back to frame 0 at the next fill
  bool repeat_ = false;
  float volume_ = 1.0f;
  float pan_ = 0.0f;
  float pitch_ = 1.0f;
};

}  // namespace audiere
