// HostAlloc's blocks, for the checks of other roles. Internal to the host library.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host::detail {

// True when `p` lies inside a HostAlloc block; `room` is the number of bytes from `p` to its end.
bool hostBlockRoom(const void* p, std::size_t& room);

}  // namespace host::detail
