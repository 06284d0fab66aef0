// Peak and present resident memory of this process, as the kernel records them.
#pragma once

namespace bench {

long peakResidentKiB();  // VmHWM of /proc/self/status in KiB; -1 when unreadable
long residentKiB();      // VmRSS, the same way
// Makes the kernel's peak (VmHWM) start again from what the process holds now.
void resetPeakResident();

}  // namespace bench
