#include "peak_memory.h"

#include <fstream>
#include <string>

namespace bench {
namespace {

// A field of /proc/self/status in KiB ("VmHWM:"); -1 when unreadable.
long statusKiB(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(field.size()));
  return -1;
}

}  // namespace

long peakResidentKiB() { return statusKiB("VmHWM:"); }

long residentKiB() { return statusKiB("VmRSS:"); }

void resetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace bench
