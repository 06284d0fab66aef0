#include "decoders/openmpt_decoder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <libopenmpt/libopenmpt.hpp>

#include <cmath>
#include <cstddef>
#include <ostream>
#include <vector>

#include "decoders/regular_file.h"

namespace audiere {
namespace {

constexpr int kRate = 44100;
constexpr std::int64_t kTailFrames = kRate / 10;
// Modules are small; a larger file is not one.
constexpr off_t kMaxModuleBytes = 256LL * 1024 * 1024;

// libopenmpt logs warnings about odd files to the stream it is given; nobody reads them.
class DiscardingBuffer final : public std::streambuf {
 protected:
  int overflow(int c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

class OpenmptDecoder final : public Decoder {
 public:
  explicit OpenmptDecoder(const std::vector<std::byte>& data) : log_(&discard_), module_(data, log_) {
    const double seconds = module_.get_duration_seconds();
    // The song's playing time and the tail libopenmpt renders after its last row (0.1 s for
    // every module measured); the sample source keeps what read() delivers to this length.
    length_ = std::isfinite(seconds) && seconds > 0 ? std::llround(seconds * kRate) + kTailFrames : -1;
  }

  int channels() const override { return 2; }
  int rate() const override { return kRate; }
  std::int64_t length() const override { return length_; }
  bool seekable() const override { return true; }
  int read(float* out, int frames) override {
    if (frames <= 0) return 0;
    try {
      return static_cast<int>(module_.read_interleaved_stereo(kRate, static_cast<std::size_t>(frames), out));
    } catch (const openmpt::exception&) {
      return 0;
    }
  }
  bool seek(std::int64_t frame) override {
    try {
      module_.set_position_seconds(static_cast<double>(frame) / kRate);
      return true;
    } catch (const openmpt::exception&) {
      return false;
    }
  }

 private:
  DiscardingBuffer discard_;
  std::ostream log_;
  openmpt::module module_;
  std::int64_t length_ = -1;
};

std::vector<std::byte> readModuleFile(const std::string& path) {
  const int fd = openRegularFile(path);
  if (fd < 0) return {};
  struct stat info {};
  std::vector<std::byte> data;
  if (fstat(fd, &info) == 0 && info.st_size > 0 && info.st_size <= kMaxModuleBytes) {
    data.resize(static_cast<std::size_t>(info.st_size));
    std::size_t got = 0;
    while (got < data.size()) {
      const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    data.resize(got);
  }
  ::close(fd);
  return data;
}

}  // namespace

std::unique_ptr<Decoder> openOpenmptDecoder(const std::string& path) {
  const std::vector<std::byte> data = readModuleFile(path);
  if (data.empty()) return nullptr;
  try {
    return std::make_unique<OpenmptDecoder>(data);
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace audiere
