// Playback measured on the rendered mix of a manual-clock device: volume, pan, pitch, stop,
// resume, reset, position and seamless repeat.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "audio_test_support.h"
#include "fixtures.h"

namespace {

using audiere::AudioDevicePtr;
using audiere::OutputStreamPtr;
using audiotest::fixture;
using audiotest::kRate;

// A sine's RMS is its amplitude divided by the square root of 2, here about 0.354.
constexpr double kToneRms = 0.5 / 1.4142135623730951;  // the fixtures' 1 kHz tone, amplitude 0.5

// Frames [0.1 s, end): past the start of the source.
double level(const fixtures::Audio& a, int channel) {
  // Samples are interleaved stereo, so half the sample count is the number of frames, which is the
  // unit of the range.
  return fixtures::rms(a, channel, kRate / 10, a.samples.size() / 2);
}

// One stream on a manual-clock device of its own: sound advances only when a test renders that
// device, and two instances never mix. The device is declared first, so the stream is destroyed
// before it. The constructor uses EXPECT because gtest's ASSERT macros return from the function,
// which a constructor does not allow.
struct Playing {
  AudioDevicePtr device = audiotest::manualDevice();
  OutputStreamPtr stream;

  explicit Playing(const std::string& path, bool streaming = true) {
    EXPECT_TRUE(device);
    stream = audiotest::openStream(device, path, streaming);
    EXPECT_TRUE(stream) << path;
  }
};

TEST(Playback, FullVolumeAtTheCentreKeepsTheLevel) {
  Playing p(fixture("tone.wav"));
  p.stream->play();
  const fixtures::Audio out = audiotest::render(p.device, 0.5);
  ASSERT_EQ(out.rate, kRate);
  EXPECT_NEAR(level(out, 0), kToneRms, kToneRms * 0.02);
  EXPECT_NEAR(level(out, 1), kToneRms, kToneRms * 0.02);
  EXPECT_NEAR(fixtures::dominantFrequency(out, 0, kRate / 10, out.samples.size() / 2), 1000.0, 3.0);
}

TEST(Playback, HalfVolumeHalvesTheLevel) {
  // Separate devices keep the two renders apart; on a shared one each level would be that of the
  // sum.
  Playing full(fixture("tone.wav"));
  Playing half(fixture("tone.wav"));
  half.stream->setVolume(0.5f);
  EXPECT_FLOAT_EQ(half.stream->getVolume(), 0.5f);
  full.stream->play();
  half.stream->play();
  const fixtures::Audio a = audiotest::render(full.device, 0.5);
  const fixtures::Audio b = audiotest::render(half.device, 0.5);
  // The ratio of the two levels tests the volume alone, whatever level the tone itself has.
  for (int channel = 0; channel < 2; ++channel)
    EXPECT_NEAR(level(b, channel) / level(a, channel), 0.5, 0.01) << "channel " << channel;

  // OpenAL ramps a gain change over one rendered block (no click), then it holds.
  half.stream->setVolume(0.0f);
  const fixtures::Audio muted = audiotest::render(half.device, 0.2);
  // The peak is taken from frame 1024 on, past the gain ramp, and must then be exactly zero, not
  // merely quiet.
  EXPECT_EQ(fixtures::peak(muted, 0, 1024, muted.samples.size() / 2), 0.0);
}

struct PanCase {
  const char* label;
  int channels;
  float pan;
  // The channel opposite the pan: pan -1 (left) silences channel 1, pan 1 silences channel 0.
  int silentChannel;  // -1: none
};

// gtest calls this to show the parameter in its messages; without it the struct would be dumped as
// raw bytes.
void PrintTo(const PanCase& c, std::ostream* os) { *os << c.label; }

class Pan : public testing::TestWithParam<PanCase> {};

TEST_P(Pan, FullPanSilencesTheFarChannel) {
  const PanCase& c = GetParam();
  std::string path = fixture("tone.wav");
  // The mono cases write their own file, since a source with one channel must be panned into two
  // outputs. Its 1.0 s outlasts the 0.5 s rendered.
  if (c.channels == 1) {
    path = fixtures::scratchDir() + "/mono.wav";
    fixtures::writeSound(path, fixtures::Format::Wav, fixtures::Signal{{1000.0}, 1.0, kRate, 1});
  }
  Playing p(path);
  p.stream->setPan(c.pan);
  EXPECT_FLOAT_EQ(p.stream->getPan(), c.pan);
  p.stream->play();
  const fixtures::Audio out = audiotest::render(p.device, 0.5);
  const double left = level(out, 0);
  const double right = level(out, 1);
  if (c.silentChannel < 0) {
    EXPECT_NEAR(left / right, 1.0, 0.01);
    // Equal channels alone would also pass if both were almost silent, so a minimum level is
    // required as well.
    EXPECT_GT(left, 0.1);
  } else {
    const double silent = c.silentChannel == 0 ? left : right;
    const double loud = c.silentChannel == 0 ? right : left;
    EXPECT_LT(silent, 1e-6);
    EXPECT_GT(loud, 0.25);
  }
}

// The labels become the suffixes of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Pan,
                         testing::Values(PanCase{"StereoLeft", 2, -1.0f, 1}, PanCase{"StereoRight", 2, 1.0f, 0},
                                         PanCase{"StereoCentre", 2, 0.0f, -1}, PanCase{"MonoLeft", 1, -1.0f, 1},
                                         PanCase{"MonoRight", 1, 1.0f, 0}, PanCase{"MonoCentre", 1, 0.0f, -1}),
                         [](const testing::TestParamInfo<PanCase>& info) { return std::string(info.param.label); });

