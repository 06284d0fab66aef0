// A small program for the lifetime tests: opens devices and leaves while sounds play.
//   audiere_probe autodetect            opens the default device twice, prints names and rates
//   audiere_probe openal                opens "openal", prints its name or "none"
//   audiere_probe play DEVICE FILE      opens DEVICE ("" for the default), plays FILE for 0.3 s
//                                       and then opens "openal"; prints both names or "none"
//   audiere_probe exit-held FILE        returns from main with streams in static references
//   audiere_probe exit-leaked FILE      returns from main with references never released
//   audiere_probe exit-from-thread FILE calls exit() while another thread calls the library
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "audiere.h"
#include "audiere_render.h"

#include "leak_on_purpose.h"

namespace {

audiere::AudioDevicePtr heldDevice;
audiere::OutputStreamPtr heldStream;

audiere::OutputStreamPtr start(audiere::AudioDevice* device, const char* file) {
  audiere::SampleSourcePtr source = audiere::OpenSampleSource(file);
  audiere::OutputStreamPtr stream = audiere::OpenSound(device, source, true);
  if (!stream) return nullptr;
  stream->setRepeat(true);
  stream->play();
  return stream;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string mode = argv[1];
  if (mode == "autodetect") {
    for (int i = 0; i < 2; ++i) {
      audiere::AudioDevicePtr device = audiere::OpenDevice();
      if (device)
        std::printf("%s %d\n", device->getName(), audiere::GetDeviceRate(device.get()));
      else
        std::printf("none\n");
    }
    return 0;
  }
  if (mode == "openal") {
    audiere::AudioDevicePtr device = audiere::OpenDevice("openal");
    std::printf("%s\n", device ? device->getName() : "none");
    return 0;
  }
  if (argc < 3) return 2;
  const char* file = argv[2];
  if (mode == "play" && argc == 4) {
    audiere::AudioDevicePtr device = audiere::OpenDevice(argv[2]);
    audiere::OutputStreamPtr stream = device ? start(device.get(), argv[3]) : nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    audiere::AudioDevicePtr system = audiere::OpenDevice("openal");
    std::printf("%s %s\n", device ? device->getName() : "none", system ? system->getName() : "none");
    return stream ? 0 : 1;
  }
  if (mode == "exit-held") {
    heldDevice = audiere::OpenDevice("null");
    heldStream = start(heldDevice.get(), file);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return heldStream ? 0 : 1;
  }
  if (mode == "exit-leaked") {
    audiere::AudioDevice* device = audiere::OpenDevice("null");
    device->ref();
    audiere::OutputStreamPtr stream = start(device, file);
    if (!stream) return 1;
    stream->ref();  // never released
    LEAK_ON_PURPOSE(device);
    LEAK_ON_PURPOSE(stream.get());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return 0;
  }
  if (mode == "exit-from-thread") {
    std::atomic<bool> started{false};
    std::thread worker([&] {
      audiere::AudioDevicePtr device = audiere::OpenDevice("null");
      for (;;) {
        audiere::OutputStreamPtr stream = start(device.get(), file);
        started = true;
        if (stream) stream->getPosition();
      }
    });
    worker.detach();
    while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::exit(0);
  }
  return 2;
}
