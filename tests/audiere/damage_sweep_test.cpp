// Damaged AC-3 and FLAC measured against ffmpeg (Debian's, installed by scripts/install-deps):
// at each density of one flipped bit per 100 KB ... per 100 B, with fixed seeds, the library
// delivers at least the frames ffmpeg decodes from the same file, and at least as many frames
// equal to the undamaged file's decode (each decoder against its own decode of the undamaged
// file). Silence the library puts in for damage counts for the length, not for the match.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "audiere.h"
#include "damaged_variants.h"
#include "fixtures.h"

namespace {

struct Decoded {
  std::vector<float> samples;
  int channels = 2;
  std::size_t frames() const { return samples.size() / static_cast<std::size_t>(channels); }
};

Decoded ours(const std::string& path) {
  Decoded d;
  audiere::SampleSourcePtr source = audiere::OpenSampleSource(path.c_str());
  if (!source) return d;
  int rate = 0;
  audiere::SampleFormat format;
  source->getFormat(d.channels, rate, format);
  if (d.channels <= 0) return {};
  std::vector<float> block(4096 * static_cast<std::size_t>(d.channels));
  for (int got; (got = source->read(4096, block.data())) > 0;)
    d.samples.insert(d.samples.end(), block.begin(), block.begin() + got * d.channels);
  return d;
}

// ffmpeg's decode as 32-bit float frames of the stream's own channels.
Decoded ffmpegs(const std::string& path, int channels) {
  Decoded d;
  d.channels = channels;
  const std::string command = "ffmpeg -nostdin -v quiet -i '" + path + "' -f f32le - 2>/dev/null";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return d;
  float buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, sizeof(float), 4096, pipe)) > 0;) d.samples.insert(d.samples.end(), buffer, buffer + n);
  pclose(pipe);
  d.samples.resize(d.frames() * static_cast<std::size_t>(channels));
  return d;
}

// Frames equal, within the codec's rounding, to the same frame of the undamaged decode.
std::size_t matching(const Decoded& d, const Decoded& undamaged) {
  constexpr float kRounding = 1e-4f;
  std::size_t count = 0;
  for (std::size_t f = 0; f < std::min(d.frames(), undamaged.frames()); ++f) {
    bool equal = true;
    for (std::size_t c = 0; c < static_cast<std::size_t>(d.channels); ++c) {
      const std::size_t i = f * static_cast<std::size_t>(d.channels) + c;
      equal = equal && std::fabs(d.samples[i] - undamaged.samples[i]) <= kRounding;
    }
    count += equal ? 1 : 0;
  }
  return count;
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class DamageSweep : public testing::TestWithParam<const char*> {};

TEST_P(DamageSweep, DeliversAndMatchesAtLeastWhatFfmpegDoes) {
  if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed (scripts/install-deps)";
  const std::string source = fixtures::standardDir() + "/" + GetParam();
  const Decoded ourClean = ours(source);
  const Decoded theirClean = ffmpegs(source, ourClean.channels);
  ASSERT_GT(ourClean.frames(), 0u);
  ASSERT_EQ(ourClean.frames(), theirClean.frames()) << "the undamaged file";
  const std::string original = readAll(source);
  const std::string ext = source.substr(source.rfind('.'));
  for (std::size_t bytesPerFlip : {100000, 30000, 10000, 3000, 1000, 300, 100}) {
    for (unsigned seed : {1u, 2u, 3u}) {
      const std::string path = fixtures::scratchDir() + "/sweep-" + std::to_string(bytesPerFlip) + "-" + std::to_string(seed) + ext;
      fixtures::writeBytes(path, fixtures::withFlippedBits(original, bytesPerFlip, seed));
      const Decoded mine = ours(path);
      const Decoded theirs = ffmpegs(path, ourClean.channels);
      SCOPED_TRACE("one flipped bit per " + std::to_string(bytesPerFlip) + " B, seed " + std::to_string(seed) + ": we " +
                   std::to_string(mine.frames()) + " frames, " + std::to_string(matching(mine, ourClean)) +
                   " matching; ffmpeg " + std::to_string(theirs.frames()) + ", " + std::to_string(matching(theirs, theirClean)));
      EXPECT_GE(mine.frames(), theirs.frames());
      EXPECT_GE(matching(mine, ourClean), matching(theirs, theirClean));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, DamageSweep, testing::Values("sweep.ac3", "sweep.flac"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param).substr(std::string(info.param).find('.') + 1);
                         });

}  // namespace
