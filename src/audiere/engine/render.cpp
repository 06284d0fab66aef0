// The offline render and the counters of audiere_render.h.
#include "audiere_render.h"
#include "engine/audio_device.h"
#include "engine/device_core.h"
#include "engine/event_dispatcher.h"

namespace audiere {
namespace {

// The cast gives null for a null device and for an AudioDevice of another class, so the functions
// below answer with a neutral value instead of touching a core that is not there.
DeviceObject* ours(AudioDevice* device) { return dynamic_cast<DeviceObject*>(device); }

}  // namespace

int RenderFrames(AudioDevice* device, float* out, int frames) {
  DeviceObject* d = ours(device);
  return d ? d->core().renderManual(out, frames) : 0;
}

long GetUnderrunCount(AudioDevice* device) {
  DeviceObject* d = ours(device);
  return d ? d->core().underruns() : 0;
}

bool WaitForEvents(AudioDevice* device, int timeoutMs) {
  DeviceObject* d = ours(device);
  // Without a device of this library there are no events to wait for, so the wait succeeds at
  // once.
  return d ? d->events().waitDelivered(timeoutMs) : true;
}

int GetDeviceRate(AudioDevice* device) {
  DeviceObject* d = ours(device);
  return d ? d->core().rate() : 0;
}

SourceUsage GetSourceUsage(AudioDevice* device) {
  DeviceObject* d = ours(device);
  return d ? d->core().sourceUsage() : SourceUsage{};
}

}  // namespace audiere
