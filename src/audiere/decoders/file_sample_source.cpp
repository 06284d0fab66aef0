/*
 * Serves a sound file as a repeatable, seekable stream of float or 16-bit frames, on top of
 * whichever decoder suits its kind. The decoder is opened by the first call that needs it. Both
 * read paths go through readRepeating, which handles looping and advances position_, and then
 * readKnown, which fits the output to the known length. The public methods that touch the decoder,
 * position or repeat flag hold mutex_; the private helpers rely on their caller holding it.
 */
#include "decoders/file_sample_source.h"

#include <algorithm>
#include <climits>

#include "decoders/flac_decoder.h"
#include "decoders/libav_decoder.h"
#include "decoders/mpg123_decoder.h"
#include "decoders/openmpt_decoder.h"
#include "decoders/sndfile_decoder.h"
#include "decoders/speex_decoder.h"
#include "decoders/vorbis_decoder.h"

namespace audiere {
namespace {

using DecoderOpener = std::unique_ptr<Decoder> (*)(const std::string& path);

// The decoder of each kind that is not libsndfile's.
constexpr struct {
  SoundKind kind;
  DecoderOpener open;
} kDecoders[] = {
    {SoundKind::Flac, openFlacDecoder},        {SoundKind::OggVorbis, openVorbisDecoder},
    {SoundKind::Mp3, openMpg123Decoder},       {SoundKind::Mod, openOpenmptDecoder},
    {SoundKind::S3m, openOpenmptDecoder},      {SoundKind::Xm, openOpenmptDecoder},
    {SoundKind::It, openOpenmptDecoder},       {SoundKind::OtherModule, openOpenmptDecoder},
    {SoundKind::OggSpeex, openSpeexDecoder},   {SoundKind::Mp4, openLibavDecoder},
    {SoundKind::WavPack, openLibavDecoder},    {SoundKind::Ape, openLibavDecoder},
    {SoundKind::Asf, openLibavDecoder},        {SoundKind::OtherLibav, openLibavDecoder},
};

// A linear scan of the table; a kind without an entry falls through to libsndfile.
DecoderOpener openerOf(SoundKind kind) {
  for (const auto& d : kDecoders)
    if (d.kind == kind) return d.open;
  return openSndfileDecoder;
}

}  // namespace

FileSampleSource::FileSampleSource(std::string path, SoundKind kind, TagList tags)
    : path_(std::move(path)), kind_(kind), tags_(std::move(tags)) {}

Decoder* FileSampleSource::decoder() {
  if (!opened_) {
    // Set before the attempt, so a file that fails to open leaves decoder_ null and is not tried
    // again on each call.
    opened_ = true;
    decoder_ = openerOf(kind_)(path_);
  }
  return decoder_.get();
}

void FileSampleSource::getFormat(int& channelCount, int& sampleRate, SampleFormat& sampleFormat) {
  std::lock_guard lock(mutex_);
  Decoder* d = decoder();
  // Zero channels and a zero rate tell the caller that the file could not be opened.
  channelCount = d ? d->channels() : 0;
  sampleRate = d ? d->rate() : 0;
  sampleFormat = SF_FLOAT;
}

// The decoder's own length wins; endedAt_ counts only while that is negative.
std::int64_t FileSampleSource::knownLength() {
  const std::int64_t length = decoder_ ? decoder_->length() : -1;
  return length >= 0 ? length : endedAt_;
}

namespace {

// What read() promises: samples within -1..1 (a damaged MP3 decodes to values of 30 and more).
void clampSamples(float* samples, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const float v = samples[i];
    // v == v is false only for NaN, which becomes silence; infinities end up at 1 or -1.
    samples[i] = v > 1.0f ? 1.0f : v < -1.0f ? -1.0f : v == v ? v : 0.0f;
  }
}

}  // namespace

// A known length is delivered exactly: frames a decoder lost to damage, a module's rendering
// past its end, or a seek that lands off its target in a damaged file would otherwise make it
// wrong. The length is the decoder's, else the frames of the first pass that reached the end.
template <typename Sample, typename ReadFrames>
int FileSampleSource::readKnown(Sample* out, int frameCount, ReadFrames readFrames) {
  Decoder* d = decoder();
  const std::int64_t length = knownLength();
  // With length 1000 and position_ 900, a request for 256 frames is cut to 100; at or past the end
  // it becomes 0 and the decoder isn't asked.
  if (length >= 0) frameCount = static_cast<int>(std::clamp<std::int64_t>(length - position_, 0, frameCount));
  if (frameCount <= 0) return 0;
  int got = readFrames(*d, out, frameCount);
  if (got == 0 && length >= 0) {
    got = frameCount;  // silence where frames were lost
    std::fill_n(out, static_cast<std::size_t>(got) * static_cast<std::size_t>(d->channels()), Sample{});
  }
  // Reached with frames requested but no length known: the position where the decoder stopped
  // becomes the length for later passes.
  if (got == 0 && endedAt_ < 0) endedAt_ = position_;
  return got;
}

// Expects mutex_ held. A read that crosses the end returns short, and the next one wraps to the
// start.
template <typename Sample, typename ReadFrames>
int FileSampleSource::readRepeating(Sample* out, int frameCount, ReadFrames readFrames) {
  Decoder* d = decoder();
  if (!d || frameCount <= 0) return 0;
  int got = readKnown(out, frameCount, readFrames);
  // Requiring position_ > 0 keeps a file that yields nothing from its start from being rewound in
  // vain; the retry happens once, not in a loop.
  if (got == 0 && repeat_ && position_ > 0 && d->seek(0)) {
    position_ = 0;
    got = readKnown(out, frameCount, readFrames);
  }
  position_ += got;
  return got;
}

int FileSampleSource::read(int frameCount, void* buffer) {
  std::lock_guard lock(mutex_);
  if (!buffer) return 0;
  auto* out = static_cast<float*>(buffer);
  const int got = readRepeating(out, frameCount, [](Decoder& d, float* o, int frames) { return d.read(o, frames); });
  // got > 0 implies an open decoder, so decoder_ can be dereferenced here.
  if (got > 0) clampSamples(out, static_cast<std::size_t>(got) * static_cast<std::size_t>(decoder_->channels()));
  return got;
}

bool FileSampleSource::hasPcm16() {
  std::lock_guard lock(mutex_);
  Decoder* d = decoder();
  return d && d->pcm16();
}

int FileSampleSource::readPcm16(int frameCount, std::int16_t* buffer) {
  std::lock_guard lock(mutex_);
  if (!buffer || !decoder() || !decoder()->pcm16()) return 0;
  return readRepeating(buffer, frameCount,
                       [](Decoder& d, std::int16_t* o, int frames) { return d.readPcm16(o, frames); });
}

// Takes no lock itself, since setPosition does.
void FileSampleSource::reset() { setPosition(0); }

bool FileSampleSource::isSeekable() {
  std::lock_guard lock(mutex_);
  Decoder* d = decoder();
  return d && d->seekable();
}

int FileSampleSource::getLength() {
  std::lock_guard lock(mutex_);
  if (!decoder()) return 0;
  return static_cast<int>(std::min<std::int64_t>(knownLength(), INT_MAX));
}

void FileSampleSource::setPosition(int position) {
  std::lock_guard lock(mutex_);
  Decoder* d = decoder();
  const std::int64_t frame = std::max(0, position);
  // position_ moves only when the seek succeeds, and records the frame asked for.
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

// An index out of range gives an empty string, not null; other pointers refer to storage owned by
// tags_.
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
