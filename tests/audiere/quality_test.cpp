// Sound quality measured on offline renders: the purity of pitched and rate-converted tones
// (SINAD), the resampler device parameter, and the largest sample step where a playing sound
// is paused, resumed, stopped, rewound, moved or released.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "audio_test_support.h"
#include "fixtures.h"

namespace {

using audiere::AudioDevicePtr;
using audiere::OutputStreamPtr;
using audiotest::kRate;

// A 16-bit stereo tone of 1.5 s, written once per process.
std::string toneFile(double hz, int rate, double amplitude = 0.5) {
  const std::string path = fixtures::scratchDir() + "/tone-" + std::to_string(static_cast<int>(hz)) + "-" +
                           std::to_string(rate) + "-" + std::to_string(static_cast<int>(amplitude * 100)) + ".wav";
  fixtures::writeSound(path, fixtures::Format::Wav, fixtures::Signal{{hz}, 1.5, rate, 2, amplitude});
  return path;
}

// Worse channel's SINAD of 0.5 s of the mix, after the first 0.1 s.
double renderedSinad(const std::string& file, float pitch, const char* parameters) {
  AudioDevicePtr device = audiotest::manualDevice(parameters);
  EXPECT_TRUE(device);
  OutputStreamPtr stream = audiotest::openStream(device, file);
  EXPECT_TRUE(stream);
  if (!stream) return 0.0;
  stream->setPitchShift(pitch);
  stream->play();
  const fixtures::Audio out = audiotest::render(device, 0.6);
  return std::min(fixtures::sinad(out, 0, kRate / 10, out.samples.size() / 2),
                  fixtures::sinad(out, 1, kRate / 10, out.samples.size() / 2));
}

struct PurityCase {
  const char* label;
  double hz;
  int fileRate;
  float pitch;
  const char* parameters;  // device parameters besides clock=manual
  double floorDb;          // a few dB under the figure measured
  double ceilingDb = 300;  // above it, another resampler did the work
};

void PrintTo(const PurityCase& c, std::ostream* os) { *os << c.label; }

class Purity : public testing::TestWithParam<PurityCase> {};

TEST_P(Purity, ToneStaysAboveItsFloor) {
  const PurityCase& c = GetParam();
  const double measured = renderedSinad(toneFile(c.hz, c.fileRate), c.pitch, c.parameters);
  std::printf("[ sinad    ] %s: %.1f dB\n", c.label, measured);
  EXPECT_GE(measured, c.floorDb);
  EXPECT_LE(measured, c.ceilingDb);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Purity,
    testing::Values(
        // Pitch through OpenAL's 23rd-order sinc, the default (measured 71, 78, 70, 63; 75, 69, 63 dB).
        PurityCase{"Pitch11At1k", 1000, kRate, 1.1f, nullptr, 68},
        PurityCase{"Pitch11At5k", 5000, kRate, 1.1f, nullptr, 74},
        PurityCase{"Pitch11At10k", 10000, kRate, 1.1f, nullptr, 67},
        PurityCase{"Pitch11At15k", 15000, kRate, 1.1f, nullptr, 60},
        PurityCase{"Pitch07At1k", 1000, kRate, 0.7f, nullptr, 72},
        PurityCase{"Pitch07At10k", 10000, kRate, 0.7f, nullptr, 65},
        PurityCase{"Pitch07At15k", 15000, kRate, 0.7f, nullptr, 60},
        // A 48 kHz file: converted by libsoxr before OpenAL, which then resamples nothing
        // (measured 92, 92, 93 dB; the 16-bit file itself about 92).
        PurityCase{"File48kAt1k", 1000, 48000, 1.0f, nullptr, 88},
        PurityCase{"File48kAt10k", 10000, 48000, 1.0f, nullptr, 88},
        PurityCase{"File48kAt15k", 15000, 48000, 1.0f, nullptr, 88},
        PurityCase{"File48kPitch11At10k", 10000, 48000, 1.1f, nullptr, 67},
        // The device parameter chooses the resampler: bsinc12 measures 50 dB here.
        PurityCase{"Bsinc12Pitch11At10k", 10000, kRate, 1.1f, "resampler=bsinc12", 47, 54},
        PurityCase{"UnknownResamplerIsTheDefault", 10000, kRate, 1.1f, "resampler=fancy", 67}),
    [](const testing::TestParamInfo<PurityCase>& info) { return std::string(info.param.label); });

// A coarse resampler is chosen by name: at 15 kHz linear interpolation is far from clean.
TEST(Purity, LinearResamplerIsChosenByName) {
  const std::string file = toneFile(15000, kRate);
  const double linear = renderedSinad(file, 1.1f, "resampler=Linear");
  const double cubic = renderedSinad(file, 1.1f, "resampler=cubic");
  std::printf("[ sinad    ] linear %.1f dB, cubic %.1f dB at 15 kHz, pitch 1.1\n", linear, cubic);
  EXPECT_LT(linear, 30.0);
  EXPECT_LT(cubic, 40.0);
}

// ---- steps where the sound is cut or restarted

struct Cut {
  const char* label;
  // Acts on a stream that has played 0.5 s (to a crest of the 1 kHz tone), with render for more.
  std::function<void(OutputStreamPtr& stream, const std::function<void(double)>& render)> act;
};

void PrintTo(const Cut& c, std::ostream* os) { *os << c.label; }

class Steps : public testing::TestWithParam<Cut> {};

TEST_P(Steps, NoStepAboveTheTonesOwn) {
  AudioDevicePtr device = audiotest::manualDevice();
  ASSERT_TRUE(device);
  OutputStreamPtr stream = audiotest::openStream(device, toneFile(1000, kRate, 0.8));
  ASSERT_TRUE(stream);
  fixtures::Audio out;
  out.rate = kRate;
  out.channels = 2;
  const auto render = [&](double seconds) {
    const fixtures::Audio more = audiotest::render(device, seconds);
    out.samples.insert(out.samples.end(), more.samples.begin(), more.samples.end());
  };
  stream->play();
  render(0.5 + 11.0 / kRate);  // a quarter period on: the tone at its crest
  GetParam().act(stream, render);
  render(0.2);
  const std::size_t frames = out.samples.size() / 2;
  const double own = fixtures::largestStep(out, 0, kRate / 10, kRate / 2);
  EXPECT_NEAR(own, 0.8 * 2 * 3.14159265 * 1000 / kRate, 0.002);
  for (int channel = 0; channel < 2; ++channel) {
    const double step = fixtures::largestStep(out, channel, 0, frames);
    std::printf("[ step     ] %s: %.4f (own %.4f)\n", GetParam().label, step, own);
    EXPECT_LE(step, own * 1.10) << "channel " << channel;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Steps,
    testing::Values(Cut{"Pause", [](OutputStreamPtr& s, const auto&) { s->stop(); }},
                    Cut{"PauseThenResume",
                        [](OutputStreamPtr& s, const auto& render) {
                          s->stop();
                          render(0.2);
                          s->play();
                        }},
                    Cut{"ResumeAtOnce", [](OutputStreamPtr& s, const auto&) { s->stop(), s->play(); }},
                    Cut{"Rewind", [](OutputStreamPtr& s, const auto&) { s->reset(); }},
                    Cut{"Seek", [](OutputStreamPtr& s, const auto&) { s->setPosition(kRate / 3 + 7); }},
                    Cut{"StopAndRewind", [](OutputStreamPtr& s, const auto&) { s->stop(), s->reset(); }},
                    Cut{"Release", [](OutputStreamPtr& s, const auto&) { s = nullptr; }},
                    Cut{"StopAndRelease", [](OutputStreamPtr& s, const auto&) { s->stop(), s = nullptr; }}),
    [](const testing::TestParamInfo<Cut>& info) { return std::string(info.param.label); });

// What the module sees does not change with the fades: the state is the new one at once, and a
// resumed or rewound sound is heard again within a block.
TEST(Steps, StateChangesAtOnceAndSoundReturnsWithinABlock) {
  AudioDevicePtr device = audiotest::manualDevice();
  OutputStreamPtr stream = audiotest::openStream(device, toneFile(1000, kRate, 0.8));
  ASSERT_TRUE(stream);
  stream->play();
  audiotest::render(device, 0.3);
  stream->stop();
  EXPECT_FALSE(stream->isPlaying());
  stream->play();
  EXPECT_TRUE(stream->isPlaying());
  fixtures::Audio back = audiotest::render(device, 0.05);
  EXPECT_LT(fixtures::firstNonSilent(back, 0.05f), 64u) << "a stop undone at once is hardly heard";

  stream->reset();
  EXPECT_TRUE(stream->isPlaying());
  EXPECT_EQ(stream->getPosition(), 0);
  back = audiotest::render(device, 0.1);
  EXPECT_GT(fixtures::rms(back, 0, static_cast<std::size_t>(audiotest::kBlockFrames) * 2, back.samples.size() / 2), 0.5)
      << "heard again from its start after one block";
}

// CLEANUP on a device of its own clock: the streams stopped and released, then the device;
// what the wav output wrote ends on a fade, not a step. The output outlives the handle and
// goes on writing, so the test waits for 50 ms more of the file.
TEST(Steps, ReleasingStreamsThenTheDeviceEndsTheFileOnAFade) {
  const std::string file = fixtures::scratchDir() + "/cleanup.wav";
  {
    AudioDevicePtr device = audiere::OpenDevice("wav", ("file=" + file).c_str());
    ASSERT_TRUE(device);
    OutputStreamPtr stream = audiotest::openStream(device, toneFile(1000, kRate, 0.8));
    ASSERT_TRUE(stream);
    stream->play();
    ASSERT_TRUE(audiotest::waitFor([&] { return stream->getPosition() > kRate / 5; }));
    stream->stop();
    stream = nullptr;
  }
  const std::size_t released = fixtures::readAudio(file).samples.size() / 2;
  ASSERT_TRUE(audiotest::waitFor([&] { return fixtures::readAudio(file).samples.size() / 2 > released + kRate / 20; }));
  const fixtures::Audio out = fixtures::readAudio(file);
  const std::size_t frames = out.samples.size() / 2;
  ASSERT_GT(frames, static_cast<std::size_t>(kRate / 5));
  const double own = 0.8 * 2 * 3.14159265 * 1000 / kRate;
  EXPECT_LE(fixtures::largestStep(out, 0, 0, frames), own * 1.10);
  EXPECT_LT(std::abs(out.samples[(frames - 1) * 2]), 0.01f) << "the file ends in silence";
}

}  // namespace
