// Streaming: many streams at once without underruns, files removed, truncated or overwritten
// while they stream, and a slow source that runs dry (an underrun, not the end).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "audio_test_support.h"
#include "fixtures.h"

namespace {

using audiere::AudioDevicePtr;
using audiere::OutputStreamPtr;
using audiere::StopEvent;
using audiotest::fixture;
using audiotest::kRate;
using audiotest::RecordingCallback;

// Sanitizer builds run several times slower than real time, so there the test still plays every
// stream to its end (and lets the sanitizer watch the threads) but cannot promise no underrun.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr bool kKeepsUpWithRealTime = false;
#else
constexpr bool kKeepsUpWithRealTime = true;
#endif

// Real time drives the null device here, so 256 decoders have to keep up together. The four files
// are used 64 times each, and the test passes only if the callback has counted one STREAM_ENDED
// per stream within 60 seconds.
TEST(Streaming, ManyStreamsAtOnceWithoutUnderruns) {
  AudioDevicePtr device = audiere::OpenDevice("null");
  ASSERT_TRUE(device);
  audiere::RefPtr<RecordingCallback> callback = new RecordingCallback();
  device->registerCallback(callback.get());
  constexpr int kStreams = 256;
  const char* files[] = {"tone.wav", "tone16.flac", "short.wav", "tone-float.wav"};
  std::vector<OutputStreamPtr> streams;
  for (int i = 0; i < kStreams; ++i) {
    OutputStreamPtr s = audiotest::openStream(device, fixture(files[i % 4]));
    ASSERT_TRUE(s) << i;
    // At 1/256 each, the 256 streams together add up to at most full scale, so the mix stays in
    // range.
    s->setVolume(1.0f / kStreams);
    // Files cycle by 4 and pitch by 3, so the pairs repeat only every 12 streams and each file is
    // played both shifted and unshifted.
    s->setPitchShift(i % 3 == 0 ? 1.5f : 1.0f);
    streams.push_back(s);
  }
  for (auto& s : streams) s->play();
  ASSERT_TRUE(audiotest::waitFor([&] { return callback->count(StopEvent::STREAM_ENDED) == kStreams; },
                                 std::chrono::seconds(60)));
  for (auto& s : streams) EXPECT_FALSE(s->isPlaying());
  if (kKeepsUpWithRealTime) {
    EXPECT_EQ(audiere::GetUnderrunCount(device.get()), 0);
  }
}

TEST(Streaming, ManualRenderOfManyStreamsIsExact) {
  AudioDevicePtr device = audiotest::manualDevice();
  std::vector<OutputStreamPtr> streams;
  for (int i = 0; i < 64; ++i) {
    streams.push_back(audiotest::openStream(device, fixture("tone.wav")));
    streams.back()->setVolume(1.0f / 64);
    streams.back()->play();
  }
  // With the manual clock, time advances only inside this call, so the result does not depend on
  // how fast the machine is. The level is measured from frame 4410 on, leaving out the start.
  const fixtures::Audio out = audiotest::render(device, 1.0);
  // 64 in-phase copies at 1/64 each: the level of one at full volume.
  EXPECT_NEAR(fixtures::rms(out, 0, 4410, 44100), 0.5 / std::sqrt(2.0), 0.005);
  EXPECT_EQ(audiere::GetUnderrunCount(device.get()), 0);
}

// The tests damage the file they stream, so they work on a copy and leave the shared fixture
// intact. Overwriting lets a rerun replace a copy that an earlier run left damaged.
std::string scratchCopy(const std::string& name, const std::string& as) {
  const std::string path = fixtures::scratchDir() + "/" + as;
  std::filesystem::copy_file(fixture(name), path, std::filesystem::copy_options::overwrite_existing);
  return path;
}

// The label serves both as the test's name and as the end of the scratch file's name, so it must
// be unique and hold only letters, digits or underscores, as GoogleTest requires.
struct ChangeCase {
  const char* label;
  const char* file;
  void (*change)(const std::string& path);
};

// GoogleTest finds this by argument-dependent lookup and prints the label instead of the struct's
// raw bytes.
void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.label; }

class FileChangedWhileStreaming : public testing::TestWithParam<ChangeCase> {};

// The stream goes on or ends with STREAM_ENDED; it never crashes or hangs.
TEST_P(FileChangedWhileStreaming, EndsCleanly) {
  const ChangeCase& c = GetParam();
  const std::string path = scratchCopy(c.file, std::string("changed-") + c.label);
  AudioDevicePtr device = audiotest::manualDevice();
  audiere::RefPtr<RecordingCallback> callback = new RecordingCallback();
  device->registerCallback(callback.get());
  OutputStreamPtr stream = audiotest::openStream(device, path);
  ASSERT_TRUE(stream);
  stream->play();
  // Plays 0.3 s first, so that the change hits a stream already under way and not one being
  // opened.
  audiotest::render(device, 0.3);
  c.change(path);
  // At most 40 steps of 0.1 s, or 4 s of sound: a stream that never ends fails the check below
  // instead of looping forever.
  for (int i = 0; i < 40 && stream->isPlaying(); ++i) audiotest::render(device, 0.1);
  EXPECT_FALSE(stream->isPlaying());
  // Events may still be queued when the stream stops playing, so the count is read only after they
  // are delivered.
  ASSERT_TRUE(audiere::WaitForEvents(device.get(), 20000));
  EXPECT_EQ(callback->count(StopEvent::STREAM_ENDED), 1);
  // Playing it again ends again.
  stream->play();
  for (int i = 0; i < 40 && stream->isPlaying(); ++i) audiotest::render(device, 0.1);
  EXPECT_FALSE(stream->isPlaying());
}

