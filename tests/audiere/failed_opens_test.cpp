// Failed opens lose no memory: the crafted Ogg files that made libsndfile and libvorbisfile
// lose some are refused before those libraries see them, and 2000 failed opens of damaged files
// of every format with a decoder library of its own pass LeakSanitizer with no suppression for
// a decoder library.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "audio_test_support.h"
#include "damaged_variants.h"
#include "fixtures.h"

namespace {

using audiere::SampleSourcePtr;

// Channels of the file's decoder (0 when it has none), after reading a block as a player would.
int openAndTouch(const std::string& path) {
  SampleSourcePtr source = audiere::OpenSampleSource(path.c_str());
  if (!source) return 0;
  int channels = 0;
  int rate = 0;
  audiere::SampleFormat format;
  source->getFormat(channels, rate, format);
  if (channels > 0) {
    std::vector<float> block(1024 * static_cast<std::size_t>(channels));
    (void)source->read(1024, block.data());
  }
  return channels;
}

std::string damaged(const std::string& name) { return fixtures::standardDir() + "/damaged/" + name; }

TEST(FailedOpens, CraftedOggFilesAreRefusedAndAGoodChainPlaysBothLinks) {
  for (const char* refused : {"tone-badpage-badheader.ogg", "tone-opuspage-badheader.ogg", "tone-chain-badlink.ogg",
                              "tone-chain-badcomment.ogg"})
    EXPECT_EQ(openAndTouch(damaged(refused)), 0) << refused;

  SampleSourcePtr one = audiere::OpenSampleSource(audiotest::fixture("tone.ogg").c_str());
  SampleSourcePtr chain = audiere::OpenSampleSource(damaged("tone-chain.ogg").c_str());
  ASSERT_TRUE(one && chain);
  EXPECT_EQ(chain->getLength(), 2 * one->getLength());
}

// The damaged files of these sources that open to nothing.
std::vector<std::string> failingOpens() {
  const std::vector<std::string> sources{"tone.ogg",     "tone16.flac",   "tone24.flac", "tone.mp3", "tone.spx",
                                         "tone-aac.m4a", "tone-alac.m4a", "tone.wv",     "tone.ac3"};
  std::vector<std::string> failing;
  for (const std::string& path : fixtures::damagedSet(fixtures::standardDir())) {
    const std::string name = std::filesystem::path(path).filename().string();
    for (const std::string& source : sources) {
      const std::string stem = source.substr(0, source.rfind('.')) + "-";
      const std::string ext = source.substr(source.rfind('.'));
      if (name.rfind(stem, 0) == 0 && name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0 &&
          openAndTouch(path) == 0)
        failing.push_back(path);
    }
  }
  return failing;
}

TEST(FailedOpens, TwoThousandOfEveryFormatLoseNoMemory) {
  const std::vector<std::string> files = failingOpens();
  ASSERT_GE(files.size(), 40u);
  for (int i = 0; i < 2000; ++i) openAndTouch(files[static_cast<std::size_t>(i) % files.size()]);
#if defined(__SANITIZE_ADDRESS__)
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "LeakSanitizer's report is above";
#else
  GTEST_SKIP() << "the opens ran; their leak check needs LeakSanitizer (scripts/test --sanitize)";
#endif
}

}  // namespace
