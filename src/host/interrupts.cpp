// The user's interrupt as modules see it: a flag the console sets from its Ctrl-C handler.
#include <atomic>

#include "host/session.h"
#include "operation_entry.h"

namespace {

std::atomic<bool> pending{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

}  // namespace

namespace host {

void setInterruptPending(bool value) { pending.store(value, std::memory_order_relaxed); }

bool interruptPending() { return pending.load(std::memory_order_relaxed); }

}  // namespace host

extern "C" {

using namespace host::detail;

// The interpreter stops the statement itself once the routine returns, so `stop` changes nothing.
int IDL_BailOut(int /*stop*/) {
  return fromModule([&]() -> int {
    if (host::detail::refused(host::Operation::BailOut, [] { return std::vector<std::string>{}; }))
      return host::detail::refusalValue<int>(host::Operation::BailOut);
    return host::interruptPending() ? 1 : 0;
  });
}

}  // extern "C"
