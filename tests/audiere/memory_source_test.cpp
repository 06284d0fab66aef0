// Sample sources over a caller's frames: a copy made during the call, played at its own rate
// through the rate converter; streams give their OpenAL source and buffers back when released.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio_test_support.h"

namespace {

using audiere::SampleSourcePtr;

// One channel of samples starting at phase zero and peaking at amplitude; frames sets the length,
// so passing frames equal to rate gives exactly one second.
std::vector<float> sine(int frames, int rate, double hz, double amplitude) {
  std::vector<float> out(static_cast<std::size_t>(frames));
  for (int i = 0; i < frames; ++i)
    out[static_cast<std::size_t>(i)] = static_cast<float>(amplitude * std::sin(2 * M_PI * hz * i / rate));
  return out;
}

TEST(MemorySource, HoldsACopyOfTheFramesTakenDuringTheCall) {
  std::vector<float> frames = {0.1f, -0.1f, 0.2f, -0.2f, 0.3f, -0.3f};
  SampleSourcePtr source = audiere::CreateMemorySampleSource(frames.data(), 3, 2, 8000, audiere::SF_FLOAT);
  ASSERT_TRUE(source);
  // Same size, so the vector keeps its storage and the very floats handed to the source become
  // 9.0. A source that had kept the pointer instead of copying would return 9.0 in the reads
  // below.
  frames.assign(frames.size(), 9.0f);
  int channels = 0, rate = 0;
  // Starts at a value other than the expected one, so the check below passes only if getFormat
  // wrote it.
  audiere::SampleFormat format = audiere::SF_U8;
  source->getFormat(channels, rate, format);
  EXPECT_EQ(channels, 2);
  EXPECT_EQ(rate, 8000);
  EXPECT_EQ(format, audiere::SF_FLOAT);
  EXPECT_EQ(source->getLength(), 3);
  EXPECT_EQ(source->getTagCount(), 0);
  std::vector<float> read(6, 0.0f);
  EXPECT_EQ(source->read(3, read.data()), 3);
  EXPECT_EQ(read, (std::vector<float>{0.1f, -0.1f, 0.2f, -0.2f, 0.3f, -0.3f}));
  EXPECT_EQ(source->read(3, read.data()), 0);
  // Positions count frames, not samples: frame 2 is the last of three and starts at sample 4, so a
  // read of 3 frames gives 1 and its first sample is 0.3.
  source->setPosition(2);
  EXPECT_EQ(source->read(3, read.data()), 1);
  EXPECT_EQ(read[0], 0.3f);
}

TEST(MemorySource, FilledInPlaceHoldsWhatTheFillWroteAndRefusesWithoutCallingIt) {
  // The fill gets the destination and the caller's own pointer, here this struct, where it counts
  // its calls. It writes 6 floats, which is 3 frames of 2 channels, the size asked for below.
  struct Fill {
    int calls = 0;
    static void write(void* out, void* self) {
      ++static_cast<Fill*>(self)->calls;
      auto* samples = static_cast<float*>(out);
      for (int i = 0; i < 6; ++i) samples[i] = 0.1f * static_cast<float>(i);
    }
  } fill;
  SampleSourcePtr source = audiere::CreateMemorySampleSource(3, 2, 8000, audiere::SF_FLOAT, &Fill::write, &fill);
  ASSERT_TRUE(source);
  EXPECT_EQ(fill.calls, 1);
  EXPECT_EQ(source->getLength(), 3);
  float read[6] = {};
  ASSERT_EQ(source->read(3, read), 3);
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(read[i], 0.1f * static_cast<float>(i));

  // A missing fill, no frames and a rate of 999 are each refused. The count must still be 1 from
  // the successful creation above, so the arguments have to be checked before the fill runs.
  EXPECT_FALSE(SampleSourcePtr(audiere::CreateMemorySampleSource(3, 2, 8000, audiere::SF_FLOAT, nullptr, nullptr)));
  EXPECT_FALSE(SampleSourcePtr(audiere::CreateMemorySampleSource(0, 2, 8000, audiere::SF_FLOAT, &Fill::write, &fill)));
  EXPECT_FALSE(SampleSourcePtr(audiere::CreateMemorySampleSource(3, 2, 999, audiere::SF_FLOAT, &Fill::write, &fill)));
  EXPECT_EQ(fill.calls, 1) << "a refused source calls no fill";
}

TEST(MemorySource, RefusesWhatCannotBeAudio) {
  const float frame[2] = {0.0f, 0.0f};
  struct Case {
    const void* samples;
    int frames, channels, rate;
    audiere::SampleFormat format;
  };
  // Each row breaks one argument and keeps the others usable, so a failure points at a single
  // check. The row with 65 channels has only two floats behind it and must be refused before any
  // sample is read.
  const Case cases[] = {
      {nullptr, 1, 1, 8000, audiere::SF_FLOAT}, {frame, 0, 1, 8000, audiere::SF_FLOAT},
      {frame, -1, 1, 8000, audiere::SF_FLOAT},  {frame, 1, 0, 8000, audiere::SF_FLOAT},
      {frame, 1, 65, 8000, audiere::SF_FLOAT},  {frame, 1, 1, 999, audiere::SF_FLOAT},
      {frame, 1, 1, 768001, audiere::SF_FLOAT},
  };
  for (const Case& c : cases) {
    SampleSourcePtr source = audiere::CreateMemorySampleSource(c.samples, c.frames, c.channels, c.rate, c.format);
    EXPECT_FALSE(source) << c.frames << " frames, " << c.channels << " channels, " << c.rate << " Hz";
  }
}

// 8 kHz frames on a 44.1 kHz mix keep their pitch, and the level of the same tone at the mix's rate.
TEST(MemorySource, PlaysAtItsOwnRateOnTheMix) {
  // Plays one second of 440 Hz made at the given rate on a device of its own and returns the first
  // half second of the mix, so the tone cannot end inside the render.
  const auto play = [](int rate) {
    audiere::AudioDevicePtr device = audiotest::manualDevice();
    const std::vector<float> tone = sine(rate, rate, 440.0, 0.5);
    audiere::OutputStreamPtr stream = audiere::OpenSound(
        device, audiere::CreateMemorySampleSource(tone.data(), rate, 1, rate, audiere::SF_FLOAT), false);
    // An ASSERT would need a function returning void, and this lambda returns audio, hence the
    // separate check before play.
    EXPECT_TRUE(stream);
    if (stream) stream->play();
    return audiotest::render(device, 0.5);
  };
  const fixtures::Audio converted = play(8000);
  const fixtures::Audio native = play(44100);
  // Frames 4410 to 22050 are 0.1 s to 0.5 s of the mix, which leaves the start of the sound out of
  // the measurement.
  EXPECT_NEAR(fixtures::dominantFrequency(converted, 0, 4410, 22050), 440.0, 3.0);
  const double level = fixtures::rms(converted, 0, 4410, 22050);
  // The ratio below would also be near 1 for two equally faint renders, so the level needs a floor
  // of its own.
  EXPECT_GT(level, 0.1);
  EXPECT_NEAR(level / fixtures::rms(native, 0, 4410, 22050), 1.0, 0.02);
}

// 10 ms, shorter than one mixed block: repeating, it sounds on for a whole second.
TEST(MemorySource, ARepeatingSoundShorterThanABlockLoops) {
  audiere::AudioDevicePtr device = audiotest::manualDevice();
  // 441 frames at 44100 Hz hold exactly 10 cycles of 1000 Hz, so the end meets the start without a
  // jump when the sound repeats.
  const std::vector<float> tone = sine(441, 44100, 1000.0, 0.5);
  audiere::OutputStreamPtr stream = audiere::OpenSound(
      device, audiere::CreateMemorySampleSource(tone.data(), 441, 1, 44100, audiere::SF_FLOAT), true);
  ASSERT_TRUE(stream);
  stream->setRepeat(true);
  stream->play();
  const fixtures::Audio out = audiotest::render(device, 1.0);
  EXPECT_TRUE(stream->isPlaying());
  // Frame 40000 lies more than 90 passes of 441 frames in, so sound there can only come from
  // repeating.
  EXPECT_GT(fixtures::rms(out, 0, 40000, 44100), 0.1);
  EXPECT_EQ(audiere::GetUnderrunCount(device.get()), 0);
}

TEST(SourceUsage, StreamsGiveTheirSourceAndBuffersBackWhenReleased) {
  audiere::AudioDevicePtr device = audiotest::manualDevice();
  const std::vector<float> tone = sine(441, 44100, 1000.0, 0.5);
  std::vector<audiere::OutputStreamPtr> streams;
  for (int i = 0; i < 3; ++i) {
    streams.emplace_back(audiere::OpenSound(
        device, audiere::CreateMemorySampleSource(tone.data(), 441, 1, 44100, audiere::SF_FLOAT), false));
    ASSERT_TRUE(streams.back());
    streams.back()->play();
  }
  const audiere::SourceUsage playing = audiere::GetSourceUsage(device.get());
  EXPECT_EQ(playing.sources, 3);
  EXPECT_GT(playing.buffers, 0);
  // Without repeat, the 441 frames are over well within four blocks, so the streams have ended
  // here while the vector still holds them.
  audiotest::renderFrames(device, 4 * audiotest::kBlockFrames);
  EXPECT_EQ(audiere::GetSourceUsage(device.get()).sources, 3) << "an ended stream keeps its source until released";
  streams.clear();
  // The counts are read only after two more blocks are mixed, so the test does not demand that
  // everything is given back inside clear() itself.
  audiotest::renderFrames(device, 2 * audiotest::kBlockFrames);
  const audiere::SourceUsage released = audiere::GetSourceUsage(device.get());
  EXPECT_EQ(released.sources, 0);
  EXPECT_EQ(released.buffers, 0);
  // A null device is a permitted argument and counts as having no sources.
  EXPECT_EQ(audiere::GetSourceUsage(nullptr).sources, 0);
}

}  // namespace
