// Device internals that later devices of the same output join instead of opening it again
// (two "wav" devices on one path write one file).
#pragma once

#include <memory>
#include <string>

namespace audiere {

class DeviceCore;

// The live internals registered under key, or null.
std::shared_ptr<DeviceCore> findSharedMix(const std::string& key);
void registerSharedMix(const std::string& key, const std::shared_ptr<DeviceCore>& core);

}  // namespace audiere
