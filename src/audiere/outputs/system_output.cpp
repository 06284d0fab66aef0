/*
 * Opens a playback device through OpenAL and hands it to the caller, keeping a failure text for
 * when that yields null. OpenAL does the mixing, so consume ignores its samples.
 */
#include "outputs/system_output.h"

#include <string>

#include "engine/al_extensions.h"
#include "outputs/openal_backends.h"

namespace audiere {
namespace {

class SystemOutput final : public OutputBackend {
 public:
  SystemOutput(std::string device, int rate) : device_(std::move(device)), rate_(rate) {}

  ALCdevice* openDevice() override {
    alExtensions(true);  // quietens alsa-lib and OpenAL before the first open
    if (!openAlSystemBackendsLoaded()) {
      failure_ = "no system output in a process whose first output was null or wav";
      return nullptr;
    }
    ALCdevice* device = alcOpenDevice(device_.empty() ? nullptr : device_.c_str());
    if (!device)
      failure_ = device_.empty() ? "no system output could be opened"
                                 : "OpenAL cannot open the output \"" + device_ + "\"";
    return device;
  }
  std::vector<ALCint> contextAttributes() const override {
    // A rate of 0 (the default) or below leaves the frequency to OpenAL; rate=48000 gives
    // {ALC_FREQUENCY, 48000}, without the closing 0 that alcCreateContext expects.
    if (rate_ > 0) return {ALC_FREQUENCY, rate_};
    return {};
  }
  bool rendersItself() const override { return false; }
  void consume(const float*, int) override {}
  // The rate is left out: one device name at 44100 and at 48000 gives the same key.
  std::string sharingKey() const override { return "openal:" + device_; }
  std::string failure() const override { return failure_; }
  // OpenAL's mixing thread stops waking while nothing plays (ALC_SOFT_pause_device).
  void setIdle(ALCdevice* device, bool idle) override {
    const AlExtensions& al = alExtensions();
    // With a null function pointer the request is silently skipped.
    if (idle && al.pauseDevice) al.pauseDevice(device);
    if (!idle && al.resumeDevice) al.resumeDevice(device);
  }

 private:
  std::string device_;
  int rate_;
  // Set only where openDevice returns null; a later success does not clear it.
  std::string failure_;
};

}  // namespace

std::unique_ptr<OutputBackend> makeSystemOutput(const ParameterList& parameters) {
  return std::make_unique<SystemOutput>(parameters.get("device"), parameters.getInt("rate", 0));
}

}  // namespace audiere
