// The frames of a sound file as an array takes them: interleaved, FLOAT or DOUBLE, read
// straight into the array's memory where the length is known before the end, or gathered in
// blocks first where only the end tells.
#pragma once

#include <cstdint>
#include <vector>

#include "audiere.h"

namespace sonarel_sound {

enum class SampleWidth { Float, Double };

struct FileShape {
  int channels = 0;
  int rate = 0;             // Hz, the file's own
  std::int64_t length = -1;  // frames, -1 when only reading to the end can tell
};

FileShape shapeOf(audiere::SampleSource& source);

// Puts the source at frame first: by seeking where the format can, else by reading up to it.
// Returns first, or the frames the file holds when it ends before.
std::int64_t moveTo(audiere::SampleSource& source, int channels, std::int64_t first);

// Reads up to count frames from where the source stands into out (count * channels samples of
// the width); returns the frames delivered, fewer only at the end of the file.
std::int64_t readFrames(audiere::SampleSource& source, int channels, std::int64_t count, void* out,
                        SampleWidth width);

// Frames read to the end of the file in blocks of a fixed size (no block is ever copied to
// grow), then copied once into the array made for their number.
class FrameBlocks {
 public:
  // Reads from where the source stands to its end, at most limit frames.
  void readToEnd(audiere::SampleSource& source, int channels, std::int64_t limit);
  std::int64_t frames() const { return frames_; }
  // Copies the first count frames (count <= frames()) into out, in the width.
  void copyTo(std::int64_t count, void* out, SampleWidth width) const;
  void clear();

 private:
  int channels_ = 1;
  std::int64_t frames_ = 0;
  std::vector<std::vector<float>> blocks_;
};

}  // namespace sonarel_sound
