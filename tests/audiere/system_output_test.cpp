// The "openal" device played through a real PulseAudio server of the test's own (a null sink)
// and heard by recording the sink's monitor: levels per channel, pitch, silence and the stop
// event after stop(), and the recording against the "wav" device's render of the same sound.
// Where no server can start, every test says why in one line and is skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "audio_test_support.h"
#include "fixtures.h"
#include "monitor_recording.h"
#include "pulse_server.h"

namespace {

using audiere::AudioDevicePtr;
using audiere::OutputStreamPtr;
using audiotest::fixture;
using audiotest::kRate;
using pulsetest::MonitorRecording;
using pulsetest::PulseServer;

using Configure = std::function<void(audiere::OutputStream&)>;

class SystemOutput : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = PulseServer::start(why_);
    // Only the pulse backend: a failure to reach the server is not hidden by another backend.
    setenv("ALSOFT_DRIVERS", "pulse", 0);
    // A roomy output buffer: on a loaded CI machine a short one underruns now and then, and the
    // sample comparisons would fail for the machine, not for the library.
    setenv("AUDIERE_PARAMETERS", "latency=60", 0);
  }
  static void TearDownTestSuite() { server_.reset(); }

  void SetUp() override {
    if (!server_) GTEST_SKIP() << why_;
    device_ = audiere::OpenDevice("openal", "");
    ASSERT_TRUE(device_) << "the openal device did not open on the test server";
  }

  // Plays path set up by configure for seconds on device (the test's own when null) while the
  // monitor records; the recording from the first sound on (or all of it when there was none).
  fixtures::Audio playAndRecord(const std::string& path, const Configure& configure, double seconds,
                                AudioDevicePtr device = nullptr) {
    MonitorRecording recording(*server_);
    EXPECT_TRUE(recording.waitForFrames(kRate / 20)) << "the monitor records nothing";
    OutputStreamPtr stream = audiotest::openStream(device ? device : device_, path);
    EXPECT_TRUE(stream);
    if (!stream) return {};
    configure(*stream);
    stream->play();
    recording.waitForFrames(recording.frames() + static_cast<std::size_t>(seconds * kRate));
    stream->stop();
    return fromFirstSound(recording.stop());
  }

  static fixtures::Audio fromFirstSound(fixtures::Audio audio) {
    const std::size_t first = fixtures::firstNonSilent(audio);
    if (first != fixtures::npos) audio.samples.erase(audio.samples.begin(), audio.samples.begin() + 2 * first);
    return audio;
  }

  static std::unique_ptr<PulseServer> server_;
  static std::string why_;
  AudioDevicePtr device_;
};

std::unique_ptr<PulseServer> SystemOutput::server_;
std::string SystemOutput::why_;

// The same sound rendered offline by a manual-clock device; the reference for the levels.
fixtures::Audio offline(const std::string& path, const Configure& configure, double seconds) {
  AudioDevicePtr device = audiotest::manualDevice();
  OutputStreamPtr stream = audiotest::openStream(device, path);
  configure(*stream);
  stream->play();
  return audiotest::render(device, seconds);
}

// From 50 ms after the first sound, 0.3 s.
double level(const fixtures::Audio& a, int channel) { return fixtures::rms(a, channel, kRate / 20, kRate * 7 / 20); }

struct LevelCase {
  const char* label;
  bool mono;
  float volume;
  float pan;
};

void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.label; }

class SystemOutputLevels : public SystemOutput, public testing::WithParamInterface<LevelCase> {};

