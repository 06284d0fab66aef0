// Captures what the stop callback writes to std::cout. The callback writes on the library's
// event thread while the test reads on its own, so the buffer locks every access; it is never
// freed, so a write that began just before the swap back still lands in valid memory.
#pragma once

#include <chrono>
#include <streambuf>
#include <string>

namespace audio_core_test {

class CoutCapture {
 public:
  CoutCapture();   // swaps std::cout onto the locked buffer, emptied
  ~CoutCapture();  // swaps the previous buffer back; release the device before this runs

  CoutCapture(const CoutCapture&) = delete;
  CoutCapture& operator=(const CoutCapture&) = delete;

  std::string text() const;
  // Complete lines equal to line.
  int count(const std::string& line) const;
  int lineCount() const;
  // Times the stream was flushed into the buffer.
  int flushes() const;
  bool waitForCount(const std::string& line, int n,
                    std::chrono::milliseconds limit = std::chrono::seconds(30)) const;

 private:
  std::streambuf* previous_;
};

}  // namespace audio_core_test
