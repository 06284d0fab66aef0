// A stream whose file rate is not the device's is converted before OpenAL sees it: its length,
// position and seeks stay in the file's frames, and it ends and loops as any other.
#include <gtest/gtest.h>

#include "audio_test_support.h"
#include "fixtures.h"

namespace {

using audiere::AudioDevicePtr;
using audiere::OutputStreamPtr;
using audiere::StopEvent;
using audiotest::kRate;

constexpr int kFileRate = 48000;

struct Converted {
  AudioDevicePtr device = audiotest::manualDevice();
  audiere::RefPtr<audiotest::RecordingCallback> callback = new audiotest::RecordingCallback();
  OutputStreamPtr stream;

  Converted() {
    const std::string path = fixtures::scratchDir() + "/tone48k.wav";
    fixtures::writeSound(path, fixtures::Format::Wav, fixtures::Signal{{1000.0}, 1.0, kFileRate, 2, 0.5});
    device->registerCallback(callback.get());
    stream = audiotest::openStream(device, path);
  }
};

TEST(RateConversion, LengthPositionAndSeeksInTheFilesFrames) {
  Converted c;
  ASSERT_TRUE(c.stream);
  EXPECT_EQ(c.stream->getLength(), kFileRate);
  c.stream->play();
  const fixtures::Audio out = audiotest::render(c.device, 0.5);
  EXPECT_NEAR(c.stream->getPosition(), kFileRate / 2, 64);
  EXPECT_NEAR(fixtures::dominantFrequency(out, 0, kRate / 10, out.samples.size() / 2), 1000.0, 1.0)
      << "played at its own pitch";

  c.stream->setPosition(3 * kFileRate / 4);
  EXPECT_EQ(c.stream->getPosition(), 3 * kFileRate / 4);
  // The first block fades out the sound before the seek.
  audiotest::renderFrames(c.device, audiotest::kBlockFrames + kRate / 10);
  EXPECT_NEAR(c.stream->getPosition(), 3 * kFileRate / 4 + kFileRate / 10, 64);
}

TEST(RateConversion, EndsWithItsEventAndAtItsLength) {
  Converted c;
  ASSERT_TRUE(c.stream);
  c.stream->play();
  const fixtures::Audio out = audiotest::render(c.device, 1.2);
  EXPECT_FALSE(c.stream->isPlaying());
  ASSERT_TRUE(audiere::WaitForEvents(c.device.get(), 20000));
  EXPECT_EQ(c.callback->count(StopEvent::STREAM_ENDED), 1);
  // The whole second of the file was heard, and nothing after it.
  EXPECT_GT(fixtures::rms(out, 0, kRate * 9 / 10, kRate * 99 / 100), 0.3);
  EXPECT_EQ(fixtures::firstNonSilent(out, 1e-3f, kRate + kRate / 100), fixtures::npos);
}

TEST(RateConversion, RepeatLoopsWithoutEnding) {
  Converted c;
  ASSERT_TRUE(c.stream);
  c.stream->setRepeat(true);
  c.stream->play();
  const fixtures::Audio out = audiotest::render(c.device, 2.5);
  EXPECT_TRUE(c.stream->isPlaying());
  EXPECT_NEAR(fixtures::rms(out, 0, 2 * kRate, 2 * kRate + kRate / 2), 0.5 / 1.41421356, 0.01) << "on its second loop";
  EXPECT_NEAR(c.stream->getPosition(), kFileRate / 2, 64);
  // Converted afresh from each start, the loop's seam steps no more than the tone itself.
  EXPECT_LE(fixtures::largestStep(out, 0, kRate / 2, out.samples.size() / 2),
            1.1 * fixtures::largestStep(out, 0, kRate / 10, kRate / 2));
  ASSERT_TRUE(audiere::WaitForEvents(c.device.get(), 20000));
  EXPECT_EQ(c.callback->count(StopEvent::STREAM_ENDED), 0);
}

}  // namespace
