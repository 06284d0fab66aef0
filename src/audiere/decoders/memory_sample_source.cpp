/*
 * Holds interleaved frames in one byte vector and serves them through a movable position. The two
 * factories that take raw input meet in one place: copying is a fill whose callback is a memcpy,
 * while decoding drains another source block by block. Both paths end in the private constructor,
 * after which samples, format and tags are const and are read without a lock. The mutex guards
 * just the position and the repeat flag, the state that changes during playback.
 */
#include "decoders/memory_sample_source.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>

#include "decoders/pcm_conversion.h"

namespace audiere {

MemorySampleSource* MemorySampleSource::decode(SampleSource* source) {
  if (!source) return nullptr;
  int channels = 0;
  int rate = 0;
  SampleFormat format = SF_FLOAT;
  source->getFormat(channels, rate, format);
  const int sampleBytes = bytesPerSample(format);
  if (channels <= 0 || channels > 64 || rate <= 0 || sampleBytes == 0) return nullptr;
  const std::size_t frameBytes = static_cast<std::size_t>(channels) * static_cast<std::size_t>(sampleBytes);
  try {
    source->reset();
    std::vector<unsigned char> data;
    // The stated length only sizes the reservation: a negative one counts as 0, and the vector
    // still grows when more frames arrive.
    const int known = std::max(0, source->getLength());
    data.reserve(static_cast<std::size_t>(known) * frameBytes);
    constexpr int kBlock = 16384;
    std::vector<unsigned char> block(static_cast<std::size_t>(kBlock) * frameBytes);
    std::size_t frames = 0;
    for (;;) {
      // The cap keeps the insert below inside block even if a source reports more frames than were
      // asked for.
      const int got = std::min(source->read(kBlock, block.data()), kBlock);
      if (got <= 0) break;
      // The total is kept as an int, so a block that would pass INT_MAX is dropped whole and the
      // frames before it are kept.
      if (frames + static_cast<std::size_t>(got) > INT_MAX) break;
      data.insert(data.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got * frameBytes));
      frames += static_cast<std::size_t>(got);
    }
    TagList tags;
    // A null key or value becomes an empty string, since a std::string cannot be built from null.
    for (int i = 0; i < source->getTagCount(); ++i)
      tags.emplace_back(source->getTagKey(i) ? source->getTagKey(i) : "",
                        source->getTagValue(i) ? source->getTagValue(i) : "");
    return new MemorySampleSource(channels, rate, format, std::move(data), static_cast<int>(frames), std::move(tags));
  } catch (const std::exception&) {  // out of memory, or more than a vector can hold
    return nullptr;
  }
}

MemorySampleSource* MemorySampleSource::copy(const void* samples, int frames, int channels, int rate,
                                             SampleFormat format) {
  if (!samples) return nullptr;
  // Lives on this stack frame, which is enough because filled calls the callback before it
  // returns. Negative counts give 0 bytes here, and filled then refuses them without calling back.
  struct From {
    const void* samples;
    std::size_t bytes;
  } from{samples, static_cast<std::size_t>(std::max(frames, 0)) * static_cast<std::size_t>(std::max(channels, 0)) *
                      static_cast<std::size_t>(bytesPerSample(format))};
  return filled(frames, channels, rate, format,
                [](void* out, void* context) {
                  const auto* f = static_cast<const From*>(context);
                  std::memcpy(out, f->samples, f->bytes);
                },
                &from);
}

MemorySampleSource* MemorySampleSource::filled(int frames, int channels, int rate, SampleFormat format,
                                               void (*fill)(void* samples, void* context), void* context) {
  const int sampleBytes = bytesPerSample(format);
  if (!fill || frames <= 0 || channels <= 0 || channels > 64 || rate < 1000 || rate > 768000 || sampleBytes == 0)
    return nullptr;
  const std::size_t bytes = static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels) *
                            static_cast<std::size_t>(sampleBytes);
  try {
    // The vector starts zeroed, so whatever fill leaves unwritten reads as zero bytes.
    std::vector<unsigned char> data(bytes);
    fill(data.data(), context);
    return new MemorySampleSource(channels, rate, format, std::move(data), frames, TagList{});
  } catch (const std::exception&) {  // out of memory
    return nullptr;
  }
}

MemorySampleSource::MemorySampleSource(int channels, int rate, SampleFormat format, std::vector<unsigned char> data,
                                       int frames, TagList tags)
    : channels_(channels),
      rate_(rate),
      format_(format),
      frameBytes_(static_cast<std::size_t>(channels) * static_cast<std::size_t>(bytesPerSample(format))),
      data_(std::move(data)),
      frames_(frames),
      tags_(std::move(tags)) {}

void MemorySampleSource::getFormat(int& channelCount, int& sampleRate, SampleFormat& sampleFormat) {
  channelCount = channels_;
  sampleRate = rate_;
  sampleFormat = format_;
}

int MemorySampleSource::read(int frameCount, void* buffer) {
  std::lock_guard lock(mutex_);
  if (frameCount <= 0 || !buffer) return 0;
  // Wrapping happens only at the start of a call, so a read that reaches the end comes back short.
  // With 10 frames and position 8, a read of 4 gives 2; the next starts at 0 when repeating and
  // gives 0 otherwise.
  if (position_ >= frames_ && repeat_) position_ = 0;
  const int count = std::min(frameCount, frames_ - position_);
  if (count <= 0) return 0;
  std::memcpy(buffer, data_.data() + static_cast<std::size_t>(position_) * frameBytes_,
              static_cast<std::size_t>(count) * frameBytes_);
  position_ += count;
  return count;
}

// Takes no lock itself: setPosition locks the mutex, which is not recursive.
void MemorySampleSource::reset() { setPosition(0); }

void MemorySampleSource::setPosition(int position) {
  std::lock_guard lock(mutex_);
  // frames_ itself is a valid position, meaning the end; with 10 frames, 15 becomes 10 and -3
  // becomes 0.
  position_ = std::clamp(position, 0, frames_);
}

int MemorySampleSource::getPosition() {
  std::lock_guard lock(mutex_);
  return position_;
}

bool MemorySampleSource::getRepeat() {
  std::lock_guard lock(mutex_);
  return repeat_;
}

void MemorySampleSource::setRepeat(bool repeat) {
  std::lock_guard lock(mutex_);
  repeat_ = repeat;
}

// The pointer stays valid as long as this object, because tags_ never changes.
const char* MemorySampleSource::getTagKey(int i) {
  if (i < 0 || i >= getTagCount()) return "";
  return tags_[static_cast<std::size_t>(i)].first.c_str();
}

const char* MemorySampleSource::getTagValue(int i) {
  if (i < 0 || i >= getTagCount()) return "";
  return tags_[static_cast<std::size_t>(i)].second.c_str();
}

}  // namespace audiere
