// The public AudioDevice: a counted handle on a device's internals plus its event thread and
// callbacks, which go with it when it is released.
#pragma once

#include <AL/al.h>

#include <memory>
#include <string>

#include "audiere.h"

namespace audiere {

class DeviceCore;
class EventDispatcher;

class DeviceObject final : public RefImplementation<AudioDevice> {
 public:
  // Null when no event thread can be started.
  // resampler: the OpenAL resampler of its streams (DeviceCore::resampler).
  static DeviceObject* create(std::shared_ptr<DeviceCore> core, std::string name, ALint resampler);
  ~DeviceObject() override;

  void update() override {}
  OutputStream* openStream(SampleSource* source) override;
  const char* getName() override { return name_.c_str(); }
  void registerCallback(Callback* callback) override;
  void unregisterCallback(Callback* callback) override;
  void clearCallbacks() override;

  DeviceCore& core() { return *core_; }
  EventDispatcher& events() { return *events_; }

 private:
  DeviceObject(std::shared_ptr<DeviceCore> core, std::shared_ptr<EventDispatcher> events, std::string name,
               ALint resampler);

  const std::shared_ptr<DeviceCore> core_;
  const std::shared_ptr<EventDispatcher> events_;
  const std::string name_;
  const ALint resampler_;
};

}  // namespace audiere
