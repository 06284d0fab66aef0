/*
 * Scans the status file for the VmHWM line; stol skips the padding and stops before the unit.
 */
#include "peak_memory.h"

#include <fstream>
#include <string>

namespace bench {

long peakResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

}  // namespace bench
