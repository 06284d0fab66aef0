/*
 * Writes a loopback mix to a float WAV file. openDevice() creates the file first and the OpenAL
 * device second, so an unwritable path fails before OpenAL is touched. Rendered blocks then arrive
 * through consume(), and stretches of silence through consumeSilence(), both appending to the same
 * file until the destructor closes it.
 */
#include "outputs/wav_output.h"

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "engine/loopback_device.h"

namespace audiere {
namespace {

class WavOutput final : public OutputBackend {
 public:
  WavOutput(std::string path, int rate, bool shared) : path_(std::move(path)), rate_(rate), shared_(shared) {}
  ~WavOutput() override {
    if (file_) sf_close(file_);
  }

  ALCdevice* openDevice() override {
    // Opened here rather than by libsndfile, so that a failure names the system's reason.
    const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
      failure_ = "cannot write \"" + path_ + "\": " + std::strerror(errno);
      return nullptr;
    }
    SF_INFO info{};
    info.samplerate = rate_;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    // SF_TRUE hands the descriptor to libsndfile, so sf_close() in the destructor closes it as
    // well.
    file_ = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (!file_) {
      ::close(fd);
      failure_ = "cannot write \"" + path_ + "\": " + sf_strerror(nullptr);
      return nullptr;
    }
    sf_command(file_, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
    ALCdevice* device = openLoopbackDevice(rate_);
    if (!device) failure_ = "OpenAL has no loopback device";
    return device;
  }
  std::vector<ALCint> contextAttributes() const override { return loopbackAttributes(rate_); }
  bool rendersItself() const override { return true; }
  void consume(const float* frames, int count) override {
    // sf_writef_float() counts frames, not samples: a count of 512 reads 1024 floats.
    if (file_) sf_writef_float(file_, frames, count);
  }
  void consumeSilence(std::int64_t count) override {
    if (!file_ || count <= 0) return;
    // Long silences go out in chunks to bound the memory: 40000 frames are written as 16384, 16384
    // and 7232 from one buffer of zeros.
    constexpr std::int64_t kChunk = 16384;
    const std::vector<float> zeros(static_cast<std::size_t>(std::min(count, kChunk)) * 2, 0.0f);
    for (std::int64_t done = 0; done < count;) {
      const std::int64_t n = std::min(kChunk, count - done);
      sf_writef_float(file_, zeros.data(), n);
      done += n;
    }
  }
  // One recording per path and process; a manual clock writes what its caller renders alone.
  std::string sharingKey() const override {
    if (!shared_) return {};
    std::error_code error;
    const auto absolute = std::filesystem::absolute(path_, error);
    // Normalising makes "a/../b.wav" and "b.wav" give one key. Symbolic links are not resolved, so
    // two links to one file still differ.
    return "wav:" + (error ? path_ : absolute.lexically_normal().string());
  }
  std::string failure() const override { return failure_; }

 private:
  std::string path_;
  int rate_;
  bool shared_;
  // Null until openDevice() has opened the file, hence the checks before each write and in the
  // destructor.
  SNDFILE* file_ = nullptr;
  std::string failure_;
};

}  // namespace

std::unique_ptr<OutputBackend> makeWavOutput(const ParameterList& parameters) {
  const std::string path = parameters.get("file");
  if (path.empty()) return nullptr;
  return std::make_unique<WavOutput>(path, parameters.getInt("rate", kDefaultLoopbackRate),
                                     parameters.get("clock") != "manual");
}

}  // namespace audiere
