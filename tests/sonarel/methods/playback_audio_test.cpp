// What the playback methods do to the output, measured on the mix the wave-file device writes.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "sonarel_session.h"
#include "wav_capture.h"

namespace methods_test {
namespace {

constexpr std::size_t kRate = 44100;
constexpr double kToneHz = 1000.0;

class PlaybackAudio : public SonarelSession {
 protected:
  // The levels of tone.wav played at full volume, centred, at its own pitch.
  Levels reference() {
    WavCapture capture;
    IDL_VARIABLE* self = object(fixture("tone.wav"));
    call(self, "PLAY");
    fixtures::Audio audio;
    const std::size_t onset = capture.waitSound(kSettle + kWindow, &audio);
    destroy(self);
    return levelsAt(audio, onset + kSettle);
  }
};

TEST_F(PlaybackAudio, OptionalArgumentsSetVolumePanAndPitch) {
  const Levels full = reference();
  ASSERT_GT(full.left, 0.05);
  ASSERT_NEAR(full.right / full.left, 1.0, 0.05);
  ASSERT_NEAR(full.hz, kToneHz, 30);

  struct Case {
    const char* what;
    std::vector<double> args;
    std::function<void(const Levels&)> check;
  };
  Levels hardLeft;
  const std::vector<Case> cases = {
      {"volume 0.5", {0.5},
       [&](const Levels& l) {
         EXPECT_NEAR(l.left / full.left, 0.5, 0.06);
         EXPECT_NEAR(l.right / full.right, 0.5, 0.06);
         EXPECT_NEAR(l.hz, kToneHz, 30);
       }},
      {"pan left", {1.0, -1.0},
       [&](const Levels& l) {
         hardLeft = l;
         EXPECT_GT(l.left, 0.5 * full.left);
         EXPECT_LT(l.right, 0.1 * l.left);
       }},
      {"pan right at a quarter volume", {0.25, 1.0},
       [&](const Levels& l) {
         EXPECT_LT(l.left, 0.1 * l.right);
         // Hard right at a quarter of the level hard left has at full volume.
         EXPECT_NEAR(l.right / hardLeft.left, 0.25, 0.04);
       }},
      {"pitch 2 at half volume, centred", {0.5, 0.0, 2.0},
       [&](const Levels& l) {
         EXPECT_NEAR(l.hz, 2 * kToneHz, 60);
         EXPECT_NEAR(l.left / full.left, 0.5, 0.08);
         EXPECT_NEAR(l.right / l.left, 1.0, 0.1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WavCapture capture;
    IDL_VARIABLE* self = object(fixture("tone.wav"));
    std::vector<IDL_VARIABLE*> args;
    for (double a : c.args) args.push_back(number(a));
    call(self, "PLAY", args);
    fixtures::Audio audio;
    // The settings follow the start by a moment: measure after them.
    const std::size_t onset = capture.waitSound(4 * kSettle + kWindow, &audio);
    c.check(levelsAt(audio, onset + 4 * kSettle));
    destroy(self);
  }
}

TEST_F(PlaybackAudio, PlayOnAPlayingSoundChangesNeitherTheSoundNorTheVolume) {
  WavCapture capture;
  IDL_VARIABLE* self = object(fixture("tone.wav"));
  call(self, "PLAY");
  fixtures::Audio audio;
  const std::size_t onset = capture.waitSound(kRate / 4, &audio);
  const Levels before = levelsAt(audio, onset + kSettle);
  call(self, "PLAY", {number(0.1)});
  const std::size_t changed = capture.frames();
  // The tone plays on to its end (2 s) without restarting.
  while (isPlaying(self)) capture.waitFrames(capture.frames() + kRate / 10);
  audio = capture.waitFrames(onset + 2 * kRate + kRate / 2);
  const Levels after = levelsAt(audio, changed + kSettle);
  EXPECT_NEAR(after.left / before.left, 1.0, 0.05);
  // Started over, it would sound for at least a quarter of a second longer.
  EXPECT_NEAR(static_cast<double>(soundDuration(audio)), 2.0 * kRate, 0.1 * kRate);
}

// Destroying one object stops every sound and closes the output; a live object's next PLAY opens
// the output again and is heard, at the volume it gives.
TEST_F(PlaybackAudio, PlayAfterAnotherObjectsCleanupIsHeard) {
  const Levels full = reference();
  IDL_VARIABLE* gone = object(fixture("chord.ogg"));
  IDL_VARIABLE* live = object(fixture("tone.wav"));
  call(live, "PLAY");
  destroy(gone);
  EXPECT_FALSE(isPlaying(live));
  WavCapture capture;
  call(live, "PLAY", {number(0.5)});
  EXPECT_TRUE(isPlaying(live));
  fixtures::Audio audio;
  const std::size_t onset = capture.waitSound(kSettle + kWindow, &audio);
  const Levels l = levelsAt(audio, onset + kSettle);
  EXPECT_NEAR(l.left / full.left, 0.5, 0.04);
  EXPECT_NEAR(l.right / full.right, 0.5, 0.04);
  EXPECT_NEAR(l.hz, kToneHz, 5.0);
}

TEST_F(PlaybackAudio, VolumeGivenForAMissingFileIsTheVolumeOfTheNextSound) {
  const Levels full = reference();
  IDL_VARIABLE* missing = object(fixture("tone.wav"));
  WavCapture capture;
  IDL_VARIABLE* next = object(fixture("chord.flac"));
  setProperty(missing, "FILENAME", "/nonexistent/sonarel/missing.wav");
  setProperty(next, "FILENAME", fixture("tone.wav"));
  call(missing, "PLAY", {number(0.25), number(1.0)});
  EXPECT_FALSE(isPlaying(missing));
  call(next, "PLAY");
  fixtures::Audio audio;
  const std::size_t onset = capture.waitSound(kSettle + kWindow, &audio);
  const Levels l = levelsAt(audio, onset + kSettle);
  EXPECT_NEAR(l.left / full.left, 0.25, 0.04);
  // The pan found no sound and was dropped.
  EXPECT_NEAR(l.right / l.left, 1.0, 0.1);

  // A new object opens a new device at full volume; the stopped sound reopens on it.
  WavCapture again;
  object(fixture("untagged.wav"));
  call(next, "STOP");
  call(next, "PLAY");
  const std::size_t reopened = again.waitSound(kSettle + kWindow, &audio);
  EXPECT_NEAR(levelsAt(audio, reopened + kSettle).left / full.left, 1.0, 0.06);
}

TEST_F(PlaybackAudio, PanOnAPausedSoundIsDropped) {
  WavCapture capture;
  IDL_VARIABLE* self = object(fixture("tone.wav"));
  call(self, "PLAY");
  capture.waitSound(kSettle);
  call(self, "PAUSE");
  call(self, "PAN", {number(1.0)});
  call(self, "PITCHSHIFT", {number(2.0)});
  call(self, "RESUME");
  const std::size_t resumed = capture.frames();
  const fixtures::Audio audio = capture.waitFrames(resumed + 4 * kSettle + kWindow);
  const Levels l = levelsAt(audio, resumed + 4 * kSettle);
  EXPECT_NEAR(l.right / l.left, 1.0, 0.1);
  EXPECT_NEAR(l.hz, kToneHz, 30);
}

TEST_F(PlaybackAudio, StopSilencesTheOutput) {
  WavCapture capture;
  IDL_VARIABLE* self = object(fixture("tone.wav"));
  call(self, "PLAY");
  capture.waitSound(kSettle);
  call(self, "STOP");
  const std::size_t stopped = capture.frames();
  const fixtures::Audio audio = capture.waitFrames(stopped + kRate / 2);
  // Past the blocks that were being mixed when STOP came, nothing more.
  EXPECT_LT(fixtures::peak(audio, 0, stopped + kRate / 4, stopped + kRate / 2), 1e-3);
  EXPECT_LT(fixtures::peak(audio, 1, stopped + kRate / 4, stopped + kRate / 2), 1e-3);
}

// PAUSE keeps the position: RESUME, and PLAY alike, go on from there.
TEST_F(PlaybackAudio, AfterAPauseTheSoundGoesOnWhereItStopped) {
  for (const char* again : {"RESUME", "PLAY"}) {
    SCOPED_TRACE(again);
    WavCapture capture;
    IDL_VARIABLE* self = object(fixture("tone.wav"));
    call(self, "PLAY");
    capture.waitSound(kRate * 3 / 4);
    call(self, "PAUSE");
    capture.waitFrames(capture.frames() + kRate / 4);
    call(self, again);
    while (isPlaying(self)) capture.waitFrames(capture.frames() + kRate / 10);
    const fixtures::Audio audio = capture.waitFrames(capture.frames() + kRate / 10);
    // Two seconds of tone in all, the pause left out; starting over would give more.
    EXPECT_NEAR(static_cast<double>(soundDuration(audio)), 2.0 * kRate, 0.1 * kRate);
    destroy(self);
  }
}

TEST_F(PlaybackAudio, RewindStartsThePlayingSoundAgain) {
  WavCapture capture;
  IDL_VARIABLE* self = object(fixture("tone.wav"));
  call(self, "PLAY");
  capture.waitSound(kRate / 2);
  call(self, "REWIND");
  while (isPlaying(self)) capture.waitFrames(capture.frames() + kRate / 10);
  const fixtures::Audio audio = capture.audio();
  // Half a second, then the whole two seconds again.
  EXPECT_GT(static_cast<double>(soundDuration(audio)), 2.3 * kRate);
}

}  // namespace
}  // namespace methods_test
