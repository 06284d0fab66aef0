/*
 * Keeps a mutex-guarded list of weak references by key, so registering a device core never
 * prolongs its life.
 */
#include "engine/shared_mixes.h"

#include <mutex>
#include <utility>
#include <vector>

namespace audiere {
namespace {

struct SharedMixes {
  std::mutex mutex;
  std::vector<std::pair<std::string, std::weak_ptr<DeviceCore>>> entries;
};

constinit SharedMixes mixes;

}  // namespace

std::shared_ptr<DeviceCore> findSharedMix(const std::string& key) {
  std::lock_guard lock(mixes.mutex);
  std::erase_if(mixes.entries, [](const auto& e) { return e.second.expired(); });
  // The last owner may let go after the erase above, so lock() can still return null for a match.
  for (const auto& [name, core] : mixes.entries)
    if (name == key) return core.lock();
  return nullptr;
}

void registerSharedMix(const std::string& key, const std::shared_ptr<DeviceCore>& core) {
  std::lock_guard lock(mixes.mutex);
  mixes.entries.emplace_back(key, core);
}

}  // namespace audiere
