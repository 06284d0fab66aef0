// The mix of one output device, written by the audio library's wave-file device, measured while
// it grows: levels per channel, frequency, and the span of sound.
#pragma once

#include <cstddef>
#include <string>

#include "analysis.h"

namespace methods_test {

class WavCapture {
 public:
  // The next device opened (by the next INIT) writes into a fresh file of this capture.
  WavCapture();

  const std::string& path() const { return path_; }
  // The audio written so far (empty before the device wrote its header).
  fixtures::Audio audio() const;
  std::size_t frames() const;
  // Polls until at least `count` frames are written; fails the test after a generous wait.
  fixtures::Audio waitFrames(std::size_t count) const;
  // Polls until sound has started and `after` more frames are written; the onset frame.
  std::size_t waitSound(std::size_t after, fixtures::Audio* audio = nullptr) const;

 private:
  std::string path_;
};

struct Levels {
  double left = 0;
  double right = 0;
  double hz = 0;
};

// Levels over 0.2 s of `audio` starting at `from`.
Levels levelsAt(const fixtures::Audio& audio, std::size_t from);
constexpr std::size_t kWindow = 8820;  // 0.2 s at 44.1 kHz
constexpr std::size_t kSettle = 2205;  // 50 ms skipped after a change

// Frames of sound, pauses left out: the 10 ms blocks that are not silent.
std::size_t soundDuration(const fixtures::Audio& audio);

}  // namespace methods_test
