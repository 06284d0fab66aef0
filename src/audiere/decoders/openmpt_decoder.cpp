#include "decoders/openmpt_decoder.h"

#include <libopenmpt/libopenmpt.hpp>

#include <cmath>
#include <cstddef>
#include <fstream>
#include <iterator>
#include <ostream>
#include <vector>

namespace audiere {
namespace {

constexpr int kRate = 44100;
// Modules are small; a larger file is not one.
constexpr std::streamoff kMaxModuleBytes = 256LL * 1024 * 1024;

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
    length_ = std::isfinite(seconds) && seconds > 0 ? static_cast<std::int64_t>(std::llround(seconds * kRate)) : 0;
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
  std::int64_t length_ = 0;
};

}  // namespace

std::unique_ptr<Decoder> openOpenmptDecoder(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return nullptr;
  file.seekg(0, std::ios::end);
  const std::streamoff size = file.tellg();
  if (size <= 0 || size > kMaxModuleBytes) return nullptr;
  file.seekg(0);
  std::vector<std::byte> data(static_cast<std::size_t>(size));
  if (!file.read(reinterpret_cast<char*>(data.data()), size)) return nullptr;
  try {
    return std::make_unique<OpenmptDecoder>(data);
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace audiere
