// The OpenAL Soft extension entry points the library uses, looked up once by name.
#pragma once

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

namespace audiere {

struct AlExtensions {
  LPALCLOOPBACKOPENDEVICESOFT loopbackOpenDevice = nullptr;
  LPALCISRENDERFORMATSUPPORTEDSOFT isRenderFormatSupported = nullptr;
  LPALCRENDERSAMPLESSOFT renderSamples = nullptr;
  PFNALCSETTHREADCONTEXTPROC setThreadContext = nullptr;
  PFNALCGETTHREADCONTEXTPROC getThreadContext = nullptr;
  LPALGETSTRINGISOFT getStringi = nullptr;
  LPALCDEVICEPAUSESOFT pauseDevice = nullptr;  // ALC_SOFT_pause_device
  LPALCDEVICERESUMESOFT resumeDevice = nullptr;
  LPALCGETINTEGER64VSOFT getInteger64 = nullptr;  // ALC_SOFT_device_clock

  bool hasLoopback() const { return loopbackOpenDevice && isRenderFormatSupported && renderSamples; }
  bool hasThreadContext() const { return setThreadContext && getThreadContext; }
};

// Looked up on first use, after quietenOutputLibraries; that first use chooses OpenAL's
// backends (openal_backends.h): the system ones only when it is for the system output.
const AlExtensions& alExtensions(bool forSystemOutput = false);

}  // namespace audiere
