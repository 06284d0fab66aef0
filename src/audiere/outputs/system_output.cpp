#include "outputs/system_output.h"

#include <string>

#include "engine/al_extensions.h"

namespace audiere {
namespace {

class SystemOutput final : public OutputBackend {
 public:
  SystemOutput(std::string device, int rate) : device_(std::move(device)), rate_(rate) {}

  ALCdevice* openDevice() override {
    alExtensions();  // quietens alsa-lib and OpenAL before the first open
    return alcOpenDevice(device_.empty() ? nullptr : device_.c_str());
  }
  std::vector<ALCint> contextAttributes() const override {
    if (rate_ > 0) return {ALC_FREQUENCY, rate_};
    return {};
  }
  bool rendersItself() const override { return false; }
  void consume(const float*, int) override {}

 private:
  std::string device_;
  int rate_;
};

}  // namespace

std::unique_ptr<OutputBackend> makeSystemOutput(const ParameterList& parameters) {
  return std::make_unique<SystemOutput>(parameters.get("device"), parameters.getInt("rate", 0));
}

}  // namespace audiere
