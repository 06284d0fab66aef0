// The registry's behaviour on the real library: what playSound opens, reuses and resumes, the
// empty entries every lookup leaves, and stopping by name or all at once.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis.h"
#include "audio_core_test.h"
#include "fixtures.h"

namespace audio_core_test {
namespace {

using sonarel::SoundRegistry;

// Stream positions count frames, so at this rate kRate / 4 is 11025 frames, a quarter of a second.
constexpr int kRate = 44100;

class SoundRegistryTest : public AudioCoreTest {
 protected:
  // The assertion leaves only this helper, not the test that called it. The null device needs no
  // sound hardware, yet positions still advance on it and streams still reach their end.
  void openNullDevice() {
    useDevice("null");
    sonarel::openAudioDevice();
    ASSERT_TRUE(sonarel::OutputDevice);
  }
  // Plays the name and waits until its stream is past the given frame.
  audiere::OutputStreamPtr playUntil(const std::string& name, int frame, bool repeat = false) {
    EXPECT_TRUE(sonarel::playSound(name.c_str(), true, repeat));
    audiere::OutputStreamPtr stream = registeredStream(name);
    EXPECT_TRUE(stream);
    // ASSERT macros need a void function, so a missing stream comes back as null and the callers
    // assert on it themselves.
    if (!stream) return stream;
    EXPECT_TRUE(eventually([&] { return stream->getPosition() > frame; }));
    return stream;
  }
};

// Records the stream of every stop event in the order the device delivers them.
class StopRecorder : public audiere::RefImplementation<audiere::StopCallback> {
 public:
  // Events arrive on the device's own thread while the test polls stopped(), so both sides take
  // the lock.
  void streamStopped(audiere::StopEvent* event) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // The raw pointer holds no reference. It serves only for comparison, and a test must keep its
    // own OutputStreamPtr so that the address cannot pass to another stream.
    stopped_.push_back(event->getOutputStream());
  }
  // Returns a copy, so the caller can compare it after the lock is released.
  std::vector<audiere::OutputStream*> stopped() {
    std::lock_guard<std::mutex> lock(mutex_);
    return stopped_;
  }

