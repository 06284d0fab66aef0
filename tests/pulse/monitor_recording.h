// The test sink's monitor recorded by parec (32-bit float stereo at the sink's rate) from
// construction until stop(), every piece stamped with the monotonic clock when it arrived.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "analysis.h"
#include "pulse_server.h"

namespace pulsetest {

class MonitorRecording {
 public:
  // Frames recorded so far were all at the sink by the stamp (seconds, CLOCK_MONOTONIC).
  struct Piece {
    std::size_t endFrame;
    double seconds;
  };

  explicit MonitorRecording(const PulseServer& server);
  ~MonitorRecording();
  MonitorRecording(const MonitorRecording&) = delete;
  MonitorRecording& operator=(const MonitorRecording&) = delete;

  bool running() const { return pid_ > 0; }
  std::size_t frames() const;
  // Waits until at least count frames arrived; false after timeoutSeconds.
  bool waitForFrames(std::size_t count, double timeoutSeconds = 10.0) const;
  // Ends the recording; what was recorded, and the stamps.
  fixtures::Audio stop();
  std::vector<Piece> pieces() const;

 private:
  void readLoop();

  pid_t pid_ = -1;
  int fd_ = -1;
  std::thread reader_;
  mutable std::mutex mutex_;
  std::vector<float> samples_;
  std::vector<Piece> pieces_;
};

double monotonicSeconds();

}  // namespace pulsetest
