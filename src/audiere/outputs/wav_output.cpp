#include "outputs/wav_output.h"

#include <sndfile.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "engine/loopback_device.h"

namespace audiere {
namespace {

class WavOutput final : public OutputBackend {
 public:
  WavOutput(std::string path, int rate) : path_(std::move(path)), rate_(rate) {}
  ~WavOutput() override {
    if (file_) sf_close(file_);
  }

  ALCdevice* openDevice() override {
    ALCdevice* device = openLoopbackDevice(rate_);
    if (!device) return nullptr;
    SF_INFO info{};
    info.samplerate = rate_;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    file_ = sf_open(path_.c_str(), SFM_WRITE, &info);
    if (!file_) {
      alcCloseDevice(device);
      return nullptr;
    }
    sf_command(file_, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
    return device;
  }
  std::vector<ALCint> contextAttributes() const override { return loopbackAttributes(rate_); }
  bool rendersItself() const override { return true; }
  void consume(const float* frames, int count) override {
    if (file_) sf_writef_float(file_, frames, count);
  }
  std::string sharingKey() const override {
    std::error_code error;
    const auto absolute = std::filesystem::absolute(path_, error);
    return "wav:" + (error ? path_ : absolute.lexically_normal().string());
  }

 private:
  std::string path_;
  int rate_;
  SNDFILE* file_ = nullptr;
};

}  // namespace

std::unique_ptr<OutputBackend> makeWavOutput(const ParameterList& parameters) {
  const std::string path = parameters.get("file");
  if (path.empty()) return nullptr;
  return std::make_unique<WavOutput>(path, parameters.getInt("rate", kDefaultLoopbackRate));
}

}  // namespace audiere
