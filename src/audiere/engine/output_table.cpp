#include "engine/output_table.h"

#include <mutex>
#include <utility>
#include <vector>

#include "engine/device_core.h"
#include "engine/library_teardown.h"

namespace audiere {
namespace {

using Entries = std::vector<std::pair<std::string, std::shared_ptr<DeviceCore>>>;

// Trivially destructible: the entries go at teardown, after every thread of the library has
// stopped, whatever the order in which the library's statics are destroyed.
struct OutputTable {
  std::mutex mutex;
  Entries* entries = nullptr;
};

constinit OutputTable table;

void forgetOutputs() {
  Entries* gone = nullptr;
  {
    std::lock_guard lock(table.mutex);
    std::swap(gone, table.entries);
  }
  delete gone;
}

}  // namespace

std::shared_ptr<DeviceCore> sharedOutput(const std::string& key, const std::function<std::shared_ptr<DeviceCore>()>& open) {
  std::lock_guard lock(table.mutex);
  if (table.entries) {
    // A system output that was lost is replaced; its streams and device objects keep the old one.
    std::erase_if(*table.entries, [&](const auto& entry) { return entry.first == key && entry.second->outputLost(); });
    for (const auto& [name, core] : *table.entries)
      if (name == key) return core;
  }
  std::shared_ptr<DeviceCore> core = open();
  if (!core) return nullptr;
  if (!table.entries) {
    table.entries = new Entries();
    atLibraryTeardown(forgetOutputs);
  }
  table.entries->emplace_back(key, core);
  return core;
}

}  // namespace audiere
