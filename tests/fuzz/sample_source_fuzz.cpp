// libFuzzer entry over the audio library's file reading: the bytes are written to a file and
// opened as a sample source (tags, read to the end, seek to the middle, read again). Any
// sample outside -1..1 or a length other than what was read is a finding, as a crash is.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "audiere.h"

namespace {

const std::string& inputPath() {
  static const std::string path = [] {
    char pattern[] = "/tmp/sonarel-fuzz-XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd < 0) std::abort();
    ::close(fd);
    return std::string(pattern);
  }();
  return path;
}

// Frames read to the end, at most ten minutes of them; aborts on a sample outside -1..1.
long readToEnd(audiere::SampleSource* source, int channels, int rate) {
  std::vector<float> block(4096 * static_cast<std::size_t>(channels));
  long frames = 0;
  while (frames < 600L * rate) {
    const int got = source->read(4096, block.data());
    if (got <= 0) break;
    for (std::size_t i = 0; i < static_cast<std::size_t>(got) * static_cast<std::size_t>(channels); ++i)
      if (!(block[i] >= -1.0f && block[i] <= 1.0f)) std::abort();
    frames += got;
  }
  return frames;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(inputPath().c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  audiere::SampleSourcePtr source = audiere::OpenSampleSource(inputPath().c_str());
  if (!source) return 0;
  for (int i = 0; i < source->getTagCount(); ++i) {
    if (!source->getTagKey(i) || !source->getTagValue(i)) std::abort();
  }
  int channels = 0;
  int rate = 0;
  audiere::SampleFormat format;
  source->getFormat(channels, rate, format);
  if (channels <= 0 || rate <= 0) return 0;
  const long frames = readToEnd(source.get(), channels, rate);
  if (source->getLength() != frames && frames < 600L * rate) std::abort();
  source->setPosition(static_cast<int>(frames / 2));
  readToEnd(source.get(), channels, rate);
  return 0;
}