 private:
  std::mutex mutex_;
  std::vector<audiere::OutputStream*> stopped_;
};

TEST_F(SoundRegistryTest, NeverPlayedNameIsOpenedRegisteredAndStarted) {
  const std::string output = scratchFile("out.wav");
  useDevice("wav:" + output);
  sonarel::openAudioDevice();
  ASSERT_TRUE(sonarel::OutputDevice);
  const std::string name = standardFile("tone.wav");

  ASSERT_TRUE(sonarel::playSound(name.c_str(), true, false));

  audiere::OutputStreamPtr stream = registeredStream(name);
  ASSERT_TRUE(stream);
  EXPECT_EQ(SoundRegistry.size(), 1u);
  EXPECT_TRUE(stream->isPlaying());
  EXPECT_TRUE(sonarel::isSoundPlaying(name.c_str()));
  EXPECT_FALSE(stream->getRepeat());
  // A new stream takes its volume from the shared currentVolume, here still 1.0.
  EXPECT_FLOAT_EQ(stream->getVolume(), 1.0f);
  // The tone reaches the device's output.
  fixtures::Audio out;
  std::size_t onset = fixtures::npos;
  // The device is still writing the file while it is read, so each attempt reads it afresh until
  // enough sound is there.
  ASSERT_TRUE(eventually([&] {
    try {
      out = fixtures::readAudio(output);
    } catch (const std::runtime_error&) {
      return false;  // not a single block written yet
    }
    onset = fixtures::firstNonSilent(out, 0.01f);
    // Two samples make a frame, so size / 2 is the frame count. With an onset at frame 1000, more
    // than 12025 frames are needed, which is at least 24052 samples; the quarter second measured
    // below then lies wholly inside the data.
    return onset != fixtures::npos && out.samples.size() / 2 > onset + kRate / 4;
  }));
  // The window of 11025 frames holds 250 periods of a 1000 Hz tone. Each channel is measured on
  // its own, so a silent or wrong one cannot hide behind the other.
  EXPECT_NEAR(fixtures::dominantFrequency(out, 0, onset, onset + kRate / 4), 1000.0, 20.0);
  EXPECT_NEAR(fixtures::dominantFrequency(out, 1, onset, onset + kRate / 4), 1000.0, 20.0);
}

TEST_F(SoundRegistryTest, PlayingNameIsNeitherReopenedNorRestarted) {
  openNullDevice();
  const std::string name = standardFile("tone.wav");
  audiere::OutputStreamPtr stream = playUntil(name, kRate / 4);
  ASSERT_TRUE(stream);
  // This is already past frame 11025, so a restart from the beginning would show up as a smaller
  // position below.
  const int before = stream->getPosition();

  // Another streaming flag and repeat on: the flag is unused, repeat and volume are set again.
  sonarel::setSoundVolume("elsewhere", 0.75f);
  // The volume call above named a sound without a stream, but it still changed currentVolume, and
  // this play applies that 0.75 to the running stream.
  ASSERT_TRUE(sonarel::playSound(name.c_str(), false, true));

  EXPECT_EQ(registeredStream(name).get(), stream.get());
  EXPECT_GE(stream->getPosition(), before);
  EXPECT_TRUE(stream->isPlaying());
  EXPECT_TRUE(stream->getRepeat());
  EXPECT_FLOAT_EQ(stream->getVolume(), 0.75f);
  // Moving on by more than 4410 frames shows that the second play did not stall the stream.
  EXPECT_TRUE(eventually([&] { return stream->getPosition() > before + kRate / 10; }));
}

TEST_F(SoundRegistryTest, PausedNameResumesTheSameStream) {
  openNullDevice();
  const std::string name = standardFile("tone.wav");
  audiere::OutputStreamPtr stream = playUntil(name, kRate / 4);
  ASSERT_TRUE(stream);
  sonarel::pauseSound(name.c_str());
  ASSERT_FALSE(sonarel::isSoundPlaying(name.c_str()));
  ASSERT_TRUE(hasEntry(name));
  // Read after the pause, so that playback cannot move the position on between this line and the
  // next play.
  const int pausedAt = stream->getPosition();

  ASSERT_TRUE(sonarel::playSound(name.c_str(), true, false));

  EXPECT_EQ(registeredStream(name).get(), stream.get());
  EXPECT_TRUE(stream->isPlaying());
  EXPECT_GE(stream->getPosition(), pausedAt);
  // The check above also holds for a stream that stands still; this one needs it to advance.
  EXPECT_TRUE(eventually([&] { return stream->getPosition() > pausedAt; }));
}

TEST_F(SoundRegistryTest, EndedNameResumesTheSameStream) {
  openNullDevice();
  auto recorder = audiere::RefPtr<StopRecorder>(new StopRecorder);
  // Registered before the first play, so that the end of the short file cannot come before the
  // recorder is in place.
  sonarel::OutputDevice->registerCallback(recorder.get());
  const std::string name = standardFile("short.wav");
  ASSERT_TRUE(sonarel::playSound(name.c_str(), true, false));
  audiere::OutputStreamPtr stream = registeredStream(name);
  ASSERT_TRUE(stream);
  // Waits for the event itself, since it can arrive after the stream has stopped. Both ends are
  // counted, and a late first event must not be taken for the second.
  ASSERT_TRUE(eventually([&] { return recorder->stopped().size() == 1; }));
  ASSERT_FALSE(sonarel::isSoundPlaying(name.c_str()));
  ASSERT_TRUE(hasEntry(name));

  ASSERT_TRUE(sonarel::playSound(name.c_str(), true, false));

  EXPECT_EQ(registeredStream(name).get(), stream.get());
  // It plays again, to its end once more, reported for this very stream.
  EXPECT_TRUE(eventually([&] { return recorder->stopped().size() == 2; }));
  EXPECT_EQ(recorder->stopped(), (std::vector<audiere::OutputStream*>{stream.get(), stream.get()}));
  EXPECT_FALSE(stream->isPlaying());
}

// The label becomes part of the test's name, so it has to be unique and made of letters, digits or
// underscores; the path is what a failure prints.
struct UnplayableCase {
  const char* label;
  std::string path;
};

// GoogleTest finds this overload through the argument's namespace; without it a failure would show
// the raw bytes of the struct.
void PrintTo(const UnplayableCase& c, std::ostream* os) { *os << c.path; }

class UnplayableFileTest : public SoundRegistryTest,
                           public ::testing::WithParamInterface<UnplayableCase> {};

TEST_P(UnplayableFileTest, LeavesAnEmptyEntry) {
  openNullDevice();
  const std::string name = GetParam().path;
  EXPECT_FALSE(sonarel::playSound(name.c_str(), true, false));
  // Asked before isSoundPlaying, which leaves an entry of its own and would hide a play that left
  // none.
  EXPECT_TRUE(hasEntry(name));
  EXPECT_FALSE(registeredStream(name));
  EXPECT_FALSE(sonarel::isSoundPlaying(name.c_str()));
  EXPECT_EQ(SoundRegistry.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    BadFiles, UnplayableFileTest,
    ::testing::Values(UnplayableCase{"missing", "/nonexistent/sonarel/none.wav"},
                      UnplayableCase{"text", standardFile("notaudio.txt")},
                      UnplayableCase{"empty", standardFile("empty.wav")},
                      UnplayableCase{"random", standardFile("random.bin")},
                      UnplayableCase{"truncated", standardFile("truncated.flac")}),
    [](const ::testing::TestParamInfo<UnplayableCase>& info) { return info.param.label; });

// With no device open, playSound opens one first; where none opens, the name keeps an empty entry.
TEST_F(SoundRegistryTest, NoDeviceLeavesAnEmptyEntry) {
  // The fixture must start without a device, or playSound would have no reason to read the
  // variable set below.
  ASSERT_FALSE(sonarel::OutputDevice);
  const std::string name = standardFile("tone.wav");
  const char* before = std::getenv("AUDIERE_DEVICE");
  // Copied at once, because a later setenv may invalidate the text getenv points to. Afterwards
  // the pointer serves only to tell an unset variable from an empty one.
  const std::string saved = before ? before : "";
  setenv("AUDIERE_DEVICE", "fail", 1);  // always fails to open
  // From here to the restore only EXPECT is used: an ASSERT would leave early and pass the changed
  // environment on to later tests in the process.
  EXPECT_FALSE(sonarel::playSound(name.c_str(), true, false));
  EXPECT_TRUE(hasEntry(name));
  EXPECT_FALSE(registeredStream(name));
  setenv("AUDIERE_DEVICE", "null", 1);
  // The same name again: its empty entry does not block a new attempt, and the device is opened on
  // the way.
  EXPECT_TRUE(sonarel::playSound(name.c_str(), true, false));
  EXPECT_TRUE(sonarel::OutputDevice);
  EXPECT_TRUE(registeredStream(name));
  if (before) setenv("AUDIERE_DEVICE", saved.c_str(), 1); else unsetenv("AUDIERE_DEVICE");
}

TEST_F(SoundRegistryTest, FailedPlayIsTriedAgainOnceTheFileIsThere) {
  openNullDevice();
  const std::string missing = scratchFile("later.wav");
  const std::string garbage = scratchFile("fixed.wav");
  fixtures::writeBytes(garbage, "not a sound at all");
  // Two different failures, a file that is absent and one that cannot be decoded, both leave an
  // entry that has no stream.
  ASSERT_FALSE(sonarel::playSound(missing.c_str(), true, false));
  ASSERT_FALSE(sonarel::playSound(garbage.c_str(), true, false));
  ASSERT_TRUE(hasEntry(missing));
  ASSERT_TRUE(hasEntry(garbage));

  fixtures::Signal signal;
  // Long enough for the stream to be still playing when isPlaying is asked right after the start.
  signal.seconds = 0.5;
  fixtures::writeSound(missing, fixtures::Format::Wav, signal);
  fixtures::writeSound(garbage, fixtures::Format::Wav, signal);

  for (const std::string& name : {missing, garbage}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(sonarel::playSound(name.c_str(), true, false));
    audiere::OutputStreamPtr stream = registeredStream(name);
    ASSERT_TRUE(stream);
    EXPECT_TRUE(stream->isPlaying());
  }
}

// Every per-name operation on a name with no stream does nothing but leave an empty entry.
struct NoStreamCase {
  const char* label;
  std::function<void(const char*)> operation;
};

void PrintTo(const NoStreamCase& c, std::ostream* os) { *os << c.label; }

class NoStreamTest : public SoundRegistryTest,
                     public ::testing::WithParamInterface<NoStreamCase> {};

TEST_P(NoStreamTest, LeavesAnEmptyEntryAndTouchesNoOtherSound) {
  openNullDevice();
  const std::string other = standardFile("tone.wav");
  // Repeat keeps this sound from ending by itself, so a stopped stream below can only be the
  // operation's doing.
  audiere::OutputStreamPtr stream = playUntil(other, 0, true);
  ASSERT_TRUE(stream);
  const std::string name = "never played.wav";

  GetParam().operation(name.c_str());

  EXPECT_TRUE(hasEntry(name));
  EXPECT_FALSE(registeredStream(name));
  // One entry for the playing tone and one for the name just used.
  EXPECT_EQ(SoundRegistry.size(), 2u);
  EXPECT_TRUE(stream->isPlaying());
  // This holds in the volume case too: setSoundVolume changes currentVolume, but a stream already
  // playing under another name keeps its own level.
  EXPECT_FLOAT_EQ(stream->getVolume(), 1.0f);
  EXPECT_FLOAT_EQ(stream->getPan(), 0.0f);
  EXPECT_FLOAT_EQ(stream->getPitchShift(), 1.0f);
}

// The values passed differ from the defaults of 1, 0 and 1 checked in the test, so a call that
// reached the other stream would be seen. For stop, the entry stays because there was no stream to
// remove.
INSTANTIATE_TEST_SUITE_P(
    Operations, NoStreamTest,
    ::testing::Values(
        NoStreamCase{"isPlaying", [](const char* n) { EXPECT_FALSE(sonarel::isSoundPlaying(n)); }},
        NoStreamCase{"pause", [](const char* n) { sonarel::pauseSound(n); }},
        NoStreamCase{"resume", [](const char* n) { sonarel::resumeSound(n); }},
        NoStreamCase{"rewind", [](const char* n) { sonarel::rewindSound(n); }},
        NoStreamCase{"stop", [](const char* n) { sonarel::stopSound(n); }},
        NoStreamCase{"volume", [](const char* n) { sonarel::setSoundVolume(n, 0.5f); }},
        NoStreamCase{"pan", [](const char* n) { sonarel::setSoundPan(n, -1.0f); }},
        NoStreamCase{"pitch", [](const char* n) { sonarel::setSoundPitchShift(n, 2.0f); }}),
    [](const ::testing::TestParamInfo<NoStreamCase>& info) { return info.param.label; });

TEST_F(SoundRegistryTest, NamesAreKeysAsGiven) {
  openNullDevice();
  const std::string name = standardFile("tone.wav");
  // The same file under a different text: the registry compares names, not resolved paths, so it
  // opens a second stream.
  const std::string sameFile = fixtures::standardDir() + "/./tone.wav";
  ASSERT_TRUE(sonarel::playSound(name.c_str(), true, false));
  ASSERT_TRUE(sonarel::playSound(sameFile.c_str(), true, false));
  EXPECT_EQ(SoundRegistry.size(), 2u);
  EXPECT_NE(registeredStream(name).get(), registeredStream(sameFile).get());
}

TEST_F(SoundRegistryTest, StopRemovesTheEntryAndTheNextPlayOpensANewStream) {
  openNullDevice();
  const std::string name = standardFile("tone.wav");
  audiere::OutputStreamPtr first = playUntil(name, kRate / 10);
  ASSERT_TRUE(first);
  // Values other than the defaults, so that anything carried over to the second stream would show.
  sonarel::setSoundPan(name.c_str(), 0.5f);
  sonarel::setSoundPitchShift(name.c_str(), 1.5f);

  sonarel::stopSound(name.c_str());
  EXPECT_FALSE(hasEntry(name));
  EXPECT_FALSE(first->isPlaying());

  ASSERT_TRUE(sonarel::playSound(name.c_str(), true, false));
  audiere::OutputStreamPtr second = registeredStream(name);
  ASSERT_TRUE(second);
  // The test still holds the first stream, so its address cannot have been reused and the
  // comparison is meaningful.
  EXPECT_NE(second.get(), first.get());
  EXPECT_TRUE(second->isPlaying());
  // Only repeat and volume are set on a new stream.
  EXPECT_FLOAT_EQ(second->getPan(), 0.0f);
  EXPECT_FLOAT_EQ(second->getPitchShift(), 1.0f);
}

TEST_F(SoundRegistryTest, PerNameControlsReachTheStream) {
  openNullDevice();
  const std::string name = standardFile("tone.wav");
  audiere::OutputStreamPtr stream = playUntil(name, kRate / 4, true);
  ASSERT_TRUE(stream);

  sonarel::setSoundPan(name.c_str(), -0.25f);
  sonarel::setSoundPitchShift(name.c_str(), 0.75f);
  sonarel::setSoundVolume(name.c_str(), 0.5f);
  EXPECT_FLOAT_EQ(stream->getPan(), -0.25f);
  EXPECT_FLOAT_EQ(stream->getPitchShift(), 0.75f);
  EXPECT_FLOAT_EQ(stream->getVolume(), 0.5f);
  // The per-name call also writes the shared volume, which later plays pick up.
  EXPECT_FLOAT_EQ(sonarel::currentVolume, 0.5f);

  const int before = stream->getPosition();
  sonarel::rewindSound(name.c_str());
  // Playback goes on after the rewind, so the position is compared with the earlier one and not
  // with zero.
  EXPECT_LT(stream->getPosition(), before);
  EXPECT_TRUE(stream->isPlaying());
}

TEST_F(SoundRegistryTest, StopAllStopsInNameOrderAndEmptiesTheRegistry) {
  openNullDevice();
  auto recorder = audiere::RefPtr<StopRecorder>(new StopRecorder);
  sonarel::OutputDevice->registerCallback(recorder.get());
  fixtures::Signal signal;
  signal.seconds = 1.0;
  std::vector<std::string> names;
  // Played out of alphabetical order, so that stopping in order of play would give a different
  // sequence from stopping by name.
  for (const char* each : {"c.wav", "a.wav", "b.wav"}) {
    names.push_back(scratchFile(each));
    fixtures::writeSound(names.back(), fixtures::Format::Wav, signal);
    // With repeat on, the one-second files cannot end by themselves and add events of their own.
    ASSERT_TRUE(sonarel::playSound(names.back().c_str(), true, true));
  }
  // Empty entries before, between and after the streams.
  sonarel::pauseSound(scratchFile("0-none.wav").c_str());
  EXPECT_FALSE(sonarel::playSound(scratchFile("ab-missing.wav").c_str(), true, false));
  sonarel::rewindSound(scratchFile("z-none.wav").c_str());
  // Three streams and three empty entries, sorted as 0-none, a, ab-missing, b, c, z-none.
  ASSERT_EQ(SoundRegistry.size(), 6u);

  // These references keep the streams alive once the registry is emptied, so they can still be
  // questioned and their addresses stay valid.
  std::vector<audiere::OutputStreamPtr> streams;
  for (const auto& name : names) streams.push_back(registeredStream(name));
  ASSERT_TRUE(std::all_of(streams.begin(), streams.end(),
                          [](const auto& s) { return s && s->isPlaying(); }));
  // Taken before the stop, because afterwards the registry can no longer supply the streams.
  const std::vector<audiere::OutputStream*> inNameOrder{registeredStream(scratchFile("a.wav")).get(),
                                                        registeredStream(scratchFile("b.wav")).get(),
                                                        registeredStream(scratchFile("c.wav")).get()};

  sonarel::stopAllSounds();

  EXPECT_TRUE(SoundRegistry.empty());
  for (const auto& s : streams) EXPECT_FALSE(s->isPlaying());
  // Events are delivered after the call, so the test waits for them. An extra event also ends the
  // wait, but then fails the exact comparison.
  ASSERT_TRUE(eventually([&] { return recorder->stopped().size() >= 3; }));
  EXPECT_EQ(recorder->stopped(), inNameOrder);
}

}  // namespace
}  // namespace audio_core_test
