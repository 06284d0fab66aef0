// The device names OpenDevice knows, each with the factory of its output.
#pragma once

#include <memory>
#include <string>

#include "engine/output_backend.h"
#include "engine/parameter_list.h"

namespace audiere {

struct DeviceEntry {
  const char* name;
  // Null when the parameters do not describe a usable output (a "wav" without a file).
  std::unique_ptr<OutputBackend> (*make)(const ParameterList& parameters);
};

// The entry named name (case-insensitive), or null.
const DeviceEntry* findDevice(const std::string& name);

}  // namespace audiere
