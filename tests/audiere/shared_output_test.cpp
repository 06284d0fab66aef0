// Outputs shared by the process: a device object is a handle on its output, which lives on after
// the handle; the WAV recording spans the session; handles keep their own callbacks; nothing
// runs while no stream plays; tags of an unchanged file are read once for back-to-back opens.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "audio_test_support.h"
#include "fixtures.h"
#include "tags/tag_cache.h"

namespace {

using audiere::AudioDevicePtr;
using audiere::OutputStreamPtr;
using audiere::StopEvent;
using audiotest::fixture;
using audiotest::kRate;
using audiotest::RecordingCallback;
using Clock = std::chrono::steady_clock;

constexpr double kBlock = 512;  // frames of one real-time block

double framesBetween(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count() * kRate;
}

int threadCount() {
  int n = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* e = readdir(dir)) n += e->d_name[0] != '.';
    closedir(dir);
  }
  return n;
}

// Voluntary context switches of every thread of the process: how often its threads woke up.
long wakeUps() {
  long total = 0;
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return 0;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream status(std::string("/proc/self/task/") + e->d_name + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) total += std::stol(line.substr(24));
  }
  closedir(dir);
  return total;
}

// First non-silent frame at or after from, per the left channel.
std::size_t onsetAfter(const fixtures::Audio& audio, std::size_t from) {
  return fixtures::firstNonSilent(audio, 1e-3f, from);
}

TEST(SharedOutput, TheWavRecordingHoldsTheWholeSessionAcrossObjects) {
  const std::string file = fixtures::scratchDir() + "/session.wav";
  const std::string parameters = "file=" + file;
  const Clock::time_point beforeOpen = Clock::now();
  AudioDevicePtr first = audiere::OpenDevice("wav", parameters.c_str());
  ASSERT_TRUE(first);
  const Clock::time_point opened = Clock::now();
  {
    OutputStreamPtr a = audiotest::openStream(first, fixture("short.wav"));
    a->play();
    ASSERT_TRUE(audiotest::waitFor([&] { return !a->isPlaying(); }));
  }
  first = nullptr;
  // Longer than the output's linger, so that it was idle in between.
  std::this_thread::sleep_for(std::chrono::milliseconds(1800));
  AudioDevicePtr second = audiere::OpenDevice("wav", parameters.c_str());
  ASSERT_TRUE(second);
  OutputStreamPtr b = audiotest::openStream(second, fixture("short.wav"));
  const Clock::time_point beforePlay = Clock::now();
  b->play();
  const Clock::time_point afterPlay = Clock::now();
  ASSERT_TRUE(audiotest::waitFor([&] { return !b->isPlaying(); }));
  const std::size_t secondEarliest = static_cast<std::size_t>(framesBetween(opened, beforePlay) - kBlock);
  const std::size_t secondLatest = static_cast<std::size_t>(framesBetween(beforeOpen, afterPlay) + kBlock);
  fixtures::Audio written;
  std::size_t firstOnset = fixtures::npos;
  std::size_t secondOnset = fixtures::npos;
  // The file holds both sounds, the second with enough of it to measure.
  ASSERT_TRUE(audiotest::waitFor([&] {
    written = fixtures::readAudio(file);
    firstOnset = onsetAfter(written, 0);
    if (firstOnset == fixtures::npos) return false;
    secondOnset = onsetAfter(written, firstOnset + kRate / 2);
    return secondOnset != fixtures::npos && written.samples.size() / 2 > secondOnset + 10000;
  })) << "the second object's sound is in the same file";
  EXPECT_LT(firstOnset, static_cast<std::size_t>(kRate / 2)) << "the first sound near the open";
  EXPECT_GE(secondOnset, secondEarliest) << "the second sound starts at its time";
  EXPECT_LE(secondOnset, secondLatest) << "the second sound starts at its time";
  EXPECT_NEAR(fixtures::rms(written, 1, secondOnset + 1000, secondOnset + 10000), 0.5 / std::sqrt(2.0), 0.01);
}

