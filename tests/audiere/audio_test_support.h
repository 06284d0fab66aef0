// Helpers of the audio library's tests: manual-clock devices, rendering into fixtures::Audio,
// a callback that records what it receives, and waiting by polling.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "analysis.h"
#include "audiere.h"
#include "audiere_render.h"

namespace audiotest {

constexpr int kRate = 44100;
// Frames of one mixing block of a manual render: a stop, seek or release fades out over one.
constexpr int kBlockFrames = 1024;

std::string fixture(const std::string& name);
// A copy of a fixture under a name without extension, in this process's scratch directory.
std::string copyWithoutExtension(const std::string& name);

// A "null" device with a manual clock (nothing plays until render is called).
audiere::AudioDevicePtr manualDevice(const char* extra = nullptr);
audiere::OutputStreamPtr openStream(const audiere::AudioDevicePtr& device, const std::string& path,
                                    bool streaming = true);
// Renders seconds of the device's mix.
fixtures::Audio render(const audiere::AudioDevicePtr& device, double seconds);
fixtures::Audio renderFrames(const audiere::AudioDevicePtr& device, int frames);

// Polls pred every few milliseconds for up to timeout.
bool waitFor(const std::function<bool()>& pred, std::chrono::milliseconds timeout = std::chrono::seconds(20));

struct Received {
  audiere::StopEvent::Reason reason;
  audiere::OutputStream* stream;
  std::thread::id thread;
};

class RecordingCallback final : public audiere::RefImplementation<audiere::StopCallback> {
 public:
  void streamStopped(audiere::StopEvent* event) override;
  std::vector<Received> received();
  int count(audiere::StopEvent::Reason reason);
  // Runs on each delivery, before it is recorded.
  std::function<void(audiere::StopEvent*)> onEvent;
  static std::atomic<int> destroyed;

 protected:
  ~RecordingCallback() override { destroyed.fetch_add(1); }

 private:
  std::mutex mutex_;
  std::vector<Received> received_;
};

}  // namespace audiotest
