// The contenders of the quality case: each renders a tone file at a pitch to 44.1 kHz and
// hands back what came out, for the SINAD to be measured alike.
#pragma once

#include <string>

#include "analysis.h"

namespace bench {

constexpr int kQualityRate = 44100;
constexpr double kQualitySeconds = 0.6;  // rendered; measured from 0.1 s on

// Our library: the null device with a manual clock and "resampler=NAME".
fixtures::Audio renderWithOurs(const std::string& file, float pitch, const std::string& resampler);
// alure 1.2: the file loaded into one buffer of an OpenAL Soft loopback context, the same resampler.
fixtures::Audio renderWithAlure(const std::string& file, float pitch, const std::string& resampler);
// sox: "speed PITCH" (its own rate conversion, default quality) to 44.1 kHz float, in scratch.
fixtures::Audio renderWithSox(const std::string& file, float pitch, const std::string& scratch);

}  // namespace bench
