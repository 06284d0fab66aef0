#include "outputs/null_output.h"

#include <string>

#include "engine/loopback_device.h"

namespace audiere {
namespace {

class NullOutput final : public OutputBackend {
 public:
  NullOutput(int rate, bool shared) : rate_(rate), shared_(shared) {}

  ALCdevice* openDevice() override { return openLoopbackDevice(rate_); }
  std::vector<ALCint> contextAttributes() const override { return loopbackAttributes(rate_); }
  bool rendersItself() const override { return true; }
  void consume(const float*, int) override {}
  // One real-time null output per rate: each opened device would otherwise cost an OpenAL
  // device (megabytes, and most of the time an object takes to create) for output nobody
  // hears. A manual clock is rendered by its caller alone, so it gets a mix of its own.
  std::string sharingKey() const override { return shared_ ? "null:" + std::to_string(rate_) : ""; }

 private:
  int rate_;
  bool shared_;
};

}  // namespace

std::unique_ptr<OutputBackend> makeNullOutput(const ParameterList& parameters) {
  return std::make_unique<NullOutput>(parameters.getInt("rate", kDefaultLoopbackRate),
                                      parameters.get("clock") != "manual");
}

}  // namespace audiere
