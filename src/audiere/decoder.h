// A decoder of one opened file, producing interleaved float frames. Used by one thread at a
// time (its sample source serialises the calls).
#pragma once

#include <cstdint>

namespace audiere {

class Decoder {
 public:
  virtual ~Decoder() = default;
  virtual int channels() const = 0;
  virtual int rate() const = 0;
  // Frames; an estimate for some formats (an MP3 without a length header). 0 when unknown.
  virtual std::int64_t length() const = 0;
  virtual bool seekable() const = 0;
  // Reads up to frames frames into out; 0 at the end, on a read error or a truncated file.
  virtual int read(float* out, int frames) = 0;
  virtual bool seek(std::int64_t frame) = 0;
};

}  // namespace audiere
