// What SONAREL_SOUND plays, measured in the recording of the wave-file device: the level and
// pitch of each data type, the channels of 2xN and Nx2 arrays, PAN, VOLUME, /SCALE, a rate other
// than the device's, data changed after the call, /LOOP with SONAREL_SOUND_STOP, and an array
// sound with a file sound of SONAREL in one recording.
#include <algorithm>
#include <cmath>

#include "analysis.h"
#include "sound_session.h"
#include "wav_capture.h"

namespace sound_test {
namespace {

using methods_test::kSettle;
using methods_test::kWindow;
using methods_test::levelsAt;
using methods_test::WavCapture;

constexpr double kRate = 44100;
constexpr double kHz = 440;
constexpr std::size_t kFrames = 22050;  // 0.5 s
constexpr double kHalfScaleRms = 0.5 / M_SQRT2;

// Interleaved 2xN data of the same sine on both channels.
std::vector<double> bothChannels(const std::vector<double>& mono) {
  std::vector<double> out;
  for (double x : mono) out.insert(out.end(), {x, x});
  return out;
}

std::vector<std::int32_t> stereoDims(std::size_t frames) { return {2, static_cast<std::int32_t>(frames)}; }

using AudioTest = SoundSession;

// A sine at half of each type's full scale, stereo so that OpenAL passes it at unity gain.
struct TypeCase {
  const char* name;
  IdlTypeCode type;
  double centre;
  double halfScale;  // half of the full scale: the sine's amplitude
};

void PrintTo(const TypeCase& c, std::ostream* os) { *os << c.name; }

class DataTypes : public SoundSession, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(DataTypes, HalfScaleSineKeepsItsLevelAndPitch) {
  const TypeCase& c = GetParam();
  WavCapture capture;
  std::vector<double> values = sine(kFrames, kRate, kHz, c.halfScale);
  for (double& x : values) x += c.centre;
  sound(array(c.type, bothChannels(values), stereoDims(kFrames)), kRate);
  fixtures::Audio audio;
  const std::size_t onset = capture.waitSound(kSettle + kWindow, &audio);
  const auto levels = levelsAt(audio, onset + kSettle);
  EXPECT_NEAR(levels.left, kHalfScaleRms, kHalfScaleRms * 0.02);
  EXPECT_NEAR(levels.right, kHalfScaleRms, kHalfScaleRms * 0.02);
  EXPECT_NEAR(levels.hz, kHz, 3.0);
}

INSTANTIATE_TEST_SUITE_P(
    SonarelSound, DataTypes,
    ::testing::Values(TypeCase{"Byte", IDL_TYP_BYTE, 128, 64}, TypeCase{"Int", IDL_TYP_INT, 0, 16384},
                      TypeCase{"Long", IDL_TYP_LONG, 0, 1073741824.0}, TypeCase{"Uint", IDL_TYP_UINT, 32768, 16384},
                      TypeCase{"Ulong", IDL_TYP_ULONG, 2147483648.0, 1073741824.0},
                      TypeCase{"Long64", IDL_TYP_LONG64, 0, 4611686018427387904.0},
                      TypeCase{"Ulong64", IDL_TYP_ULONG64, 9223372036854775808.0, 4611686018427387904.0},
                      TypeCase{"Float", IDL_TYP_FLOAT, 0, 0.5}, TypeCase{"Double", IDL_TYP_DOUBLE, 0, 0.5}),
    [](const auto& info) { return std::string(info.param.name); });

// FLOAT beyond -1..1 is clipped there: the level of the clipped sine, not of the sine.
TEST_F(AudioTest, FloatBeyondFullScaleIsClipped) {
  WavCapture capture;
  const std::vector<double> loud = sine(kFrames, kRate, kHz, 1.5);
  double sum = 0;
  for (double x : loud) sum += std::pow(std::clamp(x, -1.0, 1.0), 2);
  const double clippedRms = std::sqrt(sum / static_cast<double>(loud.size()));
  sound(array(IDL_TYP_FLOAT, bothChannels(loud), stereoDims(kFrames)), kRate);
  fixtures::Audio audio;
  const std::size_t onset = capture.waitSound(kSettle + kWindow, &audio);
  EXPECT_NEAR(levelsAt(audio, onset + kSettle).left, clippedRms, clippedRms * 0.02);
  EXPECT_LE(fixtures::peak(audio, 0, onset, onset + kWindow), 1.01f);
}

// 2xN interleaves the channels, Nx2 holds all of the left one, then the right one; a 2x2
// array is read as 2xN. Left 440 Hz loud, right 660 Hz soft.
TEST_F(AudioTest, EachChannelOfAStereoArrayGoesToItsSide) {
  const std::vector<double> left = sine(kFrames, kRate, 440, 0.5);
  const std::vector<double> right = sine(kFrames, kRate, 660, 0.25);
  std::vector<double> interleaved, planar(left);
  for (std::size_t i = 0; i < kFrames; ++i) interleaved.insert(interleaved.end(), {left[i], right[i]});
  planar.insert(planar.end(), right.begin(), right.end());
  const std::int32_t n = static_cast<std::int32_t>(kFrames);
  for (const auto& [values, dims] : {std::pair{interleaved, std::vector<std::int32_t>{2, n}},
                                     std::pair{planar, std::vector<std::int32_t>{n, 2}}}) {
    WavCapture capture;
    sound(array(IDL_TYP_DOUBLE, values, dims), kRate);
    fixtures::Audio audio;
    const std::size_t from = capture.waitSound(kSettle + kWindow, &audio) + kSettle;
    SCOPED_TRACE(std::to_string(dims[0]) + "x" + std::to_string(dims[1]));
    EXPECT_NEAR(fixtures::dominantFrequency(audio, 0, from, from + kWindow), 440, 3);
    EXPECT_NEAR(fixtures::dominantFrequency(audio, 1, from, from + kWindow), 660, 3);
    EXPECT_NEAR(fixtures::rms(audio, 0, from, from + kWindow), 0.5 / M_SQRT2, 0.01);
    EXPECT_NEAR(fixtures::rms(audio, 1, from, from + kWindow), 0.25 / M_SQRT2, 0.01);
  }
}

TEST_F(AudioTest, PanPutsAMonoArrayOnOneSideAndVolumeScalesTheLevel) {
  {
    WavCapture capture;
    sound(array(IDL_TYP_DOUBLE, sine(kFrames, kRate, kHz, 0.5)), kRate, {{"PAN", number(-1)}});
    fixtures::Audio audio;
    const auto levels = levelsAt(audio, capture.waitSound(kSettle + kWindow, &audio) + kSettle);
    EXPECT_GT(levels.left, 0.1);
    EXPECT_LT(levels.right, 1e-3) << "full pan leaves the far channel silent";
  }
  {
    WavCapture capture;
    sound(array(IDL_TYP_DOUBLE, sine(kFrames, kRate, kHz, 0.5)), kRate, {{"PAN", number(1)}});
    fixtures::Audio audio;
    const auto levels = levelsAt(audio, capture.waitSound(kSettle + kWindow, &audio) + kSettle);
    EXPECT_LT(levels.left, 1e-3);
    EXPECT_GT(levels.right, 0.1);
  }
  WavCapture capture;
  sound(array(IDL_TYP_DOUBLE, bothChannels(sine(kFrames, kRate, kHz, 0.5)), stereoDims(kFrames)), kRate,
        {{"VOLUME", number(0.25)}});
  fixtures::Audio audio;
  const auto levels = levelsAt(audio, capture.waitSound(kSettle + kWindow, &audio) + kSettle);
  EXPECT_NEAR(levels.left, 0.25 * kHalfScaleRms, 0.25 * kHalfScaleRms * 0.03);
  EXPECT_NEAR(levels.right, 0.25 * kHalfScaleRms, 0.25 * kHalfScaleRms * 0.03);
}

// /SCALE plays data of amplitude 0.01 at full scale, as MATLAB's soundsc does.
TEST_F(AudioTest, ScaleBringsSmallDataToFullScale) {
  WavCapture capture;
  sound(array(IDL_TYP_DOUBLE, bothChannels(sine(kFrames, kRate, kHz, 0.01)), stereoDims(kFrames)), kRate,
        {{"SCALE", nullptr}});
  fixtures::Audio audio;
  const auto levels = levelsAt(audio, capture.waitSound(kSettle + kWindow, &audio) + kSettle);
  EXPECT_NEAR(levels.left, 1 / M_SQRT2, 0.02);
  EXPECT_NEAR(levels.hz, kHz, 3.0);
}

// 8000 Hz data on the 44.1 kHz mix: converted, not played 5.5 times too fast.
TEST_F(AudioTest, DataAtAnotherRateKeepsItsPitchAndLength) {
  WavCapture capture;
  sound(array(IDL_TYP_FLOAT, bothChannels(sine(4000, 8000, kHz, 0.5)), stereoDims(4000)), 8000);
  fixtures::Audio audio;
  const std::size_t onset = capture.waitSound(kRate, &audio);
  const auto levels = levelsAt(audio, onset + kSettle);
  EXPECT_NEAR(levels.hz, kHz, 3.0);
  EXPECT_NEAR(levels.left, kHalfScaleRms, kHalfScaleRms * 0.03);
  EXPECT_NEAR(static_cast<double>(methods_test::soundDuration(audio)), 0.5 * kRate, 0.03 * kRate);
}

// The data is copied during the call: zeroing and freeing the variable right after changes nothing.
TEST_F(AudioTest, ChangingTheVariableAfterTheCallLeavesTheSound) {
  WavCapture capture;
  IDL_VARIABLE* data = array(IDL_TYP_DOUBLE, bothChannels(sine(kFrames, kRate, kHz, 0.5)), stereoDims(kFrames));
  sound(data, kRate);
  std::memset(data->value.arr->data, 0, static_cast<std::size_t>(data->value.arr->n_elts) * 8);
  host::clearVariable(data);
  fixtures::Audio audio;
  const auto levels = levelsAt(audio, capture.waitSound(kSettle + kWindow, &audio) + kSettle);
  EXPECT_NEAR(levels.left, kHalfScaleRms, kHalfScaleRms * 0.02);
}

// A 50 ms tone with /LOOP sounds for as long as it is left; SONAREL_SOUND_STOP ends it.
TEST_F(AudioTest, LoopPlaysUntilStopped) {
  WavCapture capture;
  sound(array(IDL_TYP_DOUBLE, sine(2205, kRate, kHz, 0.5)), kRate, {{"LOOP", nullptr}});
  capture.waitSound(static_cast<std::size_t>(0.6 * kRate));
  EXPECT_TRUE(playing());
  stopAll();
  EXPECT_FALSE(playing());
  const std::size_t stoppedAt = capture.frames();
  const fixtures::Audio audio = capture.waitFrames(stoppedAt + static_cast<std::size_t>(0.3 * kRate));
  EXPECT_GT(methods_test::soundDuration(audio), static_cast<std::size_t>(0.5 * kRate));
  const std::size_t quietFrom = stoppedAt + static_cast<std::size_t>(0.1 * kRate);
  EXPECT_LT(fixtures::peak(audio, 0, quietFrom, quietFrom + kWindow), 1e-4f) << "silence after the stop";
}

// One output for both modules: the array on the left, SONAREL's tone.wav (1000 Hz) on the right.
TEST_F(AudioTest, AnArraySoundAndAFileSoundShareOneRecording) {
  WavCapture capture;
  IDL_VARIABLE* file = named();
  host::setString(file, std::string(SONAREL_FIXTURE_DIR) + "/tone.wav");
  IDL_VARIABLE* args[] = {file};
  IDL_VARIABLE* object = host::newObject("SONAREL", args);
  IDL_VARIABLE* play[] = {number(1.0), number(1.0)};
  host::callMethod(object, "PLAY", false, play);
  sound(array(IDL_TYP_DOUBLE, sine(2 * kFrames, kRate, kHz, 0.5)), kRate, {{"PAN", number(-1)}});
  fixtures::Audio audio;
  const std::size_t onset = capture.waitSound(kRate / 2, &audio);
  const std::size_t from = onset + kRate / 4;
  EXPECT_NEAR(fixtures::dominantFrequency(audio, 0, from, from + kWindow), kHz, 3);
  EXPECT_NEAR(fixtures::dominantFrequency(audio, 1, from, from + kWindow), 1000, 3);
  host::destroyObject(object->value.hvid);
  host::freeVariable(object);
}

}  // namespace
}  // namespace sound_test