// On POSIX this removes only the name; a descriptor that is already open can still read all the
// data.
void removeFile(const std::string& path) { std::filesystem::remove(path); }
void truncateFile(const std::string& path) { std::filesystem::resize_file(path, 1000); }
void emptyFile(const std::string& path) { std::filesystem::resize_file(path, 0); }
// Truncates the file in place and fills it with 50000 bytes that are no valid audio but the same
// on every run. The unsigned product wraps, and its top byte is written.
void overwriteFile(const std::string& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (int i = 0; i < 50000; ++i) out.put(static_cast<char>((i * 2654435761u) >> 24));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileChangedWhileStreaming,
    testing::Values(ChangeCase{"RemovedWav", "tone.wav", removeFile}, ChangeCase{"TruncatedWav", "tone.wav", truncateFile},
                    ChangeCase{"EmptiedWav", "tone.wav", emptyFile}, ChangeCase{"TruncatedFlac", "tone16.flac", truncateFile},
                    ChangeCase{"OverwrittenFlac", "tone16.flac", overwriteFile},
                    ChangeCase{"TruncatedOgg", "tone.ogg", truncateFile}, ChangeCase{"TruncatedMp3", "tone.mp3", truncateFile},
                    ChangeCase{"OverwrittenMp3", "tone.mp3", overwriteFile}),
    [](const testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.label); });

// A sine that stalls once, longer than the stream's queue lasts: a slow disk.
class StallingSource final : public audiere::RefImplementation<audiere::SampleSource> {
 public:
  // One and a half seconds of sound; the stall comes after the first half second, so a full second
  // is still to be played when the queue runs dry.
  static constexpr int kFrames = kRate * 3 / 2;
  // Set in read() and checked in the stop callback, which may run on different threads, hence
  // atomic.
  std::atomic<bool> exhausted{false};

  void getFormat(int& channels, int& rate, audiere::SampleFormat& format) override {
    channels = 1;
    rate = kRate;
    format = audiere::SF_S16;
  }
  int read(int count, void* buffer) override {
    // Stalls on the first read at or past the half second. reset() does not clear the flag, so it
    // happens once in the object's life.
    if (position_ >= kRate / 2 && !stalled_) {
      stalled_ = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    }
    // The last read may be short: with 100 frames left, a request for 512 returns 100. Only the
    // next call returns 0 and marks the source exhausted.
    const int n = std::min(count, kFrames - position_);
    auto* out = static_cast<std::int16_t*>(buffer);
    // The phase comes from the absolute position, so the sine runs on unbroken whatever sizes the
    // reads have.
    for (int i = 0; i < n; ++i) out[i] = static_cast<std::int16_t>(10000 * std::sin(2 * M_PI * 1000 * (position_ + i) / kRate));
    position_ += n;
    if (n == 0) exhausted = true;
    return n;
  }
  void reset() override { position_ = 0; }
  bool isSeekable() override { return true; }
  int getLength() override { return kFrames; }
  void setPosition(int p) override { position_ = p; }
  int getPosition() override { return position_; }
  bool getRepeat() override { return false; }
  void setRepeat(bool) override {}
  int getTagCount() override { return 0; }
  const char* getTagKey(int) override { return ""; }
  const char* getTagValue(int) override { return ""; }
  audiere::TagType getTagType(int) override { return audiere::TT_COMMENT; }

 private:
  int position_ = 0;
  bool stalled_ = false;
};

TEST(Streaming, AQueueThatRunsDryIsAnUnderrunNotTheEnd) {
  AudioDevicePtr device = audiere::OpenDevice("null");
  audiere::RefPtr<RecordingCallback> callback = new RecordingCallback();
  std::atomic<bool> endedBeforeExhausted{false};
  audiere::RefPtr<StallingSource> source = new StallingSource();
  // Set before the callback is registered, so no event can arrive without it. An event seen while
  // the source still has frames means the dry queue was taken for the end.
  callback->onEvent = [&](StopEvent*) {
    if (!source->exhausted) endedBeforeExhausted = true;
  };
  device->registerCallback(callback.get());
  OutputStreamPtr stream = device->openStream(source.get());
  ASSERT_TRUE(stream);
  stream->play();
  ASSERT_TRUE(audiotest::waitFor([&] { return callback->count(StopEvent::STREAM_ENDED) == 1; }));
  // A lower bound, since one long stall may count as several underruns.
  EXPECT_GE(audiere::GetUnderrunCount(device.get()), 1);
  EXPECT_FALSE(endedBeforeExhausted);
  EXPECT_EQ(callback->received().size(), 1u);
}

}  // namespace
