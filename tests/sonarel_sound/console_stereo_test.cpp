// Arrays reach the module with their dimensions: a 2xN and an Nx2 FLTARR made by a console
// script play one second of stereo each, the tone on the left alone, measured in the render of
// the wave-file device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis.h"
#include "wav_capture.h"

namespace {

constexpr double kRate = 44100;

TEST(ConsoleArrays, TwoByNAndNByTwoPlayAsStereo) {
  const std::string wav = methods_test::WavCapture().path();
  const std::string command = "AUDIERE_DEVICE=wav:" + wav + " " DLMHOST_PATH " --dlm-path " SONAREL_MODULE_DIR " " +
                              std::string(STEREO_SCRIPT) + " > " + wav + ".out 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << "dlmhost failed; see " << wav << ".out";
  const fixtures::Audio audio = fixtures::readAudio(wav);
  ASSERT_EQ(audio.channels, 2);

  // Two sounds of one second each (a 2xN read as 1-D would give two seconds each).
  const std::vector<fixtures::Span> sounds = fixtures::soundSpans(audio);
  ASSERT_EQ(sounds.size(), 2u);
  for (const fixtures::Span& sound : sounds) {
    SCOPED_TRACE(sound.from);
    EXPECT_NEAR(static_cast<double>(sound.to - sound.from) / kRate, 1.0, 0.03);
    const auto levels = methods_test::levelsAt(audio, sound.from + static_cast<std::size_t>(0.3 * kRate));
    EXPECT_NEAR(levels.left, 0.5 / M_SQRT2, 0.02);
    EXPECT_LT(levels.right, 1e-3) << "the right channel carries nothing";
    EXPECT_NEAR(levels.hz, 441, 3);
  }
  std::filesystem::remove(wav + ".out");
}

}  // namespace
