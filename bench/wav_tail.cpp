/*
 * Walks the RIFF chunks once to learn where the samples start and how wide a frame is, then polls
 * the growing file with pread from next_, the offset both later calls share. mark() moves next_ to
 * the end of the file, and sawSound() moves it on over blocks it found quiet.
 */
#include "wav_tail.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace bench {
namespace {

std::uint32_t le32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

WavTail::WavTail(const std::string& path) : fd_(open(path.c_str(), O_RDONLY)) {
  if (fd_ < 0) throw std::runtime_error("cannot open " + path);
  unsigned char head[512];
  const ssize_t n = pread(fd_, head, sizeof head, 0);
  if (n < 12 || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) {
    // The destructor does not run when a constructor throws, so the descriptor is closed here by
    // hand.
    close(fd_);
    throw std::runtime_error(path + " is not a WAV file");
  }
  int bits = 0;
  for (std::int64_t pos = 12; pos + 8 <= n;) {
    const std::uint32_t size = le32(head + pos + 4);
    if (std::memcmp(head + pos, "fmt ", 4) == 0 && pos + 24 <= n) {
      frameBytes_ = head[pos + 20] | (head[pos + 21] << 8);
      bits = head[pos + 22] | (head[pos + 23] << 8);
    } else if (std::memcmp(head + pos, "data", 4) == 0) {
      dataOffset_ = pos + 8;
      break;
    }
    // Chunks are padded to an even length: a size of 5 moves pos on by 8 + 5 + 1 = 14.
    pos += 8 + size + (size & 1);
  }
  if (dataOffset_ == 0 || bits != 32 || frameBytes_ <= 0) {
    close(fd_);
    throw std::runtime_error(path + " is not a 32-bit float WAV file with a data chunk");
  }
  next_ = dataOffset_;
}

WavTail::~WavTail() { close(fd_); }

void WavTail::mark() {
  struct stat st {};
  fstat(fd_, &st);
  const std::int64_t frames = (st.st_size - dataOffset_) / frameBytes_;
  // Whole frames only: with data at 44, 8-byte frames and 1000 bytes on disk, 119 frames put next_
  // at 996.
  next_ = dataOffset_ + (frames > 0 ? frames : 0) * frameBytes_;
}

bool WavTail::sawSound(float threshold) {
  std::vector<float> buffer(4096);
  for (;;) {
    const ssize_t n = pread(fd_, buffer.data(), buffer.size() * sizeof(float), next_);
    if (n <= 0) return false;
    const std::int64_t whole = n / frameBytes_ * frameBytes_;
    for (std::int64_t i = 0; i < whole / static_cast<std::int64_t>(sizeof(float)); ++i)
      if (std::fabs(buffer[static_cast<std::size_t>(i)]) > threshold) return true;
    // A frame only partly written stays unread, so a later call gets it whole.
    next_ += whole;
    if (whole == 0) return false;
  }
}

}  // namespace bench
