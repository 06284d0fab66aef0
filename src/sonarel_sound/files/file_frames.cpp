/*
 * Moves interleaved float samples from an audiere source into the caller's memory, widening them
 * to double on request. A caller can take the shape, position the source with moveTo, then read
 * straight into its array with readFrames or, when the length is unknown, gather blocks with
 * FrameBlocks and copy them out. The readers share the source's position, so each continues where
 * the last one stopped.
 */
#include "files/file_frames.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace sonarel_sound {
namespace {

// Frames per call of the source: large enough that a call's cost vanishes, small enough that
// the library's pass over what it decoded (its clamping) finds the samples still in cache.
constexpr int kReadFrames = 16384;
// 262144 frames, which is 16 full reads; a stereo block takes 2 MiB.
constexpr std::int64_t kBlockFrames = 1 << 18;

void widen(const float* in, std::size_t count, double* out) {
  for (std::size_t i = 0; i < count; ++i) out[i] = in[i];
}

std::size_t samplesOf(std::int64_t frames, int channels) {
  return static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels);
}

}  // namespace

FileShape shapeOf(audiere::SampleSource& source) {
  FileShape shape;
  audiere::SampleFormat format{};
  source.getFormat(shape.channels, shape.rate, format);
  shape.length = source.getLength();
  return shape;
}

std::int64_t moveTo(audiere::SampleSource& source, int channels, std::int64_t first) {
  if (first <= 0) return 0;
  // Beyond the positions the library's interface counts (int): none of them is reached.
  if (first > INT_MAX) return std::min<std::int64_t>(std::max(source.getLength(), 0), INT_MAX);
  if (source.isSeekable()) {
    source.setPosition(static_cast<int>(first));
    // The position is read back because a seek may not land on first; in that case the source
    // starts over and is read forward instead.
    if (source.getPosition() == first) return first;
    source.reset();
  }
  // Counting begins at 0, so the source must stand at its start here. For first = 40000 the reads
  // ask for 16384, 16384 and 7232 frames.
  std::vector<float> dropped(samplesOf(kReadFrames, channels));
  std::int64_t at = 0;
  while (at < first) {
    const int got = source.read(static_cast<int>(std::min<std::int64_t>(kReadFrames, first - at)), dropped.data());
    if (got <= 0) break;
    at += got;
  }
  return at;
}

std::int64_t readFrames(audiere::SampleSource& source, int channels, std::int64_t count, void* out, SampleWidth width) {
  std::vector<float> narrow;
  if (width == SampleWidth::Double) narrow.resize(samplesOf(kReadFrames, channels));
  std::int64_t done = 0;
  while (done < count) {
    const int asked = static_cast<int>(std::min<std::int64_t>(count - done, kReadFrames));
    int got = 0;
    if (width == SampleWidth::Float) {
      got = source.read(asked, static_cast<float*>(out) + samplesOf(done, channels));
    } else {
      got = source.read(asked, narrow.data());
      if (got > 0) widen(narrow.data(), samplesOf(got, channels), static_cast<double*>(out) + samplesOf(done, channels));
    }
    // A short read just goes round again; only zero or less ends the loop early.
    if (got <= 0) break;
    done += got;
  }
  return done;
}

void FrameBlocks::readToEnd(audiere::SampleSource& source, int channels, std::int64_t limit) {
  clear();
  channels_ = channels;
  while (frames_ < limit) {
    const std::int64_t size = std::min(kBlockFrames, limit - frames_);
    std::vector<float> block(samplesOf(size, channels));
    const std::int64_t got = readFrames(source, channels, size, block.data(), SampleWidth::Float);
    if (got <= 0) break;
    block.resize(samplesOf(got, channels));
    block.shrink_to_fit();
    blocks_.push_back(std::move(block));
    frames_ += got;
    // readFrames falls short only once the source gives nothing more, so another round would gain
    // nothing.
    if (got < size) break;
  }
}

void FrameBlocks::copyTo(std::int64_t count, void* out, SampleWidth width) const {
  std::size_t at = 0;
  const std::size_t total = samplesOf(std::min(count, frames_), channels_);
  for (const auto& block : blocks_) {
    if (at >= total) break;
    // The last block may be needed only in part: 300000 mono frames take 262144 from a full first
    // block and 37856 from the second.
    const std::size_t n = std::min(block.size(), total - at);
    if (width == SampleWidth::Float)
      std::memcpy(static_cast<float*>(out) + at, block.data(), n * sizeof(float));
    else
      widen(block.data(), n, static_cast<double*>(out) + at);
    at += n;
  }
}

void FrameBlocks::clear() {
  blocks_.clear();
  frames_ = 0;
}

}  // namespace sonarel_sound
