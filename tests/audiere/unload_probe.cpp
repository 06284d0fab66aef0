// A loadable module playing through the audio library, for the unload test: it keeps its
// device and stream in static references, or leaks them.
#include "audiere.h"

#include "leak_on_purpose.h"

namespace {

audiere::AudioDevicePtr device;
audiere::OutputStreamPtr stream;
int calls = 0;

}  // namespace

extern "C" __attribute__((visibility("default"))) int probe_play(const char* file, int leak) {
  ++calls;
  device = audiere::OpenDevice("null");
  audiere::SampleSourcePtr source = audiere::OpenSampleSource(file);
  stream = audiere::OpenSound(device, source, true);
  if (!stream) return 0;
  stream->setRepeat(true);
  stream->play();
  if (leak) {
    device->ref();
    stream->ref();
    LEAK_ON_PURPOSE(device.get());
    LEAK_ON_PURPOSE(stream.get());
  }
  return 1;
}

extern "C" __attribute__((visibility("default"))) int probe_calls() { return calls; }
