#include "engine/library_teardown.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace audiere {
namespace {

std::atomic<bool> tornDown{false};

// Constant-initialised, so it exists before any other static of the library needs it; its
// destructor runs when the library is unloaded or the process exits.
struct TeardownRegistry {
  std::mutex mutex;
  std::vector<std::weak_ptr<TeardownHook>> hooks;
  std::vector<void (*)()> finals;

  ~TeardownRegistry() {
    std::vector<std::weak_ptr<TeardownHook>> live;
    std::vector<void (*)()> last;
    {
      std::lock_guard lock(mutex);
      tornDown.store(true);
      live.swap(hooks);
      last.swap(finals);
    }
    // Without the lock: a hook joins threads that may be registering or dropping objects.
    for (auto& weak : live)
      if (auto hook = weak.lock()) hook->teardown();
    live.clear();
    for (auto fn : last) fn();
  }
};

constinit TeardownRegistry registry;

}  // namespace

void registerForTeardown(const std::weak_ptr<TeardownHook>& hook) {
  std::lock_guard lock(registry.mutex);
  std::erase_if(registry.hooks, [](const auto& h) { return h.expired(); });
  registry.hooks.push_back(hook);
}

bool libraryTornDown() { return tornDown.load(); }

void atLibraryTeardown(void (*fn)()) {
  std::lock_guard lock(registry.mutex);
  registry.finals.push_back(fn);
}

}  // namespace audiere
