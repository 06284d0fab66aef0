#include "engine/output_table.h"

#include <mutex>
#include <utility>
#include <vector>

#include "engine/device_core.h"
#include "engine/library_teardown.h"

namespace audiere {
namespace {

struct OutputTable {
  std::mutex mutex;
  std::vector<std::pair<std::string, std::shared_ptr<DeviceCore>>> entries;
  bool clearsAtTeardown = false;
};

constinit OutputTable table;

// After every thread of the library has stopped: the outputs' memory goes with the library.
void forgetOutputs() {
  std::vector<std::pair<std::string, std::shared_ptr<DeviceCore>>> gone;
  {
    std::lock_guard lock(table.mutex);
    gone.swap(table.entries);
  }
}

}  // namespace

std::shared_ptr<DeviceCore> sharedOutput(const std::string& key, const std::function<std::shared_ptr<DeviceCore>()>& open) {
  std::lock_guard lock(table.mutex);
  for (const auto& [name, core] : table.entries)
    if (name == key) return core;
  std::shared_ptr<DeviceCore> core = open();
  if (!core) return nullptr;
  if (!table.clearsAtTeardown) {
    atLibraryTeardown(forgetOutputs);
    table.clearsAtTeardown = true;
  }
  table.entries.emplace_back(key, core);
  return core;
}

}  // namespace audiere