TEST(Playback, HalfwayPanLeansWithoutSilencing) {
  Playing p(fixture("tone.wav"));
  p.stream->setPan(-0.5f);
  p.stream->play();
  const fixtures::Audio out = audiotest::render(p.device, 0.4);
  // Only the direction and a rough strength of the lean are fixed, not an exact pan law: left at
  // least 1.5 times right, and right still audible.
  EXPECT_GT(level(out, 0), 1.5 * level(out, 1));
  EXPECT_GT(level(out, 1), 0.01);
}

TEST(Playback, PitchShiftChangesFrequencyAndSpeed) {
  for (const auto& [shift, path] : {std::pair{1.5f, fixture("tone.wav")}, std::pair{0.5f, fixture("tone.wav")},
                                   std::pair{1.5f, fixture("tone.opus")}}) {
    Playing p(path);
    p.stream->setPitchShift(shift);
    EXPECT_FLOAT_EQ(p.stream->getPitchShift(), shift);
    p.stream->play();
    const fixtures::Audio out = audiotest::render(p.device, 0.5);
    // A shift of 1.5 turns the 1000 Hz tone into 1500 Hz, a shift of 0.5 into 500 Hz.
    EXPECT_NEAR(fixtures::dominantFrequency(out, 0, kRate / 10, out.samples.size() / 2), 1000.0 * shift, 5.0)
        << path << " at " << shift;
    // Playback rate: the source advanced by shift times the rendered time.
    const double sourceRate = path.ends_with(".opus") ? 48000.0 : kRate;
    // Position counts frames at the source's rate, not the device's. With shift 1.5, half a second
    // of output uses 0.75 s of source: 33075 frames for the WAV, but 36000 for the Opus file,
    // which counts at 48000 per second.
    EXPECT_NEAR(p.stream->getPosition(), 0.5 * shift * sourceRate, 0.01 * sourceRate);
  }
}

TEST(Playback, SilenceAfterStopAndResumeContinuesWhereItPaused) {
  Playing p(fixture("tone.wav"));
  p.stream->play();
  audiotest::render(p.device, 0.25);
  p.stream->stop();
  EXPECT_FALSE(p.stream->isPlaying());
  const int paused = p.stream->getPosition();
  // A quarter second is 11025 frames; 64 frames of slack are about 1.5 ms.
  EXPECT_NEAR(paused, 0.25 * kRate, 64);

  // Faded out over the first block.
  const fixtures::Audio silence = audiotest::render(p.device, 0.3);
  EXPECT_EQ(fixtures::peak(silence, 0, audiotest::kBlockFrames, silence.samples.size() / 2), 0.0);
  EXPECT_EQ(fixtures::peak(silence, 1, audiotest::kBlockFrames, silence.samples.size() / 2), 0.0);
  EXPECT_EQ(p.stream->getPosition(), paused) << "a stopped stream does not advance";

  p.stream->play();
  EXPECT_TRUE(p.stream->isPlaying());
  EXPECT_EQ(p.stream->getPosition(), paused);
  const fixtures::Audio resumed = audiotest::render(p.device, 0.2);
  // Resuming may not start with a stretch of silence: the first audible sample has to come within
  // 64 frames.
  EXPECT_LT(fixtures::firstNonSilent(resumed, 1e-3f), 64u) << "sound at once";
  EXPECT_NEAR(p.stream->getPosition(), paused + 0.2 * kRate, 64);
}

