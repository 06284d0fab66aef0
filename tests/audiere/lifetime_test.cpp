// Lifetimes: devices released while their streams play, events pending at a release, the last
// reference dropped on the event thread, streams released while playing, and leaving the
// process or unloading the library with sounds playing.
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "audio_test_support.h"
#include "fixtures.h"

namespace {

using audiere::AudioDevicePtr;
using audiere::OutputStreamPtr;
using audiere::StopEvent;
using audiotest::fixture;
using audiotest::RecordingCallback;

// The tests in this process pair a device with streams and a recording callback, drop the
// references in one particular order, and check what was still delivered, mixed or destroyed.
// Devices opened as "null" run by themselves, so those tests wait by polling or rely on the
// release itself. Manual devices are stepped through render calls, which fixes how much is heard
// before each release. Leaving the process and unloading the library cannot be tried on the test
// program itself, so they go through a probe program and a probe module.
int threadCount() {
  int n = 0;
  // The directory has one entry per thread of this process, plus "." and "..", which the test on
  // the first character leaves out. If it cannot be opened the count is 0.
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* e = readdir(dir)) n += e->d_name[0] != '.';
    closedir(dir);
  }
  return n;
}

TEST(Lifetime, StreamsOutliveTheirReleasedDevice) {
  AudioDevicePtr device = audiere::OpenDevice("null");
  ASSERT_TRUE(device);
  audiere::RefPtr<RecordingCallback> callback = new RecordingCallback();
  // The counter is static and runs on across tests, so only its change from here means anything.
  const int destroyedBefore = RecordingCallback::destroyed.load();
  device->registerCallback(callback.get());
  // From here the registration is what keeps the callback alive, so its destruction shows that the
  // device let go of it.
  callback = nullptr;
  OutputStreamPtr stream = audiotest::openStream(device, fixture("tone.wav"));
  // Repeating keeps the tone from running out, so isPlaying() below does not depend on how long
  // the wait took.
  stream->setRepeat(true);
  stream->play();
  device = nullptr;
  EXPECT_EQ(RecordingCallback::destroyed.load(), destroyedBefore + 1) << "the callbacks went with the device";
  const int start = stream->getPosition();
  EXPECT_TRUE(audiotest::waitFor([&] { return stream->getPosition() > start + 4410; })) << "still mixing";
  EXPECT_TRUE(stream->isPlaying());
  stream->stop();  // no device to deliver to: nothing happens
  stream->play();
  stream = nullptr;
}

TEST(Lifetime, ReleasingADeviceDeliversPendingEvents) {
  AudioDevicePtr device = audiere::OpenDevice("null");
  audiere::RefPtr<RecordingCallback> callback = new RecordingCallback();
  // Each delivery takes 100 ms, so the events of the two stops are still outstanding when the
  // device is released right after them.
  callback->onEvent = [](StopEvent*) { std::this_thread::sleep_for(std::chrono::milliseconds(100)); };
  device->registerCallback(callback.get());
  OutputStreamPtr a = audiotest::openStream(device, fixture("tone.wav"));
  OutputStreamPtr b = audiotest::openStream(device, fixture("tone.wav"));
  a->play();
  b->play();
  a->stop();
  b->stop();
  device = nullptr;
  // Nothing waits before this count: the release must have delivered both events by the time it
  // returned.
  EXPECT_EQ(callback->count(StopEvent::STOP_CALLED), 2);
}

TEST(Lifetime, StopThenReleaseStillReportsTheStop) {
  AudioDevicePtr device = audiotest::manualDevice();
  audiere::RefPtr<RecordingCallback> callback = new RecordingCallback();
  device->registerCallback(callback.get());
  OutputStreamPtr stream = audiotest::openStream(device, fixture("tone.wav"));
  stream->play();
  audiotest::render(device, 0.05);
  stream->stop();
  stream = nullptr;  // the pending event holds the stream until it is delivered
  ASSERT_TRUE(audiere::WaitForEvents(device.get(), 20000));
  const auto got = callback->received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].reason, StopEvent::STOP_CALLED);
}

TEST(Lifetime, ReleasingAPlayingStreamStopsItSilently) {
  AudioDevicePtr device = audiotest::manualDevice();
  audiere::RefPtr<RecordingCallback> callback = new RecordingCallback();
  device->registerCallback(callback.get());
  OutputStreamPtr stream = audiotest::openStream(device, fixture("tone.wav"));
  stream->play();
  audiotest::render(device, 0.1);
  stream = nullptr;
  // The search begins one block in, so the first block after the release may still carry the fade;
  // after it nothing may exceed 1e-6.
  const fixtures::Audio after = audiotest::render(device, 0.2);
  EXPECT_EQ(fixtures::firstNonSilent(after, 1e-6f, audiotest::kBlockFrames), fixtures::npos) << "faded out in a block";
  ASSERT_TRUE(audiere::WaitForEvents(device.get(), 20000));
  // Read after WaitForEvents, so a late event would be seen here. Unlike stop(), a release reports
  // nothing.
  EXPECT_TRUE(callback->received().empty());
}

