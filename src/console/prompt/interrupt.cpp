/*
 * Turns SIGINT into a flag kept by the host, and the flag into an Interrupted exception at points
 * where throwing is possible. The handler only sets the flag; checkInterrupt() takes it and
 * throws, and the sleep calls that between short waits.
 */
#include "interrupt.h"

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "host/session.h"

namespace console {

namespace {

void onInterrupt(int) { requestInterrupt(); }

}  // namespace

void installInterruptHandler() {
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(SIGINT, &action, nullptr);
}

// The host's flag, so that a module routine that waits (SONAREL_SOUND, /WAIT) sees Ctrl-C too.
void requestInterrupt() { host::setInterruptPending(true); }
bool interruptPending() { return host::interruptPending(); }
void clearInterrupt() { host::setInterruptPending(false); }

void checkInterrupt() {
  if (!host::interruptPending()) return;
  // Lowered before the throw, so that one Ctrl-C stops one statement and not the next as well.
  host::setInterruptPending(false);
  throw Interrupted{};
}

void sleepInterruptibly(double seconds) {
  using Clock = std::chrono::steady_clock;
  // The cap of one day keeps a huge value from overflowing the clock's integer duration.
  const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                      std::chrono::duration<double>(std::min(seconds, 86400.0)));
  while (true) {
    checkInterrupt();
    const auto now = Clock::now();
    if (now >= end) return;
    // The last wait is just the remainder: 0.12 s sleeps 50, 50 and 20 ms.
    std::this_thread::sleep_for(std::min<Clock::duration>(end - now, std::chrono::milliseconds(50)));
  }
}

}  // namespace console
