/*
 * Joins a device's internals to an event dispatcher of its own and forwards the public calls to
 * one or the other. Each opened stream is given both, so the core and the dispatcher can outlive
 * this object; its release closes the dispatcher and drops its share of the core.
 */
#include "engine/audio_device.h"

#include <system_error>

#include "engine/device_core.h"
#include "engine/event_dispatcher.h"
#include "engine/output_stream.h"
#include "engine/stream_core.h"

namespace audiere {

DeviceObject* DeviceObject::create(std::shared_ptr<DeviceCore> core, std::string name, ALint resampler) {
  if (!core) return nullptr;
  try {
    return new DeviceObject(std::move(core), EventDispatcher::start(), std::move(name), resampler);
  } catch (const std::system_error&) {
    return nullptr;
  }
}

DeviceObject::DeviceObject(std::shared_ptr<DeviceCore> core, std::shared_ptr<EventDispatcher> events,
                           std::string name, ALint resampler)
    : core_(std::move(core)), events_(std::move(events)), name_(std::move(name)), resampler_(resampler) {}

// The body runs before the members go, so the dispatcher is closed while this object still holds
// the core.
DeviceObject::~DeviceObject() { events_->shutdown(); }

OutputStream* DeviceObject::openStream(SampleSource* source) {
  // Held here: a source handed over with a count of 0 goes with a stream that cannot be made.
  SampleSourcePtr held(source);
  std::shared_ptr<StreamCore> stream = core_->addStream(held, events_, resampler_);
  if (!stream) return nullptr;
  return new StreamObject(core_, std::move(stream));
}

void DeviceObject::registerCallback(Callback* callback) { events_->add(callback); }

void DeviceObject::unregisterCallback(Callback* callback) { events_->remove(callback); }

void DeviceObject::clearCallbacks() { events_->clear(); }

}  // namespace audiere
