// The audio library's public interface: devices, sample sources, output streams, stop events
// and counted references. Implemented on OpenAL Soft, libsndfile, libopenmpt and TagLib.
//
// Counting: OpenDevice, OpenSampleSource, OpenSound and AudioDevice::openStream return new
// objects with a reference count of 0. Hold them in a RefPtr (which takes the first reference)
// before calling anything on them; releasing the last reference destroys the object.
// Every object may be used from any thread; the library's own threads mix, decode and deliver
// stop events. See README.md beside this header for formats, devices and settings.
#pragma once

#include <atomic>

// What libaudiere.so exports: these declarations and nothing of the library's internals.
#define AUDIERE_API __attribute__((visibility("default")))

namespace audiere {

// Interface of every object the library hands out; released through unref().
class AUDIERE_API RefCounted {
 protected:
  ~RefCounted() = default;

 public:
  virtual void ref() = 0;
  virtual void unref() = 0;
};

// Reference counting for an interface; the count is atomic because the caller's thread and
// the library's threads take and drop references.
template <typename Interface>
class RefImplementation : public Interface {
 protected:
  RefImplementation() = default;
  virtual ~RefImplementation() = default;

 public:
  void ref() override { count_.fetch_add(1, std::memory_order_relaxed); }
  void unref() override {
    if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }

 private:
  std::atomic<int> count_{0};
};

// A counted reference: copying takes a reference, releasing drops it.
template <typename T>
class RefPtr {
 public:
  RefPtr(T* p = nullptr) : p_(p) {
    if (p_) p_->ref();
  }
  RefPtr(const RefPtr& other) : RefPtr(other.p_) {}
  RefPtr(RefPtr&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
  template <typename U>
  RefPtr(const RefPtr<U>& other) : RefPtr(other.get()) {}
  ~RefPtr() {
    if (p_) p_->unref();
  }
  RefPtr& operator=(T* p) {
    if (p != p_) {
      if (p) p->ref();
      T* old = p_;
      p_ = p;
      if (old) old->unref();
    }
    return *this;
  }
  RefPtr& operator=(const RefPtr& other) { return *this = other.p_; }
  RefPtr& operator=(RefPtr&& other) noexcept {
    if (this != &other) {
      T* old = p_;
      p_ = other.p_;
      other.p_ = nullptr;
      if (old) old->unref();
    }
    return *this;
  }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_;
};

template <typename T, typename U>
bool operator==(const RefPtr<T>& a, const RefPtr<U>& b) {
  return a.get() == b.get();
}
template <typename T>
bool operator==(const RefPtr<T>& a, const T* b) {
  return a.get() == b;
}

enum FileFormat {
  FF_AUTODETECT,
  FF_WAV,
  FF_OGG,
  FF_FLAC,
  FF_MP3,
  FF_MOD,
  FF_AIFF,
  FF_OPUS,
};

enum SampleFormat {
  SF_U8,
  SF_S16,
  SF_FLOAT,
};

enum TagType {
  TT_COMMENT,  // a text tag of the file's own tag format
};

// Decoded audio plus the file's tags. Tag keys are lower case ("title", "artist", ...),
// values UTF-8, in the order of the file's property map (by key; the values of one key keep
// the file's order, a key with several values giving several tags).
// The library's file sources decode to SF_FLOAT frames (interleaved, -1..1); the decoder is
// created when audio is first asked for, so a source opened only for its tags stays cheap.
// A file that turns out undecodable then reports 0 channels and reads nothing.
class AUDIERE_API SampleSource : public RefCounted {
 public:
  virtual void getFormat(int& channelCount, int& sampleRate, SampleFormat& sampleFormat) = 0;
  // Reads up to frameCount frames into buffer; returns the frames read (possibly fewer than
  // asked before the end), 0 at the end.
  virtual int read(int frameCount, void* buffer) = 0;
  virtual void reset() = 0;
  virtual bool isSeekable() = 0;
  virtual int getLength() = 0;  // frames; an estimate for some formats
  virtual void setPosition(int position) = 0;
  virtual int getPosition() = 0;
  virtual bool getRepeat() = 0;
  virtual void setRepeat(bool repeat) = 0;
  virtual int getTagCount() = 0;
  // Key and value of tag i (0 <= i < getTagCount()); "" for an index out of range.
  virtual const char* getTagKey(int i) = 0;
  virtual const char* getTagValue(int i) = 0;
  virtual TagType getTagType(int i) = 0;
};
using SampleSourcePtr = RefPtr<SampleSource>;

// A sound playing on a device. Setters ignore NaN and infinities and clamp the rest to their
// range. Releasing the last reference of a playing stream stops it without a stop event.
class AUDIERE_API OutputStream : public RefCounted {
 public:
  // Starts or resumes from the current position; nothing when already playing.
  virtual void play() = 0;
  // Pauses at the current position; a StopEvent STOP_CALLED follows only if it was playing.
  // At its natural end a stream stops by itself, goes back to frame 0 and reports STREAM_ENDED
  // (a repeating stream loops without a gap and without an event).
  virtual void stop() = 0;
  virtual bool isPlaying() = 0;
  // Back to frame 0; the play state is unchanged.
  virtual void reset() = 0;
  virtual void setRepeat(bool repeat) = 0;
  virtual bool getRepeat() = 0;
  // Volume: 0 is silent, 1 is full (default); clamped to 0..1.
  virtual void setVolume(float volume) = 0;
  virtual float getVolume() = 0;
  // Pan: -1 is left, 0 is centre (default), 1 is right; clamped to -1..1.
  virtual void setPan(float pan) = 0;
  virtual float getPan() = 0;
  // Pitch shift: playback rate factor, 0.5..2.0 (default 1); pitch and speed change together.
  virtual void setPitchShift(float shift) = 0;
  virtual float getPitchShift() = 0;
  virtual bool isSeekable() = 0;
  virtual int getLength() = 0;  // frames at the source's rate; an estimate for some formats
  virtual void setPosition(int position) = 0;  // frames, clamped to 0..getLength()
  virtual int getPosition() = 0;               // frames
};
using OutputStreamPtr = RefPtr<OutputStream>;

enum EventType {
  ET_STOP,
};

class AUDIERE_API Event : public RefCounted {
 public:
  virtual EventType getType() = 0;
};
using EventPtr = RefPtr<Event>;

class AUDIERE_API StopEvent : public Event {
 public:
  enum Reason {
    STOP_CALLED,
    STREAM_ENDED,
  };

