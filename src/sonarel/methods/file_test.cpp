#include "file_test.h"

#include <fcntl.h>
#include <unistd.h>

namespace sonarel {

// As fopen(name, "r") answers (a FIFO or a directory exists, a socket does not), without
// waiting for a FIFO's writer.
bool fileOpens(const std::string& fileName) {
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace sonarel