TEST(Playback, PlayWhilePlayingChangesNothing) {
  Playing p(fixture("tone.wav"));
  p.stream->play();
  audiotest::render(p.device, 0.2);
  const int before = p.stream->getPosition();
  p.stream->play();
  // Nothing is rendered between the two reads, so the position can be compared exactly; a restart
  // would show as 0.
  EXPECT_EQ(p.stream->getPosition(), before);
}

TEST(Playback, ResetRestartsAndKeepsThePlayState) {
  Playing p(fixture("tone.wav"));
  p.stream->play();
  audiotest::render(p.device, 0.5);
  p.stream->reset();
  EXPECT_TRUE(p.stream->isPlaying());
  EXPECT_EQ(p.stream->getPosition(), 0);
  // The first block fades the old sound out; the start plays from the next.
  audiotest::render(p.device, 0.1);
  // The render covers 4410 frames, but the block spent on the fade does not advance the restarted
  // source, so it is subtracted.
  EXPECT_NEAR(p.stream->getPosition(), 0.1 * kRate - audiotest::kBlockFrames, 64);

  // The other half of the rule: resetting a stopped stream rewinds it without starting it.
  p.stream->stop();
  p.stream->reset();
  EXPECT_FALSE(p.stream->isPlaying());
  EXPECT_EQ(p.stream->getPosition(), 0);
  const fixtures::Audio out = audiotest::render(p.device, 0.1);
  // The search begins after the first block, where the old sound may still fade; npos means
  // nothing audible was found.
  EXPECT_EQ(fixtures::firstNonSilent(out, 1e-4f, audiotest::kBlockFrames), fixtures::npos);
}

TEST(Playback, PositionAndLength) {
  Playing p(fixture("tone.wav"));
  EXPECT_TRUE(p.stream->isSeekable());
  EXPECT_EQ(p.stream->getLength(), 2 * kRate);
  // Seeking works before the first play, and playback then begins there: 0.1 s later the position
  // is near 1.1 s, or 48510 frames.
  p.stream->setPosition(kRate);
  EXPECT_EQ(p.stream->getPosition(), kRate);
  p.stream->play();
  audiotest::render(p.device, 0.1);
  EXPECT_NEAR(p.stream->getPosition(), 1.1 * kRate, 64);
  p.stream->setPosition(-5);
  EXPECT_EQ(p.stream->getPosition(), 0);
  p.stream->setPosition(10 * kRate);
  // A seek past the end only has to stay within the length; the test leaves open where exactly it
  // lands.
  EXPECT_LE(p.stream->getPosition(), 2 * kRate);
}

// A 0.3 s tone of whole 1 kHz periods: a seamless loop continues the sine without a jump.
TEST(Playback, RepeatLoopsWithoutAGap) {
  // Streamed and in-memory sounds are both tested, as each has to join the end to the start.
  for (const bool streaming : {true, false}) {
    Playing p(fixture("short.wav"), streaming);
    p.stream->setRepeat(true);
    EXPECT_TRUE(p.stream->getRepeat());
    p.stream->play();
    const fixtures::Audio out = audiotest::render(p.device, 1.2);
    EXPECT_TRUE(p.stream->isPlaying());
    const std::size_t frames = out.samples.size() / 2;
    // The stream repeats without end, so the render gives the full 52920 frames, four passes of
    // the 0.3 s file with joins at 0.3, 0.6 and 0.9 s.
    ASSERT_EQ(frames, static_cast<std::size_t>(std::lround(1.2 * kRate)));
    // The largest step of a 1 kHz sine of amplitude 0.5 at 44.1 kHz is 0.5 * 2 pi * 1000 / 44100.
    const double maxStep = 0.5 * 2 * 3.14159265 * 1000 / kRate;
    double worst = 0;
    // Neighbouring frames of the left channel are compared, leaving out the first 64 where the
    // sound starts. A bad join shows as a step above the sine's own maximum of about 0.071.
    for (std::size_t f = 64; f + 1 < frames; ++f)
      worst = std::max(worst, static_cast<double>(std::abs(out.samples[2 * (f + 1)] - out.samples[2 * f])));
    EXPECT_LT(worst, maxStep * 1.05) << (streaming ? "streaming" : "in memory");
    // A short silence could pass the step test, so the level is also checked in 10 ms windows,
    // each ten periods of the tone. A gap of 3 ms would lower a window from 0.354 to about 0.296,
    // under the limit of 0.3.
    for (std::size_t from = 441; from + 441 <= frames; from += 441)
      EXPECT_GT(fixtures::rms(out, 0, from, from + 441), 0.3) << "window at " << from;
  }
}

