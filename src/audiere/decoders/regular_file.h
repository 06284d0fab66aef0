// Opening a sound file without ever blocking: FIFOs, sockets and devices are not sound files.
#pragma once

#include <string>

namespace audiere {

// A read-only, close-on-exec descriptor of path when it names a regular file, else -1. The
// open does not wait for a FIFO's writer; the descriptor blocks as usual afterwards.
int openRegularFile(const std::string& path);

}  // namespace audiere
