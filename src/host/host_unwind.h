// The host-private unwind of an error with action 2: thrown by the host, caught only by the
// host's dispatcher, module loader and guards. It derives from nothing, so no handler that module
// code writes for standard exceptions takes it, and the routine's local objects are destroyed on
// the way out.
#pragma once

#include <string>

namespace host::detail {

struct HostUnwind {
  std::string text;  // the printed message, without the leading "% "
};

}  // namespace host::detail