// One output, two handles: opening the second starts no thread; each handle's callbacks hear
// only its own streams; the event thread starts with the first callback.
TEST(SharedOutput, HandlesShareTheOutputAndKeepTheirOwnCallbacks) {
  AudioDevicePtr a = audiere::OpenDevice("null", "rate=32000");
  ASSERT_TRUE(a);
  const int threads = threadCount();
  AudioDevicePtr b = audiere::OpenDevice("null", "rate=32000");
  ASSERT_TRUE(b);
  EXPECT_EQ(threadCount(), threads) << "a second handle on the output starts no thread";
  audiere::RefPtr<RecordingCallback> heardByA = new RecordingCallback();
  audiere::RefPtr<RecordingCallback> heardByB = new RecordingCallback();
  a->registerCallback(heardByA.get());
  EXPECT_EQ(threadCount(), threads + 1) << "the event thread comes with the first callback";
  b->registerCallback(heardByB.get());

  OutputStreamPtr onB = audiotest::openStream(b, fixture("short.wav"));
  onB->play();
  ASSERT_TRUE(audiotest::waitFor([&] { return heardByB->count(StopEvent::STREAM_ENDED) == 1; }));
  OutputStreamPtr onA = audiotest::openStream(a, fixture("short.wav"));
  onA->play();
  onA->stop();
  ASSERT_TRUE(audiere::WaitForEvents(a.get(), 20000));
  ASSERT_TRUE(audiere::WaitForEvents(b.get(), 20000));
  EXPECT_EQ(heardByA->count(StopEvent::STOP_CALLED), 1);
  EXPECT_EQ(heardByA->count(StopEvent::STREAM_ENDED), 0);
  EXPECT_EQ(heardByB->count(StopEvent::STOP_CALLED), 0);

  // Released, a handle's callbacks go with it; the output and the other handle go on.
  const int destroyed = RecordingCallback::destroyed.load();
  heardByA = nullptr;
  a = nullptr;
  EXPECT_EQ(RecordingCallback::destroyed.load(), destroyed + 1);
  onA->play();
  ASSERT_TRUE(audiotest::waitFor([&] { return !onA->isPlaying(); }));
  onB->play();
  ASSERT_TRUE(audiotest::waitFor([&] { return heardByB->count(StopEvent::STREAM_ENDED) == 2; }));
}

TEST(SharedOutput, PausingEveryStreamLetsTheThreadsSleepAndPlayResumes) {
  AudioDevicePtr device = audiere::OpenDevice("null", "rate=22050");
  ASSERT_TRUE(device);
  OutputStreamPtr a = audiotest::openStream(device, fixture("tone.wav"));
  OutputStreamPtr b = audiotest::openStream(device, fixture("chord.ogg"));
  a->setRepeat(true);
  b->setRepeat(true);
  a->play();
  b->play();
  ASSERT_TRUE(audiotest::waitFor([&] { return a->getPosition() > 4410 && b->getPosition() > 4410; }));
  a->stop();
  b->stop();
  const int pausedA = a->getPosition();
  const int pausedB = b->getPosition();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // past the linger
  const long before = wakeUps();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // A running clock would wake about 21 times in 0.5 s, its decoder as often; the rest of the
  // process (a sanitizer's own thread) wakes a few times.
  EXPECT_LE(wakeUps() - before, 10) << "threads sleep while every stream is paused";
  EXPECT_EQ(a->getPosition(), pausedA);
  EXPECT_EQ(b->getPosition(), pausedB);

  a->play();
  b->play();
  EXPECT_TRUE(a->isPlaying() && b->isPlaying());
  ASSERT_TRUE(audiotest::waitFor([&] { return a->getPosition() > pausedA + 4410 && b->getPosition() > pausedB + 4410; }))
      << "both go on from where they paused";
}

// Waits until the file's times are old enough for the cache (2 s).
void waitSettled(const std::string& path) {
  for (;;) {
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const auto newest = std::max(st.st_mtim.tv_sec, st.st_ctim.tv_sec);
    if (now.tv_sec > newest + 2) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

std::string titleOf(const std::string& path) {
  audiere::SampleSourcePtr source = audiere::OpenSampleSource(path.c_str());
  if (!source) return "(no source)";
  for (int i = 0; i < source->getTagCount(); ++i)
    if (std::string(source->getTagKey(i)) == "title") return source->getTagValue(i);
  return "";
}

TEST(TagCache, AnUnchangedFileIsReadOnceAChangedOneAfresh) {
  const std::string path = fixtures::scratchDir() + "/tagged.wav";
  fixtures::Signal signal;
  signal.seconds = 0.2;
  fixtures::writeSound(path, fixtures::Format::Wav, signal, {{"TITLE", "First"}});
  EXPECT_EQ(titleOf(path), "First");
  const std::uint64_t fresh = audiere::tagFileReads();
  EXPECT_EQ(titleOf(path), "First");
  EXPECT_EQ(audiere::tagFileReads(), fresh + 1) << "a file written less than 2 s ago is read each time";

  waitSettled(path);
  const std::uint64_t settled = audiere::tagFileReads();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(titleOf(path), "First");
  EXPECT_EQ(audiere::tagFileReads(), settled + 1) << "three opens of an unchanged file, one read";

  // Rewritten with the same size: another change time, read afresh.
  const auto size = std::filesystem::file_size(path);
  fixtures::writeSound(path, fixtures::Format::Wav, signal, {{"TITLE", "Other"}});
  ASSERT_EQ(std::filesystem::file_size(path), size);
  EXPECT_EQ(titleOf(path), "Other");
  EXPECT_EQ(audiere::tagFileReads(), settled + 2);
}

}  // namespace
