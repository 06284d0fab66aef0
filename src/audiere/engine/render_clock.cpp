// The clock thread of a real-time loopback output: renders one block per block's duration and
// hands it to the output, then wakes the decoder thread to refill what was played. Once no
// stream has played for kLingerMs it blocks; the idle time goes to the output as silence in
// one go when a stream starts, so that the output's timeline stays the wall clock's from the
// open on.
#include <algorithm>
#include <chrono>
#include <vector>

#include "engine/device_core.h"

namespace audiere {

void DeviceCore::clockLoop() {
  using Clock = std::chrono::steady_clock;
  const auto period = std::chrono::nanoseconds(kBlockFrames * 1'000'000'000LL / rate_);
  // Behind its time (a loaded machine, a suspended process) the clock goes on from now instead
  // of rendering the missed time in a burst, which would drain every stream's queue faster than
  // the decoder refills it.
  std::vector<float> block(static_cast<std::size_t>(kBlockFrames) * 2);
  const auto origin = openedAt_;
  long long handedOut = 0;  // frames given to the output since the open
  auto next = origin;
  const int lingerBlocks = static_cast<int>(static_cast<long long>(rate_) * kLingerMs / 1000 / kBlockFrames) + 1;
  int quietBlocks = lingerBlocks;  // idle from the open until a stream plays
  std::unique_lock lock(mutex_);
  while (!quit_) {
    quietBlocks = anyPlayingLocked() ? 0 : std::min(quietBlocks + 1, lingerBlocks);
    if (quietBlocks >= lingerBlocks) {
      idle_ = true;
      clockWake_.wait(lock, [this] { return quit_ || !idle_; });
      if (quit_) break;
      const auto now = Clock::now();
      const long long due = std::chrono::duration_cast<std::chrono::nanoseconds>(now - origin).count() * rate_ /
                            1'000'000'000LL;
      if (due > handedOut) {
        lock.unlock();
        output_->consumeSilence(due - handedOut);
        lock.lock();
        handedOut = due;
      }
      next = now;
      quietBlocks = 0;  // the linger counts from this wake on
    }
    mixer_->render(block.data(), kBlockFrames);
    serviceRequested_ = true;
    decoderWake_.notify_one();
    lock.unlock();
    output_->consume(block.data(), kBlockFrames);
    lock.lock();
    handedOut += kBlockFrames;
    next += period;
    const auto now = Clock::now();
    if (now > next + period) next = now;
    clockWake_.wait_until(lock, next, [this] { return quit_; });
  }
}

}  // namespace audiere
