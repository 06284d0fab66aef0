// A sample source held completely in memory: what OpenSound plays when not streaming, and what
// CreateMemorySampleSource makes of a caller's frames.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "audiere.h"
#include "tags/tag_reader.h"

namespace audiere {

class MemorySampleSource final : public RefImplementation<SampleSource> {
 public:
  // Reads source from its start to its end; null when it has no audio or memory runs out.
  static MemorySampleSource* decode(SampleSource* source);
  // A copy of frames interleaved frames; null when a count is out of range or memory runs out.
  static MemorySampleSource* copy(const void* samples, int frames, int channels, int rate, SampleFormat format);
  // Frames that fill(samples, context) writes into the source's own storage.
  static MemorySampleSource* filled(int frames, int channels, int rate, SampleFormat format,
                                    void (*fill)(void* samples, void* context), void* context);

  void getFormat(int& channelCount, int& sampleRate, SampleFormat& sampleFormat) override;
  int read(int frameCount, void* buffer) override;
  void reset() override;
  bool isSeekable() override { return true; }
  int getLength() override { return frames_; }
  void setPosition(int position) override;
  int getPosition() override;
  bool getRepeat() override;
  void setRepeat(bool repeat) override;
  int getTagCount() override { return static_cast<int>(tags_.size()); }
  const char* getTagKey(int i) override;
  const char* getTagValue(int i) override;
  TagType getTagType(int) override { return TT_COMMENT; }

 private:
  MemorySampleSource(int channels, int rate, SampleFormat format, std::vector<unsigned char> data, int frames,
                     TagList tags);

  const int channels_;
  const int rate_;
  const SampleFormat format_;
  const std::size_t frameBytes_;
  const std::vector<unsigned char> data_;
  const int frames_;
  const TagList tags_;
  std::mutex mutex_;
  int position_ = 0;
  bool repeat_ = false;
};

}  // namespace audiere
