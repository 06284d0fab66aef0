#include "interrupt.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <algorithm>
#include <thread>

#include "host/session.h"

namespace console {

namespace {

// A pipe the interrupt writes a byte into, so that a sleeper waits on it in poll() and wakes
// at once, whichever thread the signal was delivered to. -1 until the handler is installed.
int wakeRead = -1;
int wakeWrite = -1;

void onInterrupt(int) {
  const int saved = errno;
  requestInterrupt();
  errno = saved;
}

void drainWakePipe() {
  if (wakeRead < 0) return;
  char bytes[64];
  while (::read(wakeRead, bytes, sizeof bytes) > 0) {
  }
}

}  // namespace

void installInterruptHandler() {
  int fds[2];
  if (wakeRead < 0 && ::pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
    wakeRead = fds[0];
    wakeWrite = fds[1];
  }
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(SIGINT, &action, nullptr);
}

// The host's flag, so that a module routine that waits (SONAREL_SOUND, /WAIT) sees Ctrl-C too.
void requestInterrupt() {
  host::setInterruptPending(true);
  if (wakeWrite >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeWrite, &byte, 1);  // a full pipe already wakes
  }
}
bool interruptPending() { return host::interruptPending(); }
int interruptWakeDescriptor() { return wakeRead; }
void clearInterrupt() {
  host::setInterruptPending(false);
  drainWakePipe();
}

void checkInterrupt() {
  if (!host::interruptPending()) return;
  clearInterrupt();
  throw Interrupted{};
}

void sleepInterruptibly(double seconds) {
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                      std::chrono::duration<double>(std::min(seconds, 86400.0)));
  while (true) {
    checkInterrupt();
    const auto now = Clock::now();
    if (now >= end) return;
    if (wakeRead < 0) {  // no handler, so no Ctrl-C: sleep the whole time
      std::this_thread::sleep_for(end - now);
      continue;
    }
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(end - now).count();
    const timespec timeout{static_cast<time_t>(left / 1000000000), static_cast<long>(left % 1000000000)};
    pollfd wake{wakeRead, POLLIN, 0};
    // The time is up, the interrupt came, or another signal. A byte whose flag was cleared
    // elsewhere (the host's reset) is stale: drained, else the next ppoll returns at once.
    if (::ppoll(&wake, 1, &timeout, nullptr) > 0 && !host::interruptPending()) drainWakePipe();
  }
}

}  // namespace console
