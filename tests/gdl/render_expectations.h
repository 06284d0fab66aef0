// What a script's sounds must be in the stereo recording of the wave-file device: per sound its
// length and each channel's level and pitch, compared with what the recording holds.
#pragma once

#include <string>
#include <vector>

#include "analysis.h"

namespace render_check {

// One sound: seconds long, RMS of each channel in its steady part (0: silent), the tone's Hz.
struct ExpectedSound {
  double seconds = 0;
  double left = 0;
  double right = 0;
  double hz = 0;
};

// "SECONDS LEFT RIGHT HZ", e.g. "1.0 0.354 0 440"; throws std::invalid_argument.
ExpectedSound parseExpectedSound(const std::string& text);

struct MeasuredSound {
  double seconds = 0;
  double left = 0;
  double right = 0;
  double leftHz = 0;
  double rightHz = 0;
};

// Every sound of a stereo recording (sounds are apart by at least 0.1 s of silence).
std::vector<MeasuredSound> measureSounds(const fixtures::Audio& recording);

// What differs, one line each; empty when the recording holds exactly the expected sounds.
std::vector<std::string> differences(const std::vector<ExpectedSound>& expected,
                                     const std::vector<MeasuredSound>& measured);

std::string describe(const MeasuredSound& sound);

}  // namespace render_check
