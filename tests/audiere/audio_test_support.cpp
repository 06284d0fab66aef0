/*
 * Gives the audio tests a device whose time moves only when they render, streams opened from
 * fixture files, and a recorder for stop events. A typical test opens a manual device, opens a
 * stream on it, plays it, renders some frames and examines the samples returned. Stop events
 * arrive on another thread, so the recorder guards its list with a mutex and hands out copies or
 * counts.
 */
#include "audio_test_support.h"

#include <cmath>
#include <filesystem>

#include "fixtures.h"

namespace audiotest {

// Counts destroyed recorders across the whole process and is not reset here, so compare it with a
// value read beforehand.
std::atomic<int> RecordingCallback::destroyed{0};

std::string fixture(const std::string& name) { return fixtures::standardDir() + "/" + name; }

// For example "tone.wav" is copied to "tone-noext"; a copy left by an earlier call is overwritten.
std::string copyWithoutExtension(const std::string& name) {
  const std::string stem = std::filesystem::path(name).stem().string();
  const std::string target = fixtures::scratchDir() + "/" + stem + "-noext";
  std::filesystem::copy_file(fixture(name), target, std::filesystem::copy_options::overwrite_existing);
  return target;
}

// Extra parameters follow a comma: "rate=48000" gives "clock=manual,rate=48000".
audiere::AudioDevicePtr manualDevice(const char* extra) {
  std::string parameters = "clock=manual";
  if (extra) parameters += std::string(",") + extra;
  return audiere::OpenDevice("null", parameters.c_str());
}

audiere::OutputStreamPtr openStream(const audiere::AudioDevicePtr& device, const std::string& path, bool streaming) {
  audiere::SampleSourcePtr source = audiere::OpenSampleSource(path.c_str());
  if (!source) return nullptr;
  return audiere::OpenSound(device, source, streaming);
}

fixtures::Audio renderFrames(const audiere::AudioDevicePtr& device, int frames) {
  fixtures::Audio audio;
  audio.rate = audiere::GetDeviceRate(device.get());
  audio.channels = 2;
  audio.samples.resize(static_cast<std::size_t>(frames) * 2);
  const int got = audiere::RenderFrames(device.get(), audio.samples.data(), frames);
  // Drops the part of the buffer that was not rendered, so the length tells how many frames really
  // came.
  audio.samples.resize(static_cast<std::size_t>(got) * 2);
  return audio;
}

// Converts seconds with kRate, not the device's own rate: 0.5 is always 22050 frames. On a device
// with another rate, ask renderFrames for an exact count.
fixtures::Audio render(const audiere::AudioDevicePtr& device, double seconds) {
  return renderFrames(device, static_cast<int>(std::lround(seconds * kRate)));
}

bool waitFor(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  // The condition is tested before the clock, so it is evaluated at least once even with a zero
  // timeout.
  while (!pred()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void RecordingCallback::streamStopped(audiere::StopEvent* event) {
  // Runs before the lock is taken, so the hook may itself call received() or count(); std::mutex
  // is not recursive. The event is counted only once the hook has returned.
  if (onEvent) onEvent(event);
  std::lock_guard lock(mutex_);
  received_.push_back({event->getReason(), event->getOutputStream(), std::this_thread::get_id()});
}

std::vector<Received> RecordingCallback::received() {
  std::lock_guard lock(mutex_);
  return received_;
}

int RecordingCallback::count(audiere::StopEvent::Reason reason) {
  std::lock_guard lock(mutex_);
  int n = 0;
  for (const Received& r : received_) n += r.reason == reason;
  return n;
}

}  // namespace audiotest
