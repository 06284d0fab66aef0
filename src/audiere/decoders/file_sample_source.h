// A sample source on a sound file: format and tags known from the open, the decoder made when
// audio is first asked for (so that reading tags never pays a decoder's set-up).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "audiere.h"
#include "decoders/decoder.h"
#include "decoders/pcm16_reader.h"
#include "decoders/sound_kind.h"
#include "tags/tag_reader.h"

namespace audiere {

class FileSampleSource final : public RefImplementation<SampleSource>, public Pcm16Reader {
 public:
  FileSampleSource(std::string path, SoundKind kind, TagList tags);

  void getFormat(int& channelCount, int& sampleRate, SampleFormat& sampleFormat) override;
  int read(int frameCount, void* buffer) override;
  void reset() override;
  bool isSeekable() override;
  int getLength() override;
  void setPosition(int position) override;
  int getPosition() override;
  bool getRepeat() override;
  void setRepeat(bool repeat) override;
  int getTagCount() override;
  const char* getTagKey(int i) override;
  const char* getTagValue(int i) override;
  TagType getTagType(int i) override;
  bool hasPcm16() override;
  int readPcm16(int frameCount, std::int16_t* buffer) override;

 private:
  // The decoder, opened on first need; null when the file cannot be decoded. mutex_ held.
  Decoder* decoder();
  // Reads with readFrames(decoder, frames), going back to the start once at the end of a
  // repeating source. mutex_ held.
  template <typename Sample, typename ReadFrames>
  int readRepeating(Sample* out, int frameCount, ReadFrames readFrames);
  // One read of the decoder, kept to its length when it knows one. mutex_ held.
  template <typename Sample, typename ReadFrames>
  int readKnown(Sample* out, int frameCount, ReadFrames readFrames);

  // The frames the decoder holds, or where it ended when it could not say before. mutex_ held.
  std::int64_t knownLength();

  const std::string path_;
  const SoundKind kind_;
  const TagList tags_;
  std::mutex mutex_;
  std::unique_ptr<Decoder> decoder_;
  bool opened_ = false;
  bool repeat_ = false;
  std::int64_t position_ = 0;
  std::int64_t endedAt_ = -1;  // where the decoder's data ended, -1 until it did
};

}  // namespace audiere
