// Stop events: STREAM_ENDED at a natural end, STOP_CALLED for a stop while playing, each once,
// on the device's event thread, to every callback in registration order.
#include <gtest/gtest.h>

#include "audio_test_support.h"
#include "fixtures.h"

namespace {

using audiere::AudioDevicePtr;
using audiere::OutputStreamPtr;
using audiere::StopEvent;
using audiotest::fixture;
using audiotest::kRate;
using audiotest::RecordingCallback;

// A manual device with one recording callback and one stream. The callback is registered before
// the stream is opened, so no event can be missed.
struct Watched {
  // Members are destroyed in reverse order: the stream's reference goes first, then the
  // recorder's, then the device's.
  AudioDevicePtr device = audiotest::manualDevice();
  audiere::RefPtr<RecordingCallback> callback = new RecordingCallback();
  OutputStreamPtr stream;

  // The default sound lasts 0.3 s, so half a second of rendering passes its end.
  explicit Watched(const std::string& path = fixture("short.wav")) {
    device->registerCallback(callback.get());
    stream = audiotest::openStream(device, path);
  }
  // Waits for pending events, then returns everything received since construction, not only what
  // is new. Later calls in one test therefore see the earlier events again.
  std::vector<audiotest::Received> delivered() {
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(audiere::WaitForEvents(device.get(), 20000));
    return callback->received();
  }
};

TEST(Events, NaturalEndFiresStreamEndedOnceOnTheEventThread) {
  Watched w;
  w.stream->play();
  const fixtures::Audio out = audiotest::render(w.device, 0.5);
  const auto got = w.delivered();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].reason, StopEvent::STREAM_ENDED);
  EXPECT_EQ(got[0].stream, w.stream.get());
  // render() mixed on this thread, so a different id shows that the callback was handed over.
  EXPECT_NE(got[0].thread, std::this_thread::get_id()) << "not on the thread that mixed";
  EXPECT_FALSE(w.stream->isPlaying());
  EXPECT_EQ(w.stream->getPosition(), 0) << "back at the start";
  // The tone lasts 0.3 s; then silence.
  const std::size_t end = static_cast<std::size_t>(0.3 * kRate);
  // Looks at the last frames before the end, from 2000 to 100 before it, to show that the sound
  // was not cut short.
  EXPECT_GT(fixtures::rms(out, 0, end - 2000, end - 100), 0.3);
  EXPECT_EQ(fixtures::firstNonSilent(out, 1e-4f, end + 64), fixtures::npos);

  audiotest::render(w.device, 0.5);
  // Still 1 because delivered() is cumulative; a second event would make it 2.
  EXPECT_EQ(w.delivered().size(), 1u) << "no second event while stopped";
}

TEST(Events, PlayAfterTheEndStartsAgain) {
  Watched w;
  w.stream->play();
  audiotest::render(w.device, 0.5);
  w.stream->play();
  EXPECT_TRUE(w.stream->isPlaying());
  const fixtures::Audio again = audiotest::render(w.device, 0.5);
  // Sound within the first 64 frames shows that play() began at the start of the file without a
  // gap.
  EXPECT_LT(fixtures::firstNonSilent(again, 1e-3f), 64u);
  const auto got = w.delivered();
  // One event from each of the two passes.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].reason, StopEvent::STREAM_ENDED);
  EXPECT_EQ(got[0].thread, got[1].thread) << "one event thread per device";
}

TEST(Events, StopWhilePlayingFiresStopCalledOnce) {
  Watched w(fixture("tone.wav"));
  w.stream->stop();  // not playing yet: no event
  w.stream->play();
  audiotest::render(w.device, 0.1);
  w.stream->stop();
  // The stream is already stopped here, so this call must add no event.
  w.stream->stop();
  audiotest::render(w.device, 0.1);
  const auto got = w.delivered();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].reason, StopEvent::STOP_CALLED);
  EXPECT_EQ(got[0].stream, w.stream.get());
  EXPECT_NE(got[0].thread, std::this_thread::get_id());
}

TEST(Events, RepeatingStreamLoopsWithoutEvents) {
  Watched w;
  w.stream->setRepeat(true);
  w.stream->play();
  // One second goes through the 0.3 s sound three times and 0.1 s into the fourth pass; none of
  // those ends may fire an event.
  audiotest::render(w.device, 1.0);
  EXPECT_TRUE(w.stream->isPlaying());
  EXPECT_TRUE(w.delivered().empty());
  // Switching repeat off lets it end at the next end of the file.
  w.stream->setRepeat(false);
  // 0.8 s is more than two full passes, so the next end is reached wherever the loop stood.
  audiotest::render(w.device, 0.8);
  const auto got = w.delivered();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].reason, StopEvent::STREAM_ENDED);
}

TEST(Events, RepeatSwitchedOnNearTheEndKeepsPlaying) {
  Watched w;
  w.stream->play();
  // 0.25 s of 0.3 s is played, so turning repeat on must still take effect after the source was
  // read to its end.
  audiotest::render(w.device, 0.25);  // the decoder has already read to the end
  w.stream->setRepeat(true);
  // Goes on past the first end and at least one more, which shows that looping continues.
  audiotest::render(w.device, 0.6);
  EXPECT_TRUE(w.stream->isPlaying());
  EXPECT_TRUE(w.delivered().empty());
}

