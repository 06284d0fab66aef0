// Memory that modules obtain from the host; the host knows each block and its size.
#include <cstdlib>
#include <map>

#include "host/session.h"
#include "host_memory.h"
#include "messages.h"
#include "operation_entry.h"

namespace host::detail {
namespace {

// Maps a block's start address to the size asked for. The order by address is what lets
// hostBlockRoom find the block around an inner pointer.
std::map<std::uintptr_t, std::size_t>& hostBlocks() {
  static auto* m = new std::map<std::uintptr_t, std::size_t>;
  return *m;
}

}  // namespace

// With a block at 1000 of 16 bytes, address 1010 gives room 6, while 1016 lies just past the end
// and gives false.
bool hostBlockRoom(const void* p, std::size_t& room) {
  const auto at = reinterpret_cast<std::uintptr_t>(p);
  auto it = hostBlocks().upper_bound(at);
  // No block starts at or below the address.
  if (it == hostBlocks().begin()) return false;
  --it;
  // A block recorded with size 0 fails here even for its own start address.
  if (at >= it->first + it->second) return false;
  room = it->first + it->second - at;
  return true;
}

}  // namespace host::detail

namespace host {
std::size_t hostAllocations() { return detail::hostBlocks().size(); }
}  // namespace host

extern "C" {

using namespace host::detail;

void* IDL_MemAlloc(IDL_MEMINT size, const char* errorText, int action) {
  return fromModule([&]() -> void* {
    if (refused(host::Operation::MemAlloc, [&] {
          return std::vector<std::string>{argText(static_cast<long long>(size)), argText(errorText),
                                          argText(action)};
        }))
      return refusalValue<void*>(host::Operation::MemAlloc);
    // malloc(0) may return null, which would be mistaken for exhausted memory.
    void* p = std::malloc(size ? size : 1);
    if (!p) {
      const std::string what = errorText && *errorText ? std::string(": ") + errorText : "";
      report(action, HostMessage::NoMemory, {what});
      return nullptr;
    }
    // Records the size requested, not the one byte obtained for a request of 0.
    hostBlocks()[reinterpret_cast<std::uintptr_t>(p)] = size;
    return p;
  });
}

void IDL_MemFree(void* memory, const char* errorText, int action) {
  return fromModule([&]() {
    if (refused(host::Operation::MemFree, [&] {
          return std::vector<std::string>{argPointer(memory), argText(errorText), argText(action)};
        }))
      return;
    if (!memory) return;
    // Just the exact start address matches; a pointer into the middle of a block is reported as
    // misuse.
    const auto it = hostBlocks().find(reinterpret_cast<std::uintptr_t>(memory));
    if (it == hostBlocks().end())
      return misuse(action, "IDL_MemFree", "the memory does not come from IDL_MemAlloc");
    hostBlocks().erase(it);
    std::free(memory);
  });
}

}  // extern "C"
