/*
 * Turns interleaved samples into mixer floats by one of three paths: a plain copy for float mono
 * or stereo, a per-sample scale for the integer formats, and an averaged fold-down to stereo above
 * two channels.
 */
#include "decoders/pcm_conversion.h"

#include <cstdint>
#include <cstring>

namespace audiere {
namespace {

float sampleAt(const void* in, SampleFormat format, long index) {
  switch (format) {
    // Unsigned bytes have their silence at 128: 0 gives -1.0, 128 gives 0.0 and 255 gives about
    // 0.992.
    case SF_U8: return (static_cast<const std::uint8_t*>(in)[index] - 128) / 128.0f;
    case SF_S16: return static_cast<const std::int16_t*>(in)[index] / 32768.0f;
    case SF_FLOAT: return static_cast<const float*>(in)[index];
  }
  return 0.0f;
}

}  // namespace

int bytesPerSample(SampleFormat format) {
  switch (format) {
    case SF_U8: return 1;
    case SF_S16: return 2;
    case SF_FLOAT: return 4;
  }
  return 0;
}

int mixerChannels(int channels) { return channels == 1 ? 1 : 2; }

void convertFrames(const void* in, SampleFormat format, int inChannels, int frames, float* out) {
  if (format == SF_FLOAT && inChannels <= 2) {
    std::memcpy(out, in, sizeof(float) * static_cast<std::size_t>(frames) * static_cast<std::size_t>(inChannels));
    return;
  }
  if (inChannels <= 2) {
    const long count = static_cast<long>(frames) * inChannels;
    for (long i = 0; i < count; ++i) out[i] = sampleAt(in, format, i);
    return;
  }
  // Five channels put 0, 2 and 4 left and 1 and 3 right, so the sums are divided by 3 and 2.
  const int left = (inChannels + 1) / 2;
  const int right = inChannels / 2;
  for (long f = 0; f < frames; ++f) {
    float l = 0.0f;
    float r = 0.0f;
    for (int c = 0; c < inChannels; ++c) (c % 2 == 0 ? l : r) += sampleAt(in, format, f * inChannels + c);
    out[2 * f] = l / static_cast<float>(left);
    out[2 * f + 1] = r / static_cast<float>(right);
  }
}

}  // namespace audiere
