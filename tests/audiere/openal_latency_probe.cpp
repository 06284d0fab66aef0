// Opens the "openal" device as an application would, then asks OpenAL Soft how it set up its
// output: prints "refresh N" (ALC_REFRESH, mixes per second, so the period) and "conf VALUE"
// (ALSOFT_CONF as the process sees it afterwards). Exit status 2 when no device opens.
#include <AL/alc.h>

#include <cstdio>
#include <cstdlib>

#include "audiere.h"

int main() {
  audiere::AudioDevicePtr device(audiere::OpenDevice("openal"));
  if (!device) return 2;
  ALCdevice* own = alcOpenDevice(nullptr);  // the configuration is the process's, read once
  if (!own) return 2;
  ALCint refresh = 0;
  alcGetIntegerv(own, ALC_REFRESH, 1, &refresh);
  alcCloseDevice(own);
  const char* conf = std::getenv("ALSOFT_CONF");
  std::printf("refresh %d\nconf %s\n", refresh, conf ? conf : "(unset)");
  return 0;
}