TEST(Playback, InMemorySoundPlaysLikeAStreamedOne) {
  Playing p(fixture("tone16.flac"), false);
  EXPECT_EQ(p.stream->getLength(), 2 * kRate);
  p.stream->setVolume(0.5f);
  p.stream->play();
  const fixtures::Audio out = audiotest::render(p.device, 0.5);
  EXPECT_NEAR(level(out, 0), kToneRms / 2, kToneRms * 0.01);
}

TEST(Playback, SeveralStreamsMixAdditively) {
  AudioDevicePtr device = audiotest::manualDevice();
  // Both streams share one device and start before the same render, so their samples line up and
  // amplitudes add: 0.25 + 0.25 = 0.5.
  OutputStreamPtr a = audiotest::openStream(device, fixture("tone.wav"));
  OutputStreamPtr b = audiotest::openStream(device, fixture("tone.wav"));
  a->setVolume(0.25f);
  b->setVolume(0.25f);
  a->play();
  b->play();
  // In phase: two quarter-volume copies make half the level.
  const fixtures::Audio out = audiotest::render(device, 0.4);
  EXPECT_NEAR(level(out, 0), kToneRms / 2, kToneRms * 0.01);
}

// Setter and getter are member pointers, so one test body serves volume, pan and pitch.
struct ClampCase {
  const char* label;
  void (audiere::OutputStream::*set)(float);
  float (audiere::OutputStream::*get)();
  float value;
  // NaN serves as the marker because it is never a valid result.
  float expected;  // NaN: unchanged
};

void PrintTo(const ClampCase& c, std::ostream* os) { *os << c.label; }

class Clamping : public testing::TestWithParam<ClampCase> {};

TEST_P(Clamping, OutOfRangeIsClampedAndNonFiniteIgnored) {
  const ClampCase& c = GetParam();
  Playing p(fixture("tone.wav"));
  audiere::OutputStream& s = *p.stream;
  (s.*c.set)(0.75f);
  // 0.75 lies inside all three ranges and on none of their limits, so an ignored value can be told
  // from one that was clamped.
  const float before = (s.*c.get)();
  (s.*c.set)(c.value);
  // NaN equals nothing, itself included, so the marker has to be found with isnan before
  // comparing.
  EXPECT_FLOAT_EQ((s.*c.get)(), std::isnan(c.expected) ? before : c.expected);
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
using S = audiere::OutputStream;

// The limits are 0 to 1 for volume, -1 to 1 for pan and 0.5 to 2 for pitch. Infinity is ignored
// like NaN rather than clamped: VolumeInf keeps 0.75 and does not become 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, Clamping,
    testing::Values(ClampCase{"VolumeAbove", &S::setVolume, &S::getVolume, 2.0f, 1.0f},
                    ClampCase{"VolumeBelow", &S::setVolume, &S::getVolume, -1.0f, 0.0f},
                    ClampCase{"VolumeNaN", &S::setVolume, &S::getVolume, kNaN, kNaN},
                    ClampCase{"VolumeInf", &S::setVolume, &S::getVolume, kInf, kNaN},
                    ClampCase{"PanAbove", &S::setPan, &S::getPan, 3.0f, 1.0f},
                    ClampCase{"PanBelow", &S::setPan, &S::getPan, -3.0f, -1.0f},
                    ClampCase{"PanNaN", &S::setPan, &S::getPan, kNaN, kNaN},
                    ClampCase{"PitchAbove", &S::setPitchShift, &S::getPitchShift, 10.0f, 2.0f},
                    ClampCase{"PitchBelow", &S::setPitchShift, &S::getPitchShift, 0.1f, 0.5f},
                    ClampCase{"PitchNegativeInf", &S::setPitchShift, &S::getPitchShift, -kInf, kNaN}),
    [](const testing::TestParamInfo<ClampCase>& info) { return std::string(info.param.label); });

TEST(Playback, ClampedVolumeNeverAmplifies) {
  Playing ref(fixture("tone.wav"));
  Playing loud(fixture("tone.wav"));
  loud.stream->setVolume(4.0f);
  ref.stream->play();
  loud.stream->play();
  const fixtures::Audio a = audiotest::render(ref.device, 0.3);
  const fixtures::Audio b = audiotest::render(loud.device, 0.3);
  // This measures the rendered sound, not the getter: a volume of 4 may peak no higher than an
  // untouched stream. The range starts at frame 0, so an overshoot at the start would count too.
  EXPECT_LE(fixtures::peak(b, 0, 0, b.samples.size() / 2), fixtures::peak(a, 0, 0, a.samples.size() / 2) + 1e-6);
}

}  // namespace