// A callback holding the device's last reference drops it while the event thread runs it.
TEST(Lifetime, LastDeviceReferenceDroppedOnTheEventThread) {
  struct Holder {
    std::mutex mutex;
    AudioDevicePtr device;
  };
  auto holder = std::make_shared<Holder>();
  holder->device = audiere::OpenDevice("null");
  audiere::RefPtr<RecordingCallback> callback = new RecordingCallback();
  // The holder owns the device, the device the callback, and the callback's function the holder.
  // This ring is broken when the handler moves the device out.
  callback->onEvent = [holder](StopEvent*) {
    // Declared outside the locked block, so the device is torn down after the mutex is unlocked.
    AudioDevicePtr last;
    {
      std::lock_guard lock(holder->mutex);
      last = std::move(holder->device);
    }
  };
  const int destroyedBefore = RecordingCallback::destroyed.load();
  holder->device->registerCallback(callback.get());
  OutputStreamPtr stream = audiotest::openStream(holder->device, fixture("short.wav"));
  callback = nullptr;
  stream->play();
  // The callback's destruction is the sign to wait for: the holder is already empty before the
  // teardown has begun.
  ASSERT_TRUE(audiotest::waitFor([&] { return RecordingCallback::destroyed.load() == destroyedBefore + 1; }));
  std::lock_guard lock(holder->mutex);
  EXPECT_FALSE(holder->device);
}

// The stream of an event that the event thread releases last takes the device's internals with
// it, on the event thread.
TEST(Lifetime, LastStreamReferenceDroppedOnTheEventThread) {
  AudioDevicePtr device = audiere::OpenDevice("null");
  audiere::RefPtr<RecordingCallback> callback = new RecordingCallback();
  std::atomic<int> seen{0};
  callback->onEvent = [&](StopEvent*) { seen.fetch_add(1); };
  device->registerCallback(callback.get());
  // Each stream leaves scope straight after its stop, so the pending event can be its last owner.
  for (int i = 0; i < 20; ++i) {
    OutputStreamPtr stream = audiotest::openStream(device, fixture("tone.wav"));
    stream->play();
    stream->stop();
  }
  device = nullptr;
  EXPECT_EQ(seen.load(), 20);
}

// Returns the probe's exit code, or -1 if it did not exit normally. A probe that hangs is ended
// after 60 seconds and timeout then returns 124, so a deadlock fails the test and does not block
// it.
int runProbe(const std::string& mode) {
  const std::string command = "timeout 60 '" AUDIERE_PROBE "' " + mode + " '" + fixture("tone.wav") + "'";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Lifetime, ProcessExitsWithSoundsPlaying) {
  EXPECT_EQ(runProbe("exit-held"), 0) << "streams and devices in static references";
  EXPECT_EQ(runProbe("exit-leaked"), 0) << "references never released";
  EXPECT_EQ(runProbe("exit-from-thread"), 0) << "exit() called while another thread uses the library";
}

using PlayFn = int (*)(const char*, int);
using CountFn = int (*)();

// OpenAL's first call probes its backends, which may leave a thread of their own (PulseAudio's
// mainloop); done here first, so that only the library's threads are counted.
int settledThreadCount() {
  { AudioDevicePtr warm = audiere::OpenDevice("null"); }
  int last = threadCount();
  // Ends after 20 equal readings in a row, about 200 ms without change; a differing reading starts
  // the count again at 0.
  for (int stable = 0; stable < 20;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const int now = threadCount();
    stable = now == last ? stable + 1 : 0;
    last = now;
  }
  return last;
}

TEST(Lifetime, LibraryUnloadsAndReloadsWithSoundsPlaying) {
  const int threadsBefore = settledThreadCount();
  for (int leak = 0; leak < 2; ++leak) {
    for (int round = 0; round < 2; ++round) {
      void* module = dlopen(AUDIERE_UNLOAD_PROBE, RTLD_NOW | RTLD_LOCAL);
      ASSERT_TRUE(module) << dlerror();
      auto play = reinterpret_cast<PlayFn>(dlsym(module, "probe_play"));
      auto loads = reinterpret_cast<CountFn>(dlsym(module, "probe_calls"));
      ASSERT_TRUE(play && loads);
      ASSERT_EQ(play(fixture("tone.wav").c_str(), leak), 1);
      // If the library had stayed mapped after dlclose, its static counter would have carried on
      // and the second round would give 2.
      EXPECT_EQ(loads(), 1) << "a fresh copy of the library after each unload";
      // Shows that the library did start threads; without this, the equality after the unload
      // would prove nothing.
      EXPECT_GT(threadCount(), threadsBefore);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      ASSERT_EQ(dlclose(module), 0);
      EXPECT_TRUE(audiotest::waitFor([&] { return threadCount() == threadsBefore; }, std::chrono::seconds(5)))
          << "the library's threads stopped at unload (leak=" << leak << ")";
    }
  }
}

}  // namespace
