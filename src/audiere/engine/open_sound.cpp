// OpenSound: a streamed stream of the source, or one of a copy decoded into memory; sources
// over a caller's frames.
#include "audiere.h"
#include "decoders/memory_sample_source.h"

namespace audiere {

OutputStream* OpenSound(const AudioDevicePtr& device, const SampleSourcePtr& source, bool streaming) {
  if (!device || !source) return nullptr;
  if (streaming) return device->openStream(source.get());
  SampleSourcePtr decoded = MemorySampleSource::decode(source.get());
  if (!decoded) return nullptr;
  return device->openStream(decoded.get());
}

SampleSource* CreateMemorySampleSource(const void* samples, int frameCount, int channelCount, int sampleRate,
                                       SampleFormat sampleFormat) {
  return MemorySampleSource::copy(samples, frameCount, channelCount, sampleRate, sampleFormat);
}

SampleSource* CreateMemorySampleSource(int frameCount, int channelCount, int sampleRate, SampleFormat sampleFormat,
                                       void (*fill)(void* samples, void* context), void* context) {
  return MemorySampleSource::filled(frameCount, channelCount, sampleRate, sampleFormat, fill, context);
}

}  // namespace audiere