TEST(Events, CallbacksRunInRegistrationOrder) {
  AudioDevicePtr device = audiotest::manualDevice();
  // The callbacks append to calls on the event thread while the test reads it here, so both sides
  // take this lock.
  std::mutex mutex;
  std::vector<std::string> calls;
  std::vector<audiere::RefPtr<RecordingCallback>> callbacks;
  for (const char* name : {"first", "second", "third"}) {
    audiere::RefPtr<RecordingCallback> cb = new RecordingCallback();
    // name is captured by value because the loop variable changes and is gone when the callback
    // runs; mutex and calls outlive the loop and are captured by reference.
    cb->onEvent = [&, name](StopEvent*) {
      std::lock_guard lock(mutex);
      calls.emplace_back(name);
    };
    device->registerCallback(cb.get());
    callbacks.push_back(cb);
  }
  OutputStreamPtr stream = audiotest::openStream(device, fixture("tone.wav"));
  stream->play();
  // No rendering is needed: stopping a stream that was told to play is enough to produce an event.
  stream->stop();
  // Events come asynchronously, so calls may be examined only after this wait; the same holds for
  // each round below.
  ASSERT_TRUE(audiere::WaitForEvents(device.get(), 20000));
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second", "third"}));
    calls.clear();
  }
  // Removing the middle callback must leave the order of the others unchanged.
  device->unregisterCallback(callbacks[1].get());
  stream->play();
  stream->stop();
  ASSERT_TRUE(audiere::WaitForEvents(device.get(), 20000));
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "third"}));
    calls.clear();
  }
  device->clearCallbacks();
  stream->play();
  stream->stop();
  ASSERT_TRUE(audiere::WaitForEvents(device.get(), 20000));
  std::lock_guard lock(mutex);
  // An empty list has meaning only because the wait above gave a late call the time to arrive.
  EXPECT_TRUE(calls.empty());
}

// A callback may call the library: the event thread holds none of its locks.
TEST(Events, CallbackMayRestartTheStream) {
  Watched w;
  // Used only inside the callback, so it needs no lock.
  int restarts = 0;
  w.callback->onEvent = [&](StopEvent* event) {
    // The first two ends restart the stream and the third does not, which makes three STREAM_ENDED
    // events in all.
    if (event->getReason() == StopEvent::STREAM_ENDED && restarts++ < 2) event->getOutputStream()->play();
  };
  w.stream->play();
  // At 0.2 s a round, each 0.3 s pass needs two rounds. The limit of 20 stops the test if a
  // restart fails.
  for (int i = 0; i < 20 && w.callback->count(StopEvent::STREAM_ENDED) < 3; ++i) {
    audiotest::render(w.device, 0.2);
    // Lets the callback's play() take effect before the next render; otherwise that render could
    // pass in silence.
    audiere::WaitForEvents(w.device.get(), 20000);
  }
  EXPECT_EQ(w.callback->count(StopEvent::STREAM_ENDED), 3);
}

TEST(Events, EndOfAPitchedStreamComesSooner) {
  Watched w;
  w.stream->setPitchShift(2.0f);
  w.stream->play();
  // At double speed the end comes after 0.15 s, inside the 0.2 s rendered; at normal speed no
  // event would have fired yet.
  audiotest::render(w.device, 0.2);  // 0.3 s of sound at double speed
  EXPECT_EQ(w.delivered().size(), 1u);
}

TEST(Events, EmptySoundEndsAtOnce) {
  const std::string path = fixtures::scratchDir() + "/silent-empty.wav";
  // A signal of zero seconds gives a valid file without any frames.
  fixtures::writeSound(path, fixtures::Format::Wav, fixtures::Signal{{1000.0}, 0.0});
  Watched w(path);
  ASSERT_TRUE(w.stream);
  w.stream->play();
  // Even without a sample to play, the stream must go through its normal end: one event, and no
  // longer playing.
  audiotest::render(w.device, 0.05);
  const auto got = w.delivered();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].reason, StopEvent::STREAM_ENDED);
  EXPECT_FALSE(w.stream->isPlaying());
}

// Without a length header an MP3's length is an estimate; the stream ends where the decoder does.
TEST(Events, Mp3WithoutLengthHeaderEndsWhereItsAudioEnds) {
  const std::string path = fixtures::scratchDir() + "/nolength.mp3";
  fixtures::writeSound(path, fixtures::Format::Mp3, fixtures::Signal{{1000.0}, 1.0}, {}, fixtures::TagStyle::Native,
                       true);
  audiere::SampleSourcePtr source = audiere::OpenSampleSource(path.c_str());
  ASSERT_TRUE(source);
  // Room for 4096 frames of two channels.
  std::vector<float> block(2 * 4096);
  long decoded = 0;
  while (int got = source->read(4096, block.data())) decoded += got;
  // Decoding may differ from the one second written by 5 percent, 2205 frames, since MP3 adds
  // padding; the count found here, not the nominal length, is what the stream is held to.
  EXPECT_NEAR(decoded, kRate, 0.05 * kRate);

  Watched w(path);
  w.stream->play();
  // Stops 2048 frames before the decoded end, where a stream that trusted a short estimate would
  // already be finished.
  const fixtures::Audio out = audiotest::renderFrames(w.device, static_cast<int>(decoded) - 2048);
  EXPECT_TRUE(w.stream->isPlaying()) << "still playing before the decoded end";
  EXPECT_GT(fixtures::rms(out, 0, out.samples.size() / 2 - 4096, out.samples.size() / 2), 0.2);
  // 0.2 s is 8820 frames, more than the 2048 left, so the end must fall within this render.
  audiotest::render(w.device, 0.2);
  EXPECT_FALSE(w.stream->isPlaying());
  const auto got = w.delivered();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].reason, StopEvent::STREAM_ENDED);
}

}  // namespace
