// 16-bit sources stream their samples as they are (AL_FORMAT_*16): which sources take that path,
// and that what they play is what the float path plays from the same file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "audio_test_support.h"
#include "fixtures.h"
#include "engine/output_stream.h"

namespace {

using audiotest::fixture;
using audiotest::kRate;

struct Rendered {
  bool pcm16 = false;
  fixtures::Audio audio;
};

Rendered play(const std::string& path, bool streaming, float pan = 0.0f) {
  Rendered r;
  audiere::AudioDevicePtr device = audiotest::manualDevice();
  EXPECT_TRUE(device);
  audiere::OutputStreamPtr stream = audiotest::openStream(device, path, streaming);
  EXPECT_TRUE(stream) << path;
  if (!stream) return r;
  r.pcm16 = audiere::queuesPcm16(stream.get());
  stream->setPan(pan);
  stream->play();
  r.audio = audiotest::render(device, 1.0);
  return r;
}

double maxDifference(const fixtures::Audio& a, const fixtures::Audio& b) {
  EXPECT_EQ(a.samples.size(), b.samples.size());
  double most = 0.0;
  for (std::size_t i = 0; i < std::min(a.samples.size(), b.samples.size()); ++i)
    most = std::max(most, std::fabs(static_cast<double>(a.samples[i]) - b.samples[i]));
  return most;
}

struct Case {
  const char* file;
  bool pcm16;
};

// 16-bit PCM (WAV, AIFF, FLAC) and MP3 (mpg123 makes 16 bits) take the 16-bit path; float,
// ADPCM, 24-bit, Vorbis and modules stay float.
const Case kCases[] = {
    {"tone.wav", true},        {"tone.aiff", true},        {"tone16.flac", true},
    {"tone.mp3", true},        {"tone-float.wav", false},  {"tone-adpcm.wav", false},
    {"tone24.flac", false},    {"tone.ogg", false},        {"tone.mod", false},
};

TEST(Pcm16Path, StreamsOfSixteenBitSourcesPlayWhatTheFloatPathPlays) {
  const Rendered floatWav = play(fixture("tone-float.wav"), true);
  ASSERT_FALSE(floatWav.pcm16);
  const double toneRms = fixtures::rms(floatWav.audio, 0, kRate / 10, fixtures::npos);
  ASSERT_NEAR(toneRms, 0.5 / std::sqrt(2.0), 0.01);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    const Rendered streamed = play(fixture(c.file), true);
    EXPECT_EQ(streamed.pcm16, c.pcm16);
    // A sound decoded into memory goes through the float read: the reference for the same file.
    const Rendered inMemory = play(fixture(c.file), false);
    EXPECT_FALSE(inMemory.pcm16);
    ASSERT_EQ(streamed.audio.samples.size(), floatWav.audio.samples.size());
    // One 16-bit step is 3e-5; a misread sample, channel or frame is far off.
    if (c.pcm16) {
      EXPECT_LT(maxDifference(streamed.audio, inMemory.audio), 2e-4);
    }
    if (std::string(c.file) == "tone.mod") continue;  // a square wave at the nearest ProTracker pitch
    for (int channel = 0; channel < 2; ++channel) {
      EXPECT_NEAR(fixtures::rms(streamed.audio, channel, kRate / 10, fixtures::npos), toneRms, toneRms * 0.05)
          << "channel " << channel;
      EXPECT_NEAR(fixtures::dominantFrequency(streamed.audio, channel, kRate / 10, fixtures::npos), 1000.0, 3.0)
          << "channel " << channel;
    }
  }
  // The same tone stored as 16-bit and as float WAV plays the same samples.
  EXPECT_LT(maxDifference(play(fixture("tone.wav"), true).audio, floatWav.audio), 2e-4);
}

TEST(Pcm16Path, MonoSixteenBitStreamsAndPans) {
  const std::string path = fixtures::scratchDir() + "/mono16.wav";
  fixtures::writeSound(path, fixtures::Format::Wav, fixtures::Signal{{1000.0}, 1.5, kRate, 1});
  const Rendered centre = play(path, true);
  EXPECT_TRUE(centre.pcm16);
  EXPECT_LT(maxDifference(centre.audio, play(path, false).audio), 2e-4);
  EXPECT_NEAR(fixtures::dominantFrequency(centre.audio, 0, kRate / 10, fixtures::npos), 1000.0, 3.0);
  const Rendered left = play(path, true, -1.0f);
  EXPECT_TRUE(left.pcm16);
  EXPECT_GT(fixtures::rms(left.audio, 0, kRate / 10, fixtures::npos), 0.2);
  EXPECT_LT(fixtures::rms(left.audio, 1, kRate / 10, fixtures::npos), 1e-4);
}

}  // namespace
