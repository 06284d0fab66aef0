// Deliberately racy: several threads call one stream, its device and the library at the same
// time while the device mixes in real time. Run under ThreadSanitizer in CI, where any data
// race or lock-order inversion in the library fails the test.
#include <gtest/gtest.h>

#include <random>

#include "audio_test_support.h"
#include "fixtures.h"

namespace {

using audiere::AudioDevicePtr;
using audiere::OutputStreamPtr;
using audiotest::fixture;
using audiotest::RecordingCallback;

// Each pass draws one of eleven kinds of call, or a yield on 11. The seed fixes a thread's
// sequence of calls from run to run, though not how the threads interleave. The raw pointer holds
// no reference, so the caller must keep its OutputStreamPtr until the thread is joined.
void hammer(audiere::OutputStream* stream, unsigned seed, const std::atomic<bool>& stop) {
  std::mt19937 random(seed);
  while (!stop) {
    switch (random() % 12) {
      case 0: stream->play(); break;
      case 1: stream->stop(); break;
      case 2: stream->reset(); break;
      case 3: stream->setPosition(static_cast<int>(random() % 100000)); break;
      // Volume is drawn from 0 to 1.98 and pitch from 0 to 3.96, wider than the 0 to 1 and 0.5 to
      // 2 the first test expects to read back, so out-of-range values race as well.
      case 4: stream->setVolume(static_cast<float>(random() % 100) / 50.0f); break;
      case 5: stream->setPan(static_cast<float>(random() % 100) / 25.0f - 2.0f); break;
      case 6: stream->setPitchShift(static_cast<float>(random() % 100) / 25.0f); break;
      case 7: stream->setRepeat(random() % 2 == 0); break;
      case 8: (void)stream->getPosition(); break;
      case 9: (void)stream->isPlaying(); break;
      case 10: (void)(stream->getVolume() + stream->getPan() + stream->getPitchShift()); break;
      default: std::this_thread::yield(); break;
    }
  }
}

TEST(Race, ConcurrentCallsOnOneStreamAndDevice) {
  AudioDevicePtr device = audiere::OpenDevice("null");
  ASSERT_TRUE(device);
  OutputStreamPtr stream = audiotest::openStream(device, fixture("short.wav"));
  ASSERT_TRUE(stream);
  // Atomic because the event thread adds to it while the test thread reads it at the end.
  std::atomic<int> events{0};
  audiere::RefPtr<RecordingCallback> replaying = new RecordingCallback();
  replaying->onEvent = [&](audiere::StopEvent* e) {
    events.fetch_add(1);
    e->getOutputStream()->setVolume(0.5f);  // calls back into the library from the event thread
  };
  device->registerCallback(replaying.get());

  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  // Seeds 1 to 4 give each thread its own sequence. std::thread copies its arguments and an atomic
  // cannot be copied, hence the cref.
  for (unsigned t = 0; t < 4; ++t) threads.emplace_back(hammer, stream.get(), t + 1, std::cref(stop));
  threads.emplace_back([&] {  // callbacks come and go
    while (!stop) {
      audiere::RefPtr<RecordingCallback> cb = new RecordingCallback();
      device->registerCallback(cb.get());
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      device->unregisterCallback(cb.get());
    }
  });
  threads.emplace_back([&] {  // streams come and go on the same device
    while (!stop) {
      // Dropped after 3 ms, long before the 13230 frames of short.wav have played, so the stream
      // is released in mid-play.
      OutputStreamPtr other = audiotest::openStream(device, fixture("short.wav"));
      other->play();
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
  });
  threads.emplace_back([&] {  // other devices open and close
    while (!stop) {
      AudioDevicePtr d = audiere::OpenDevice("null", "clock=manual");
      OutputStreamPtr s = audiotest::openStream(d, fixture("short.wav"));
      s->play();
      audiotest::render(d, 0.05);
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  stop = true;
  for (auto& t : threads) t.join();

  // Which setter came last is unknown, so only the ranges can be checked. A late event that sets
  // 0.5 stays within them.
  EXPECT_GE(stream->getVolume(), 0.0f);
  EXPECT_LE(stream->getVolume(), 1.0f);
  EXPECT_GE(stream->getPitchShift(), 0.5f);
  EXPECT_LE(stream->getPitchShift(), 2.0f);
  // The threads may have left the stream repeating, and then it would never end.
  stream->setRepeat(false);
  stream->play();
  EXPECT_TRUE(audiotest::waitFor([&] { return !stream->isPlaying(); })) << "still ends after the storm";
  EXPECT_GT(events.load(), 0);
}

TEST(Race, DeviceReleasedWhileOtherThreadsUseItsStreams) {
  for (int round = 0; round < 5; ++round) {
    AudioDevicePtr device = audiere::OpenDevice("null");
    ASSERT_TRUE(device);
    audiere::RefPtr<RecordingCallback> cb = new RecordingCallback();
    device->registerCallback(cb.get());
    // The counter is shared by all RecordingCallbacks, so each round compares with its own
    // starting value.
    const int destroyedBefore = RecordingCallback::destroyed.load();
    std::vector<OutputStreamPtr> streams;
    for (int i = 0; i < 4; ++i) {
      streams.push_back(audiotest::openStream(device, fixture("short.wav")));
      ASSERT_TRUE(streams.back());
    }
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < streams.size(); ++t)
      threads.emplace_back(hammer, streams[t].get(), 100 + t, std::cref(stop));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    device = nullptr;
    // With the test's reference gone, only one held elsewhere could keep the callback alive, which
    // is what the count of destroyed callbacks checks after the join.
    cb = nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stop = true;
    for (auto& t : threads) t.join();
    // The device's callbacks went with it; its streams still play, to their end.
    EXPECT_EQ(RecordingCallback::destroyed.load(), destroyedBefore + 1);
    for (auto& stream : streams) {
      // Repeat, pitch and position are whatever the hammering left. Starting from frame 0 also
      // keeps the stream from ending before isPlaying is asked.
      stream->setRepeat(false);
      stream->setPitchShift(1.0f);
      stream->reset();
      stream->play();
      EXPECT_TRUE(stream->isPlaying());
    }
    // A second loop, so that all four streams are playing together before the first wait.
    for (auto& stream : streams)
      EXPECT_TRUE(audiotest::waitFor([&] { return !stream->isPlaying(); })) << "a stream of a released device ends";
  }
}

}  // namespace
