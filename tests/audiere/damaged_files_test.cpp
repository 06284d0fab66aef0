// Damaged variants of every format: no crash, no hang, nothing printed, the length what read()
// delivers (or unknown until the end), samples within -1..1.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "audio_test_support.h"
#include "damaged_variants.h"
#include "fixtures.h"
#include "standard_set.h"

namespace {

using audiere::SampleSourcePtr;

struct Reading {
  std::int64_t frames = 0;
  long outside = 0;  // samples outside -1..1, NaN included
};

// Reads to the end (at most ten minutes).
Reading readToEnd(audiere::SampleSource* source, int channels, int rate) {
  std::vector<float> block(4096 * static_cast<std::size_t>(channels));
  Reading r;
  // The cap is tested before each block, so a source that never ends stops at ten minutes plus at
  // most 4095 frames. At 44100 Hz the cap is 26460000 frames.
  while (r.frames < std::int64_t{600} * rate) {
    const int got = source->read(4096, block.data());
    if (got <= 0) break;
    // The range test is negated because both comparisons are false for NaN, which is thereby
    // counted as outside.
    for (std::size_t i = 0; i < static_cast<std::size_t>(got) * static_cast<std::size_t>(channels); ++i)
      if (!(block[i] >= -1.0f && block[i] <= 1.0f)) ++r.outside;
    r.frames += got;
  }
  return r;
}

// Keeps its defaults when the file does not open or reports no usable format; decodes then stays
// false and the test skips the length checks.
struct Outcome {
  bool decodes = false;
  int lengthBefore = 0;
  int lengthAfter = 0;
  Reading first;
  Reading fromMiddle;
  int lengthFromMiddle = 0;
};

Outcome openAndRead(const std::string& path) {
  Outcome o;
  SampleSourcePtr source = audiere::OpenSampleSource(path.c_str());
  if (!source) return o;
  // The values are dropped: fetching them is what puts the tag code through the damaged input.
  for (int i = 0; i < source->getTagCount(); ++i) (void)source->getTagValue(i);
  int channels = 0;
  int rate = 0;
  audiere::SampleFormat format;
  source->getFormat(channels, rate, format);
  if (channels <= 0 || rate <= 0) return o;
  o.decodes = true;
  o.lengthBefore = source->getLength();
  o.first = readToEnd(source.get(), channels, rate);
  o.lengthAfter = source->getLength();
  // Halving rounds down: after 1001 frames the position is 500, and 501 frames must follow.
  source->setPosition(static_cast<int>(o.first.frames / 2));
  o.fromMiddle = readToEnd(source.get(), channels, rate);
  o.lengthFromMiddle = source->getLength();
  return o;
}

class DamagedFiles : public testing::TestWithParam<std::string> {};

TEST_P(DamagedFiles, DecodeQuietlyWithinRangeAndAsLongAsTheirLength) {
  const std::string& path = GetParam();
  ASSERT_TRUE(std::filesystem::exists(path)) << path;
  // Capturing covers the opening and both reads, and ends before the early return below, so a file
  // that cannot be decoded must still print nothing.
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  const Outcome o = openAndRead(path);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  if (!o.decodes) return;
  // -1 means the length is not known yet, which is accepted only here; once the end has been
  // reached, the exact count is required.
  if (o.lengthBefore != -1) {
    EXPECT_EQ(o.lengthBefore, o.first.frames) << "length before reading";
  }
  EXPECT_EQ(o.lengthAfter, o.first.frames) << "length at the end";
  EXPECT_EQ(o.first.outside + o.fromMiddle.outside, 0) << "samples outside -1..1";
  EXPECT_EQ(o.fromMiddle.frames, o.first.frames - o.first.frames / 2) << "read from the middle";
  EXPECT_EQ(o.lengthFromMiddle, o.first.frames) << "length after reading from the middle";
}

// GoogleTest takes only letters, digits and underscores in these names, so "tone.wav" becomes
// "tone_wav". Names within one suite must still differ after the replacement.
std::string testName(const testing::TestParamInfo<std::string>& info) {
  std::string name = std::filesystem::path(info.param).filename().string();
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

std::vector<std::string> undamagedSet() {
  std::vector<std::string> paths;
  for (const fixtures::SetEntry& e : fixtures::standardSounds()) paths.push_back(fixtures::standardDir() + "/" + e.name);
  return paths;
}

// The file list is built when the tests are registered, before any of them runs.
INSTANTIATE_TEST_SUITE_P(Variants, DamagedFiles, testing::ValuesIn(fixtures::damagedSet(fixtures::standardDir())), testName);
// The undamaged files hold to the same.
INSTANTIATE_TEST_SUITE_P(Originals, DamagedFiles, testing::ValuesIn(undamagedSet()), testName);

}  // namespace
