// The playback methods by the state of the object's sound: none, playing, paused.
#include <optional>
#include <string>
#include <vector>

#include "sonarel_session.h"

namespace methods_test {
namespace {

class PlaybackState : public SonarelSession {
 protected:
  enum class State { None, Playing, Paused };

  // An object whose sound is in `state`.
  IDL_VARIABLE* objectIn(State state) {
    IDL_VARIABLE* self = object(fixture("tone.wav"));
    if (state != State::None) call(self, "PLAY");
    if (state == State::Paused) call(self, "PAUSE");
    EXPECT_EQ(isPlaying(self), state == State::Playing);
    return self;
  }

  // Whether the object still has a sound registered: a registered sound resumes.
  bool hasSound(IDL_VARIABLE* self) {
    call(self, "RESUME");
    return isPlaying(self);
  }
};

TEST_F(PlaybackState, EachMethodActsOnlyInItsStates) {
  struct Row {
    const char* method;
    std::optional<double> arg;
    // ISPLAYING afterwards, for no sound / playing / paused.
    bool none, playing, paused;
  };
  const std::vector<Row> rows = {
      {"PLAY", {}, true, true, true},
      {"PAUSE", {}, false, false, false},
      {"RESUME", {}, false, true, true},
      {"REWIND", {}, false, true, false},
      {"STOP", {}, false, false, false},
      {"PAN", {0.5}, false, true, false},
      {"PITCHSHIFT", {1.5}, false, true, false},
  };
  for (const Row& row : rows) {
    for (State state : {State::None, State::Playing, State::Paused}) {
      SCOPED_TRACE(std::string(row.method) + " in state " + std::to_string(static_cast<int>(state)));
      IDL_VARIABLE* self = objectIn(state);
      if (row.arg) {
        call(self, row.method, {number(*row.arg)});
      } else {
        call(self, row.method);
      }
      const bool expected = state == State::None ? row.none
                            : state == State::Playing ? row.playing
                                                      : row.paused;
      EXPECT_EQ(isPlaying(self), expected);
      destroy(self);
    }
  }
}

TEST_F(PlaybackState, StopRemovesAPlayingSoundButLeavesAPausedOne) {
  IDL_VARIABLE* paused = objectIn(State::Paused);
  call(paused, "STOP");
  EXPECT_FALSE(isPlaying(paused));
  EXPECT_TRUE(hasSound(paused));
  call(paused, "STOP");
  EXPECT_FALSE(isPlaying(paused));
  EXPECT_FALSE(hasSound(paused));
  // A pause keeps the sound registered.
  call(paused, "PLAY");
  call(paused, "PAUSE");
  EXPECT_TRUE(hasSound(paused));
}

TEST_F(PlaybackState, IsPlayingIsZeroForANameNeverPlayedOrThatCannotOpen) {
  IDL_VARIABLE* self = object(fixture("notaudio.txt"));
  EXPECT_FALSE(isPlaying(self));
  call(self, "PLAY", {number(0.5), number(0), number(1)});
  EXPECT_FALSE(isPlaying(self));
}

// A PLAY that finds nothing to play is no silent success: the first one for a name says so in
// one line naming the file, and the call goes on (its volume still becomes the process's).
TEST_F(PlaybackState, PlayWithNothingToPlaySaysSoOnceForEachName) {
  IDL_VARIABLE* self = object(fixture("notaudio.txt"));
  call(self, "PLAY");
  call(self, "PLAY", {number(0.5)});
  EXPECT_EQ(messages(), "% SONAREL::PLAY: Nothing to play: " + fixture("notaudio.txt") +
                            " holds no sound the audio library decodes.\n");
  const std::string missing = "/nonexistent/sonarel/missing.wav";
  setProperty(self, "FILENAME", missing);
  call(self, "PLAY");
  EXPECT_NE(messages().find("% SONAREL::PLAY: Nothing to play: " + missing + " does not exist or cannot be read.\n"),
            std::string::npos) << messages();
  EXPECT_FALSE(isPlaying(self));
  // A name with sound says nothing.
  IDL_VARIABLE* tone = object(fixture("tone.wav"));
  const std::string before = messages();
  call(tone, "PLAY");
  EXPECT_TRUE(isPlaying(tone));
  EXPECT_EQ(messages(), before);
}

TEST_F(PlaybackState, TwoObjectsWithOneNameShareOneSound) {
  IDL_VARIABLE* first = object(fixture("tone.wav"));
  IDL_VARIABLE* second = object(fixture("tone.wav"));
  call(first, "PLAY");
  EXPECT_TRUE(isPlaying(second));
  call(second, "PAUSE");
  EXPECT_FALSE(isPlaying(first));
  call(first, "RESUME");
  EXPECT_TRUE(isPlaying(second));
  call(second, "STOP");
  EXPECT_FALSE(isPlaying(first));
  EXPECT_FALSE(hasSound(first));
}

TEST_F(PlaybackState, AChangedFileNameAddressesTheNewName) {
  IDL_VARIABLE* self = object(fixture("tone.wav"));
  call(self, "PLAY");
  setProperty(self, "FILENAME", fixture("chord.ogg"));
  EXPECT_FALSE(isPlaying(self));
  call(self, "STOP");
  call(self, "PLAY");
  EXPECT_TRUE(isPlaying(self));
  call(self, "PAUSE");
  // The old sound played on untouched and is reached again under its name.
  setProperty(self, "FILENAME", fixture("tone.wav"));
  EXPECT_TRUE(isPlaying(self));
  call(self, "STOP");
  setProperty(self, "FILENAME", fixture("chord.ogg"));
  EXPECT_TRUE(hasSound(self));
}

TEST_F(PlaybackState, SelfNotAnObjectIsTheHostsError) {
  IDL_VARIABLE* playing = objectIn(State::Playing);
  for (const char* method : {"SONAREL::PLAY", "SONAREL::PAUSE", "SONAREL::STOP", "SONAREL::REWIND",
                             "SONAREL::RESUME", "SONAREL::ISPLAYING"}) {
    SCOPED_TRACE(method);
    IDL_VARIABLE* args[] = {number(1)};
    const bool function = std::string(method) == "SONAREL::ISPLAYING";
    EXPECT_THROW(host::call(method, function, args), host::CallFailed);
  }
  EXPECT_TRUE(isPlaying(playing));
}

// An instance structure without the FILENAME field: the access error is reported through the
// host and the audio stays as it was.
TEST_F(PlaybackState, AccessErrorsAreReportedWithoutShuttingTheAudioDown) {
  IDL_VARIABLE* playing = objectIn(State::Playing);
  const IDL_STRUCT_TAG_DEF tags[] = {{"OTHERFIELD", nullptr, IdlTagType(IDL_TYP_LONG), 0}, {nullptr, nullptr, nullptr, 0}};
  IDL_MakeStruct("NOFILENAME", tags);
  IDL_VARIABLE* created = host::newObject("NOFILENAME", {});
  IDL_VARIABLE* stranger = named();
  host::copyValue(created, stranger);
  host::freeVariable(created);

  for (const char* method : {"SONAREL::PLAY", "SONAREL::PAUSE", "SONAREL::STOP", "SONAREL::REWIND",
                             "SONAREL::RESUME", "SONAREL::ISPLAYING", "SONAREL::GETPROPERTY",
                             "SONAREL::SETPROPERTY"}) {
    SCOPED_TRACE(method);
    IDL_VARIABLE* args[] = {stranger};
    const bool function = std::string(method) == "SONAREL::ISPLAYING";
    std::vector<host::Keyword> keywords;
    if (std::string(method) == "SONAREL::GETPROPERTY") keywords.push_back({"FILENAME", named()});
    if (std::string(method) == "SONAREL::SETPROPERTY") keywords.push_back({"FILENAME", text("x")});
    std::string failure;
    try {
      host::call(method, function, args, keywords);
    } catch (const host::CallFailed& e) {
      failure = e.what();
    }
    EXPECT_EQ(failure, std::string(method) + ": Couldn't find field FILENAME in structure");
    EXPECT_TRUE(isPlaying(playing));
  }
  host::destroyObject(heapId(stranger));
}

}  // namespace
}  // namespace methods_test