  EventType getType() override { return ET_STOP; }
  virtual OutputStream* getOutputStream() = 0;
  virtual Reason getReason() = 0;
};
using StopEventPtr = RefPtr<StopEvent>;

class AUDIERE_API Callback : public RefCounted {
 public:
  virtual EventType getType() = 0;
  virtual void call(Event* event) = 0;
};
using CallbackPtr = RefPtr<Callback>;

class AUDIERE_API StopCallback : public Callback {
 public:
  EventType getType() override { return ET_STOP; }
  void call(Event* event) override { streamStopped(static_cast<StopEvent*>(event)); }
  virtual void streamStopped(StopEvent* event) = 0;
};
using StopCallbackPtr = RefPtr<StopCallback>;

// An output: "openal" (the system's output), "null" (discards the mix in real time) or "wav"
// (writes the mix to a 32-bit float stereo WAV file in real time, valid at any moment).
// Releasing a device delivers the stop events still pending, stops its event thread and
// releases its callbacks; streams opened on it keep its mixer alive and go on playing until
// they are released themselves.
class AUDIERE_API AudioDevice : public RefCounted {
 public:
  // Nothing to do: the library's own threads mix and deliver events.
  virtual void update() = 0;
  // A streamed output stream that reads source (count 0, see above); null when the source has
  // no audio or the device has no room for another stream. The stream holds a reference to the
  // source; a source handed over with a count of 0 is released when no stream can be made.
  virtual OutputStream* openStream(SampleSource* source) = 0;
  virtual const char* getName() = 0;
  // Callbacks are called in registration order on the device's event thread, never on the
  // mixing thread and never while the library holds a lock; a callback may call the library.
  virtual void registerCallback(Callback* callback) = 0;
  virtual void unregisterCallback(Callback* callback) = 0;
  virtual void clearCallbacks() = 0;
};
using AudioDevicePtr = RefPtr<AudioDevice>;

// name: null, "" or "autodetect" (AUDIERE_DEVICE, else the system's output, else "null"),
// "openal", "null" or "wav"; parameters: comma-separated key=value pairs ("file=out.wav",
// "device=NAME", "clock=manual", "rate=48000"), over those of AUDIERE_PARAMETERS. A device
// handle shares its output with every other handle of the process on the same output. Null for
// an unknown name or a device that cannot be opened ("fail" never opens, for tests). An
// AUDIERE_DEVICE that cannot be honoured, or no system output, is said once per process on
// stderr, and autodetect opens the default (the system output, else "null").
AUDIERE_API AudioDevice* OpenDevice(const char* name = nullptr, const char* parameters = nullptr);
// Detects the format from the file's content (FF_AUTODETECT) or uses the one given. Null for a
// missing, unreadable or non-audio file or a directory, printing nothing.
AUDIERE_API SampleSource* OpenSampleSource(const char* filename, FileFormat format = FF_AUTODETECT);
// A seekable sample source over a copy of frameCount interleaved frames of channelCount
// channels (1..64) at sampleRate Hz (1000..768000) in sampleFormat (SF_FLOAT: -1..1); it
// has no tags. The caller may change or free samples as soon as the call returns. Null for a
// null buffer, a count out of range or no memory.
AUDIERE_API SampleSource* CreateMemorySampleSource(const void* samples, int frameCount, int channelCount,
                                                   int sampleRate, SampleFormat sampleFormat);
// The same source, its frames written in place by fill(samples, context) during the call (all
// frameCount x channelCount samples, interleaved): a caller that converts its own data makes
// the one copy the source holds, with no buffer of its own. fill must not throw. Null for a
// null fill, a count out of range or no memory (fill is then not called).
AUDIERE_API SampleSource* CreateMemorySampleSource(int frameCount, int channelCount, int sampleRate,
                                                   SampleFormat sampleFormat, void (*fill)(void* samples, void* context),
                                                   void* context);
// A stream of source on device: streamed from the source on the device's decoder thread, or,
// when streaming is false, decoded into memory now. Null when either is null or has no audio.
AUDIERE_API OutputStream* OpenSound(const AudioDevicePtr& device, const SampleSourcePtr& source,
                        bool streaming = false);

}  // namespace audiere