TEST_P(SystemOutputLevels, EachChannelAsTheOfflineRender) {
  const LevelCase& c = GetParam();
  std::string path = fixture("tone.wav");
  if (c.mono) {
    path = fixtures::scratchDir() + "/mono.wav";
    fixtures::writeSound(path, fixtures::Format::Wav, fixtures::Signal{{1000.0}, 1.0, kRate, 1});
  }
  const Configure setup = [&](audiere::OutputStream& s) {
    s.setVolume(c.volume);
    s.setPan(c.pan);
  };
  const fixtures::Audio heard = playAndRecord(path, setup, 0.5);
  const fixtures::Audio reference = offline(path, setup, 0.5);
  ASSERT_GT(heard.samples.size(), static_cast<std::size_t>(kRate * 7 / 10)) << "too little sound at the sink";
  for (int channel = 0; channel < 2; ++channel) {
    const double expected = level(fromFirstSound(reference), channel);
    if (expected < 1e-6)
      EXPECT_LT(level(heard, channel), 1e-6) << "channel " << channel << " is silent offline";
    else
      EXPECT_NEAR(level(heard, channel) / expected, 1.0, 0.01) << "channel " << channel;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SystemOutputLevels,
                         testing::Values(LevelCase{"Full", false, 1.0f, 0.0f}, LevelCase{"Half", false, 0.5f, 0.0f},
                                         LevelCase{"StereoLeft", false, 1.0f, -1.0f},
                                         LevelCase{"StereoRight", false, 0.8f, 1.0f},
                                         LevelCase{"MonoLeft", true, 1.0f, -1.0f},
                                         LevelCase{"MonoHalfway", true, 0.7f, 0.5f}),
                         [](const testing::TestParamInfo<LevelCase>& info) { return std::string(info.param.label); });

TEST_F(SystemOutput, PitchShiftIsHeardAsFrequency) {
  for (const float shift : {1.5f, 0.5f}) {
    const fixtures::Audio heard =
        playAndRecord(fixture("tone.wav"), [&](audiere::OutputStream& s) { s.setPitchShift(shift); }, 0.5);
    EXPECT_NEAR(fixtures::dominantFrequency(heard, 0, kRate / 20, kRate * 9 / 20), 1000.0 * shift, 5.0) << shift;
  }
}

TEST_F(SystemOutput, SilenceAndOneStopEventAfterStop) {
  audiere::RefPtr<audiotest::RecordingCallback> callback = new audiotest::RecordingCallback();
  device_->registerCallback(callback.get());
  MonitorRecording recording(*server_);
  ASSERT_TRUE(recording.waitForFrames(kRate / 20));
  OutputStreamPtr stream = audiotest::openStream(device_, fixture("tone.wav"));
  ASSERT_TRUE(stream);
  stream->play();
  ASSERT_TRUE(recording.waitForFrames(recording.frames() + kRate / 4));
  stream->stop();
  EXPECT_FALSE(stream->isPlaying());
  const std::size_t stopped = recording.frames();
  // Whatever was buffered between the mixer and the sink drains within 0.1 s; then silence.
  ASSERT_TRUE(recording.waitForFrames(stopped + kRate / 2));
  const fixtures::Audio heard = recording.stop();
  const std::size_t drained = stopped + kRate / 10;
  EXPECT_GT(fixtures::rms(heard, 0, stopped - kRate / 10, stopped), 0.3) << "it played before stop()";
  for (int channel = 0; channel < 2; ++channel) EXPECT_EQ(fixtures::peak(heard, channel, drained, fixtures::npos), 0.0);
  ASSERT_TRUE(audiere::WaitForEvents(device_.get(), 5000));
  EXPECT_EQ(callback->count(audiere::StopEvent::STOP_CALLED), 1);
  EXPECT_EQ(callback->received().size(), 1u);
}

TEST_F(SystemOutput, IdleOutputLetsTheSinkSuspendAndPlaysAgain) {
  OutputStreamPtr stream = audiotest::openStream(device_, fixture("short.wav"));
  ASSERT_TRUE(stream);
  stream->play();
  EXPECT_TRUE(audiotest::waitFor([&] { return server_->sinkState() == "RUNNING"; }, std::chrono::seconds(5)));
  ASSERT_TRUE(audiotest::waitFor([&] { return !stream->isPlaying(); }, std::chrono::seconds(5)));
  // Nothing plays: the output pauses within about a second, its stream corks, and the server
  // suspends the sink after its own idle timeout (1 s here).
  EXPECT_TRUE(audiotest::waitFor([&] { return server_->sinkState() == "SUSPENDED"; }, std::chrono::seconds(8)))
      << "the sink stays " << server_->sinkState();

  MonitorRecording recording(*server_);
  ASSERT_TRUE(recording.waitForFrames(kRate / 20));
  stream->play();
  ASSERT_TRUE(recording.waitForFrames(recording.frames() + kRate / 4));
  const fixtures::Audio heard = fromFirstSound(recording.stop());
  EXPECT_GT(fixtures::rms(heard, 0, 0, kRate / 10), 0.3) << "the paused output plays again";
}

// Runs fn on a thread of its own; false when it has not returned within the timeout (it is
// then left behind, and the test fails instead of hanging).
bool returnsWithin(std::chrono::seconds timeout, std::function<void()> fn) {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  std::thread([fn = std::move(fn), done] {
    fn();
    done->set_value();
  }).detach();
  return finished.wait_for(timeout) == std::future_status::ready;
}

TEST_F(SystemOutput, LostServerEndsEveryStreamAndTheNextDeviceIsFresh) {
  audiere::RefPtr<audiotest::RecordingCallback> callback = new audiotest::RecordingCallback();
  device_->registerCallback(callback.get());
  std::vector<OutputStreamPtr> streams;
  for (int i = 0; i < 3; ++i) {
    streams.push_back(audiotest::openStream(device_, fixture("tone.wav")));
    ASSERT_TRUE(streams.back());
    streams.back()->setRepeat(true);  // it would never end by itself
    streams.back()->play();
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  server_->kill();

  EXPECT_TRUE(audiotest::waitFor([&] { return callback->received().size() >= streams.size(); }, std::chrono::seconds(10)))
      << "a stream on the lost output did not end";
  ASSERT_TRUE(returnsWithin(std::chrono::seconds(10), [&] {
    for (const OutputStreamPtr& s : streams) {
      EXPECT_FALSE(s->isPlaying());
      s->setVolume(0.5f);
      s->getPosition();
      s->play();  // nothing to play on: it ends again at once
      s->stop();
    }
    audiere::WaitForEvents(device_.get(), 5000);
  })) << "a call on a stream of the lost output hangs";
  std::vector<audiotest::Received> got = callback->received();
  ASSERT_GE(got.size(), streams.size());
  for (std::size_t i = 0; i < streams.size(); ++i) {
    EXPECT_EQ(got[i].reason, audiere::StopEvent::STREAM_ENDED) << i;
    EXPECT_EQ(std::count_if(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(streams.size()),
                            [&](const audiotest::Received& r) { return r.stream == streams[i].get(); }),
              1)
        << "one stop event for stream " << i;
  }

  std::string why;
  ASSERT_TRUE(server_->restart(why)) << why;
  AudioDevicePtr fresh;
  ASSERT_TRUE(returnsWithin(std::chrono::seconds(10), [&] { fresh = audiere::OpenDevice("openal", ""); }));
  ASSERT_TRUE(fresh) << "no output on the server that came back";
  const fixtures::Audio heard = playAndRecord(fixture("tone.wav"), [](audiere::OutputStream&) {}, 0.5, fresh);
  EXPECT_GT(fixtures::rms(heard, 0, 0, kRate / 5), 0.3) << "the fresh output plays";
}

// Index of the frame of b that lines up with frame 0 of a (a starts with b's first sound),
// searched near the first non-silent frames; the smallest difference wins.
std::size_t alignment(const fixtures::Audio& a, const fixtures::Audio& b, std::size_t frames) {
  const std::size_t guess = fixtures::firstNonSilent(b);
  std::size_t best = guess;
  double bestError = INFINITY;
  for (std::size_t at = guess > 64 ? guess - 64 : 0; at < guess + 64; ++at) {
    double error = 0;
    for (std::size_t i = 0; i < frames * 2 && (at * 2 + i) < b.samples.size(); ++i)
      error += std::fabs(a.samples[i] - b.samples[at * 2 + i]);
    if (error < bestError) bestError = error, best = at;
  }
  return best;
}

TEST_F(SystemOutput, RecordingEqualsTheWavRender) {
  const std::string path = fixture("chord.ogg");
  const Configure setup = [](audiere::OutputStream& s) {
    s.setVolume(0.8f);
    s.setPan(0.3f);
    s.setPitchShift(1.1f);
  };
  const std::string file = fixtures::scratchDir() + "/render.wav";
  {
    AudioDevicePtr wav = audiere::OpenDevice("wav", ("clock=manual,file=" + file).c_str());
    ASSERT_TRUE(wav);
    OutputStreamPtr stream = audiotest::openStream(wav, path);
    setup(*stream);
    stream->play();
    audiotest::render(wav, 1.2);
  }
  const fixtures::Audio rendered = fixtures::readAudio(file);
  const fixtures::Audio heard = playAndRecord(path, setup, 1.0);
  const std::size_t frames = kRate * 8 / 10;
  ASSERT_GT(heard.samples.size(), 2 * frames);
  const std::size_t at = alignment(heard, rendered, 4096);
  ASSERT_GE(rendered.samples.size(), 2 * (at + frames));
  double worst = 0;
  std::size_t first = fixtures::npos;
  for (std::size_t i = 0; i < 2 * frames; ++i) {
    const double d = std::fabs(heard.samples[i] - rendered.samples[2 * at + i]);
    worst = std::max(worst, d);
    if (d >= 1e-6 && first == fixtures::npos) first = i / 2;
  }
  EXPECT_LT(worst, 1e-6) << "first difference at frame " << first << " of the sound";
}

}  // namespace
