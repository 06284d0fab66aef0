// MP3 decoding reads its file through the library's buffer: the samples are exactly libmpg123's
// own from its own file reading, a seek gives what a decode from the start gives, and every open, failed or not,
// closes its file (once: a second close would be a use after free under the sanitizers).
#include <dirent.h>
#include <gtest/gtest.h>
#include <mpg123.h>

#include <cstdint>
#include <fstream>
#include <vector>

#include "audio_test_support.h"
#include "decoders/mpg123_decoder.h"
#include "fixtures.h"

namespace {

int openFiles() {
  int n = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (dirent* e = readdir(dir)) n += e->d_name[0] != '.';
    closedir(dir);
  }
  return n;
}

// libmpg123 reading the file itself, 16-bit, from frame from on.
std::vector<std::int16_t> referenceDecode(const std::string& path, off_t from) {
  mpg123_handle* handle = mpg123_new(nullptr, nullptr);
  mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0.0);
  std::vector<std::int16_t> samples;
  long rate = 0;
  int channels = 0;
  int encoding = 0;
  if (mpg123_open(handle, path.c_str()) == MPG123_OK && mpg123_getformat(handle, &rate, &channels, &encoding) == MPG123_OK) {
    mpg123_format_none(handle);
    mpg123_format(handle, rate, channels, MPG123_ENC_SIGNED_16);
    if (from > 0) mpg123_seek(handle, from, SEEK_SET);
    unsigned char buffer[8192];
    for (;;) {
      std::size_t done = 0;
      const int error = mpg123_read(handle, buffer, sizeof buffer, &done);
      const auto* s = reinterpret_cast<const std::int16_t*>(buffer);
      samples.insert(samples.end(), s, s + done / 2);
      if (error != MPG123_OK && error != MPG123_NEW_FORMAT) break;
    }
  }
  mpg123_close(handle);
  mpg123_delete(handle);
  return samples;
}

std::vector<std::int16_t> decodeAll(audiere::Decoder& decoder) {
  std::vector<std::int16_t> samples;
  std::vector<std::int16_t> block(4096 * static_cast<std::size_t>(decoder.channels()));
  for (int got; (got = decoder.readPcm16(block.data(), 4096)) > 0;)
    samples.insert(samples.end(), block.begin(), block.begin() + got * decoder.channels());
  return samples;
}

TEST(Mp3Reads, SamplesAreLibmpg123sOwnFromTheStartAndAfterASeek) {
  const std::string path = audiotest::fixture("tone.mp3");
  std::unique_ptr<audiere::Decoder> decoder = audiere::openMpg123Decoder(path);
  ASSERT_TRUE(decoder);
  const std::vector<std::int16_t> ours = decodeAll(*decoder);
  ASSERT_GT(ours.size(), 40000u);
  EXPECT_EQ(ours, referenceDecode(path, 0));
  // After a seek, what a decode from the start gives there (libmpg123's own seek, with its 4
  // frames of preroll, decodes this file's first frames after the target as silence).
  ASSERT_TRUE(decoder->seek(12345));
  const std::vector<std::int16_t> tail(ours.begin() + 12345 * decoder->channels(), ours.end());
  EXPECT_EQ(decodeAll(*decoder), tail);
  EXPECT_NE(referenceDecode(path, 12345), tail);
}

TEST(Mp3Reads, EveryOpenClosesItsFile) {
  const std::string junk = fixtures::scratchDir() + "/junk.mp3";
  std::ofstream(junk) << std::string(3000, 'x');
  const int before = openFiles();
  for (int i = 0; i < 20; ++i) {
    EXPECT_FALSE(audiere::openMpg123Decoder(junk));
    EXPECT_FALSE(audiere::openMpg123Decoder(junk + ".missing"));
    std::unique_ptr<audiere::Decoder> good = audiere::openMpg123Decoder(audiotest::fixture("tone.mp3"));
    ASSERT_TRUE(good);
    std::int16_t block[2048];
    good->readPcm16(block, 1024);
    float floats[2048];
    good->read(floats, 512);  // the other encoding: a reopen on the same file
  }
  EXPECT_EQ(openFiles(), before);
}

}  // namespace
