// Peak resident memory of this process, as the kernel records it (VmHWM).
#pragma once

namespace bench {

long peakResidentKiB();  // VmHWM of /proc/self/status in KiB; -1 when unreadable

}  // namespace bench
