// Follows a float WAV file that a device is writing in real time and finds the first frame
// that is not silent among the frames written after a mark.
#pragma once

#include <cstdint>
#include <string>

namespace bench {

class WavTail {
 public:
  // Opens the file and reads its header; throws std::runtime_error when it is not a float WAV.
  explicit WavTail(const std::string& path);
  ~WavTail();
  WavTail(const WavTail&) = delete;
  WavTail& operator=(const WavTail&) = delete;

  // Frames written so far are ignored from now on.
  void mark();
  // Reads what was written since the last call; true once a sample above threshold appeared.
  bool sawSound(float threshold = 1e-4f);

 private:
  int fd_ = -1;
  std::int64_t dataOffset_ = 0;
  int frameBytes_ = 8;
  std::int64_t next_ = 0;  // file offset of the next unread frame
};

}  // namespace bench
