// The 16-bit read of a sample source whose data is 16-bit integer PCM: the stream core queues
// such samples as they are instead of through the float conversion of the public read().
#pragma once

#include <cstdint>

namespace audiere {

class Pcm16Reader {
 public:
  // Whether readPcm16 gives the source's samples without loss (decodes the file's header first).
  virtual bool hasPcm16() = 0;
  // Like SampleSource::read, in interleaved 16-bit frames of the source's channel count.
  virtual int readPcm16(int frameCount, std::int16_t* buffer) = 0;

 protected:
  ~Pcm16Reader() = default;
};

}  // namespace audiere
