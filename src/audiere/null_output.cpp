/*
 * Opens a loopback OpenAL device and discards each rendered block.
 */
#include "null_output.h"

#include "loopback_device.h"

namespace audiere {
namespace {

class NullOutput final : public OutputBackend {
 public:
  explicit NullOutput(int rate) : rate_(rate) {}

  // The device and its context attributes must use the same rate, so both take rate_, which is
  // kDefaultLoopbackRate when the parameter is absent.
  ALCdevice* openDevice() override { return openLoopbackDevice(rate_); }
  std::vector<ALCint> contextAttributes() const override { return loopbackAttributes(rate_); }
  bool rendersItself() const override { return true; }
  void consume(const float*, int) override {}

 private:
  int rate_;
};

}  // namespace

std::unique_ptr<OutputBackend> makeNullOutput(const ParameterList& parameters) {
  return std::make_unique<NullOutput>(parameters.getInt("rate", kDefaultLoopbackRate));
}

}  // namespace audiere
