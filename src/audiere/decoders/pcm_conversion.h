// Converts a sample source's frames (8-bit unsigned, 16-bit or float; any channel count) to
// the float mono or stereo buffers the mixer plays.
#pragma once

#include "audiere.h"

namespace audiere {

int bytesPerSample(SampleFormat format);  // 0 for an unknown format

// Mono stays mono; more channels become stereo, even channels to the left, odd to the right.
int mixerChannels(int channels);

// Converts frames from in (interleaved, inChannels) to out (interleaved, mixerChannels(inChannels)).
void convertFrames(const void* in, SampleFormat format, int inChannels, int frames, float* out);

}  // namespace audiere
