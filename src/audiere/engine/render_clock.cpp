// The clock thread of a real-time loopback output: renders one block per block's duration and
// hands it to the output, then wakes the decoder thread to refill what was played.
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
  auto next = Clock::now();
  std::unique_lock lock(mutex_);
  while (!quit_) {
    mixer_->render(block.data(), kBlockFrames);
    serviceRequested_ = true;
    decoderWake_.notify_one();
    lock.unlock();
    output_->consume(block.data(), kBlockFrames);
    lock.lock();
    next += period;
    const auto now = Clock::now();
    if (now > next + period) next = now;
    clockWake_.wait_until(lock, next, [this] { return quit_; });
  }
}

}  // namespace audiere
