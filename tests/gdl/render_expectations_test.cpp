// The render checker on recordings whose faults are known: each fault of a host that passes
// arrays wrongly shows as a difference, and a right recording shows none.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <stdexcept>

#include "render_expectations.h"

namespace {

constexpr int kRate = 44100;

// Appends seconds of a tone (amplitude per channel) to a stereo recording.
void tone(fixtures::Audio& a, double seconds, double left, double right, double hz = 440) {
  // One second is 44100 frames, or 88200 interleaved samples, left before right. The phase starts
  // at 0 in each call.
  const auto frames = static_cast<int>(seconds * kRate);
  for (int i = 0; i < frames; ++i) {
    const double x = std::sin(2 * std::numbers::pi * hz * i / kRate);
    a.samples.push_back(static_cast<float>(left * x));
    a.samples.push_back(static_cast<float>(right * x));
  }
}

void silence(fixtures::Audio& a, double seconds) { tone(a, seconds, 0, 0); }

// A mono tone at amplitude 0.5 on both sides, then a left-only stereo tone of 1 s.
const std::vector<render_check::ExpectedSound> kExpected{{0.5, 0.25, 0.25, 440}, {1.0, 0.5 / M_SQRT2, 0, 440}};

// The recorders are lambdas without captures, so they convert to plain function pointers and the
// table stays a simple aggregate.
struct Case {
  const char* name;
  void (*record)(fixtures::Audio&);
  const char* difference;  // a part of the one expected difference; "" for none
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Failures then show the case name instead of raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Recorders take peak amplitudes while expectations are RMS values, which for a sine is the peak
// divided by the square root of 2: 0.354 gives 0.2503, 0.5 gives 0.3536 and 0.3 gives 0.2121. The
// last misses 0.25 by 0.038, more than the 0.0125 allowed.
const Case kCases[] = {
    {"Right", [](fixtures::Audio& a) { silence(a, 0.2); tone(a, 0.5, 0.354, 0.354); silence(a, 0.3); tone(a, 1.0, 0.5, 0); silence(a, 0.2); }, ""},
    {"RightUpToTheEnd", [](fixtures::Audio& a) { tone(a, 0.5, 0.354, 0.354); silence(a, 0.3); tone(a, 1.0, 0.5, 0); }, ""},
    {"StereoPlayedAsMonoAtTwiceTheLength",
     [](fixtures::Audio& a) { tone(a, 0.5, 0.354, 0.354); silence(a, 0.3); tone(a, 2.0, 0.25, 0.25); },
     "sound 2 lasts 2.000 s, expected 1.000 s"},
    {"ToneOnBothSides", [](fixtures::Audio& a) { tone(a, 0.5, 0.354, 0.354); silence(a, 0.3); tone(a, 1.0, 0.5, 0.5); },
     "sound 2: right has an RMS of 0.3536, expected silence"},
    {"AQuieterChannel", [](fixtures::Audio& a) { tone(a, 0.5, 0.354, 0.3); silence(a, 0.3); tone(a, 1.0, 0.5, 0); },
     "sound 1: right has an RMS of 0.2121, expected 0.2500"},
    {"AnOctaveLow", [](fixtures::Audio& a) { tone(a, 0.5, 0.354, 0.354); silence(a, 0.3); tone(a, 1.0, 0.5, 0, 220); },
     "sound 2: left carries 220.0 Hz, expected 440.0 Hz"},
    {"AnExtraSound",
     [](fixtures::Audio& a) { tone(a, 0.5, 0.354, 0.354); silence(a, 0.3); tone(a, 1.0, 0.5, 0); silence(a, 0.3); tone(a, 0.2, 0.5, 0.5); },
     "3 sounds recorded, expected 2"},
    {"NoSecondSound", [](fixtures::Audio& a) { tone(a, 0.5, 0.354, 0.354); silence(a, 1.0); }, "1 sounds recorded, expected 2"},
    {"BothSoundsRunTogether", [](fixtures::Audio& a) { tone(a, 0.5, 0.354, 0.354); tone(a, 1.0, 0.5, 0); },
     "1 sounds recorded, expected 2"},
};

class RenderCheck : public ::testing::TestWithParam<Case> {};

TEST_P(RenderCheck, FindsTheOneDifference) {
  fixtures::Audio recording{kRate, 2, {}};
  GetParam().record(recording);
  const auto found = render_check::differences(kExpected, render_check::measureSounds(recording));
  const std::string want = GetParam().difference;
  if (want.empty()) {
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // vector.
    EXPECT_TRUE(found.empty()) << found.front();
    return;
  }
  ASSERT_FALSE(found.empty());
  // Only the first line is compared, because one fault can cause several: the 2 s mono sound also
  // has wrong levels. The cases therefore rely on differences() reporting the count first, then
  // length, left and right.
  EXPECT_NE(found.front().find(want), std::string::npos) << found.front();
}

// The case names become test names, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Recordings, RenderCheck, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RenderCheckInput, ExpectationsAreFourNumbersAndRecordingsStereo) {
  // Extra blanks around and between the numbers are accepted. 1.5 and 0.25 are exact in binary, so
  // the comparisons need no tolerance.
  const auto e = render_check::parseExpectedSound(" 1.5  0.25 0 440 ");
  EXPECT_EQ(e.seconds, 1.5);
  EXPECT_EQ(e.left, 0.25);
  EXPECT_EQ(e.right, 0);
  EXPECT_EQ(e.hz, 440);
  // In order: no text, a missing number, a fifth one, zero length, a negative level, zero Hz and a
  // word in place of a level.
  for (const char* bad : {"", "1 0.25 0", "1 0.25 0 440 5", "0 0.25 0 440", "1 -0.1 0 440", "1 0.25 0 0", "1 a 0 440"})
    EXPECT_THROW(render_check::parseExpectedSound(bad), std::invalid_argument) << "[" << bad << "]";
  // The channel count is checked before any analysis, so the constant samples are never measured.
  fixtures::Audio mono{kRate, 1, std::vector<float>(kRate, 0.5f)};
  EXPECT_THROW(render_check::measureSounds(mono), std::invalid_argument);
}

}  // namespace
