#include "decoders/file_sample_source.h"

#include <algorithm>
#include <climits>

#include "decoders/libav_decoder.h"
#include "decoders/mpg123_decoder.h"
#include "decoders/openmpt_decoder.h"
#include "decoders/sndfile_decoder.h"
#include "decoders/speex_decoder.h"

namespace audiere {

FileSampleSource::FileSampleSource(std::string path, SoundKind kind, TagList tags)
    : path_(std::move(path)), kind_(kind), tags_(std::move(tags)) {}

Decoder* FileSampleSource::decoder() {
  if (!opened_) {
    opened_ = true;
    if (isModule(kind_))
      decoder_ = openOpenmptDecoder(path_);
    else if (kind_ == SoundKind::Mp3)
      decoder_ = openMpg123Decoder(path_);
    else if (kind_ == SoundKind::OggSpeex)
      decoder_ = openSpeexDecoder(path_);
    else if (isLibav(kind_))
      decoder_ = openLibavDecoder(path_);
    else
      decoder_ = openSndfileDecoder(path_);
  }
  return decoder_.get();
}

void FileSampleSource::getFormat(int& channelCount, int& sampleRate, SampleFormat& sampleFormat) {
  std::lock_guard lock(mutex_);
  Decoder* d = decoder();
  channelCount = d ? d->channels() : 0;
  sampleRate = d ? d->rate() : 0;
  sampleFormat = SF_FLOAT;
}

template <typename ReadFrames>
int FileSampleSource::readRepeating(int frameCount, ReadFrames readFrames) {
  Decoder* d = decoder();
  if (!d || frameCount <= 0) return 0;
  int got = readFrames(*d, frameCount);
  if (got == 0 && repeat_ && position_ > 0 && d->seek(0)) {
    position_ = 0;
    got = readFrames(*d, frameCount);
  }
  position_ += got;
  return got;
}

int FileSampleSource::read(int frameCount, void* buffer) {
  std::lock_guard lock(mutex_);
  if (!buffer) return 0;
  auto* out = static_cast<float*>(buffer);
  return readRepeating(frameCount, [out](Decoder& d, int frames) { return d.read(out, frames); });
}

bool FileSampleSource::hasPcm16() {
  std::lock_guard lock(mutex_);
  Decoder* d = decoder();
  return d && d->pcm16();
}

int FileSampleSource::readPcm16(int frameCount, std::int16_t* buffer) {
  std::lock_guard lock(mutex_);
  if (!buffer || !decoder() || !decoder()->pcm16()) return 0;
  return readRepeating(frameCount, [buffer](Decoder& d, int frames) { return d.readPcm16(buffer, frames); });
}

void FileSampleSource::reset() { setPosition(0); }

bool FileSampleSource::isSeekable() {
  std::lock_guard lock(mutex_);
  Decoder* d = decoder();
  return d && d->seekable();
}

int FileSampleSource::getLength() {
  std::lock_guard lock(mutex_);
  Decoder* d = decoder();
  return d ? static_cast<int>(std::min<std::int64_t>(d->length(), INT_MAX)) : 0;
}

void FileSampleSource::setPosition(int position) {
  std::lock_guard lock(mutex_);
  Decoder* d = decoder();
  const std::int64_t frame = std::max(0, position);
  if (d && d->seek(frame)) position_ = frame;
}

int FileSampleSource::getPosition() {
  std::lock_guard lock(mutex_);
  return static_cast<int>(std::min<std::int64_t>(position_, INT_MAX));
}

bool FileSampleSource::getRepeat() {
  std::lock_guard lock(mutex_);
  return repeat_;
}

void FileSampleSource::setRepeat(bool repeat) {
  std::lock_guard lock(mutex_);
  repeat_ = repeat;
}

int FileSampleSource::getTagCount() { return static_cast<int>(tags_.size()); }

const char* FileSampleSource::getTagKey(int i) {
  if (i < 0 || i >= getTagCount()) return "";
  return tags_[static_cast<std::size_t>(i)].first.c_str();
}

const char* FileSampleSource::getTagValue(int i) {
  if (i < 0 || i >= getTagCount()) return "";
  return tags_[static_cast<std::size_t>(i)].second.c_str();
}

TagType FileSampleSource::getTagType(int) { return TT_COMMENT; }

}  // namespace audiere
