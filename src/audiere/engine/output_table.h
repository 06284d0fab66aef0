// The outputs of the whole process: one per resolved device ("null" at a rate, "wav" at a
// normalised path, "openal" at a device name), opened on first use and kept until the process
// exits or the library is unloaded. Device objects are handles on these.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace audiere {

class DeviceCore;

// The output kept under key, or the one open() makes (kept from then on unless null). Opens are
// serialised, so two threads asking for one key get one output.
std::shared_ptr<DeviceCore> sharedOutput(const std::string& key, const std::function<std::shared_ptr<DeviceCore>()>& open);

}  // namespace audiere
