// A decoder of one opened file, producing interleaved float frames, and 16-bit ones when its
// data is 16-bit PCM. Used by one thread at a time (its sample source serialises the calls).
#pragma once

#include <cstdint>

namespace audiere {

class Decoder {
 public:
  virtual ~Decoder() = default;
  virtual int channels() const = 0;
  virtual int rate() const = 0;
  // Frames the file holds, -1 when that cannot be known before the end (a truncated file, an
  // MP3 without a trustworthy length header). Frames lost to damage in the middle count.
  virtual std::int64_t length() const = 0;
  virtual bool seekable() const = 0;
  // Reads up to frames frames into out; 0 at the end, on a read error or a truncated file.
  // Samples should be within -1..1; the sample source clamps those that are not.
  virtual int read(float* out, int frames) = 0;
  // Whether readPcm16 gives the file's own samples (16-bit PCM, or a decoder that makes 16 bits).
  virtual bool pcm16() const { return false; }
  // As read, in 16-bit samples; only called when pcm16().
  virtual int readPcm16(std::int16_t*, int) { return 0; }
  virtual bool seek(std::int64_t frame) = 0;
};

}  // namespace audiere
