// The public OutputStream: a counted handle on a stream's internals. Its own reference count
// lets the event thread take a reference only while the stream still lives.
#pragma once

#include <atomic>
#include <memory>

#include "audiere.h"

namespace audiere {

class DeviceCore;
class StreamCore;

class StreamObject final : public OutputStream {
 public:
  StreamObject(std::shared_ptr<DeviceCore> core, std::shared_ptr<StreamCore> stream);

  void ref() override;
  void unref() override;
  // Takes a reference unless the count already reached 0 (the stream is being destroyed).
  bool tryRef();

  void play() override;
  void stop() override;
  bool isPlaying() override;
  void reset() override;
  void setRepeat(bool repeat) override;
  bool getRepeat() override;
  void setVolume(float volume) override;
  float getVolume() override;
  void setPan(float pan) override;
  float getPan() override;
  void setPitchShift(float shift) override;
  float getPitchShift() override;
  bool isSeekable() override;
  int getLength() override;
  void setPosition(int position) override;
  int getPosition() override;
  const StreamCore& core() const { return *stream_; }

 private:
  ~StreamObject();

  std::atomic<int> count_{0};
  const std::shared_ptr<DeviceCore> core_;
  const std::shared_ptr<StreamCore> stream_;
};

// Whether stream (one of the library's) queues its source's 16-bit samples as they are; for tests.
bool queuesPcm16(OutputStream* stream);

// The public stream of stream with a reference taken, or null when it is gone.
OutputStream* acquireStreamOwner(StreamCore& stream);

}  // namespace audiere
