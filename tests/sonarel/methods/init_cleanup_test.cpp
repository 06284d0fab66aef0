// SONAREL::INIT and SONAREL::CLEANUP through the host's object creation and dispatcher.
#include <algorithm>
#include <string>
#include <vector>

#include <chrono>
#include <filesystem>

#include "fixtures.h"
#include "recorded_calls.h"
#include "sonarel_session.h"
#include "special_files.h"

namespace methods_test {
namespace {

// Checks creation, INIT and CLEANUP by making objects from fixture files and reading back the
// instance fields, the variables given as output keywords and whether a sound plays. Audio is
// shared between objects, so several tests keep a second sound going just to see whether a call on
// one object stops it. Failures are provoked either through creation or by calling INIT on an
// object that exists, whose fields can then be inspected. INIT starts no sound, so a test must
// PLAY before it can tell that audio was shut down.
class InitCleanup : public SonarelSession {};

// Must name nothing on the machine that runs the tests; its directories are missing as well, so
// copying a fixture never creates it.
const std::string kMissing = "/nonexistent/sonarel/missing.wav";

TEST_F(InitCleanup, StoresTheNameAndTheTagsAndFillsTheGivenKeywords) {
  IDL_VARIABLE* artist = named();
  IDL_VARIABLE* album = named();
  IDL_VARIABLE* title = named();
  // An output keyword overwrites whatever the variable held.
  host::setFloat(title, IDL_TYP_DOUBLE, 3.5);
  IDL_VARIABLE* self =
      object(fixture("tone.wav"), {{"ARTIST", artist}, {"ALBUM", album}, {"TITLE", title}});

  EXPECT_EQ(host::stringOf(artist), "Sonarel Project");
  EXPECT_EQ(host::stringOf(album), "Test Fixtures");
  EXPECT_EQ(title->type, IDL_TYP_STRING);
  EXPECT_EQ(host::stringOf(title), "Sonarel Tone");
  EXPECT_EQ(property(self, "FILENAME"), fixture("tone.wav"));
  EXPECT_EQ(property(self, "ARTIST"), "Sonarel Project");
  EXPECT_EQ(property(self, "ALBUM"), "Test Fixtures");
  EXPECT_EQ(property(self, "TITLE"), "Sonarel Tone");
  // INIT opens no sound of its own.
  EXPECT_FALSE(isPlaying(self));
}

TEST_F(InitCleanup, OnlyTheGivenOutputKeywordsAreWritten) {
  IDL_VARIABLE* album = named();
  IDL_VARIABLE* untouched = named();
  object(fixture("chord.flac"), {{"ALBUM", album}});
  EXPECT_EQ(host::stringOf(album), "Demo Sounds");
  EXPECT_EQ(untouched->type, IDL_TYP_UNDEF);
}

TEST_F(InitCleanup, FilesWithoutTagsOrNotAudioGiveUnknownEverywhere) {
  for (const char* name : {"untagged.wav", "notaudio.txt", "empty.wav"}) {
    SCOPED_TRACE(name);
    IDL_VARIABLE* artist = named();
    IDL_VARIABLE* album = named();
    IDL_VARIABLE* title = named();
    IDL_VARIABLE* self =
        object(fixture(name), {{"ARTIST", artist}, {"ALBUM", album}, {"TITLE", title}});
    for (IDL_VARIABLE* keyword : {artist, album, title}) EXPECT_EQ(host::stringOf(keyword), "Unknown");
    for (const char* field : {"ARTIST", "ALBUM", "TITLE"}) EXPECT_EQ(property(self, field), "Unknown");
    EXPECT_EQ(property(self, "FILENAME"), fixture(name));
  }
}

// A FIFO exists (as fopen with mode "r" would say) but is no sound: created at once, tags
// "Unknown", and PLAY does nothing, also when the name became a FIFO after the creation.
TEST_F(InitCleanup, AFifoExistsWithoutBlockingAndIsNoSound) {
  fixtures::UnwrittenFifo fifo(fixtures::scratchDir() + "/init-fifo.wav");
  const auto start = std::chrono::steady_clock::now();
  IDL_VARIABLE* title = named();
  IDL_VARIABLE* self = object(fifo.path(), {{"TITLE", title}});
  EXPECT_EQ(host::stringOf(title), "Unknown");
  EXPECT_EQ(property(self, "FILENAME"), fifo.path());
  call(self, "PLAY");
  EXPECT_FALSE(isPlaying(self));

  const std::string later = fixtures::scratchDir() + "/later-fifo.wav";
  std::filesystem::copy_file(fixture("tone.wav"), later, std::filesystem::copy_options::overwrite_existing);
  IDL_VARIABLE* other = object(later);
  std::filesystem::remove(later);
  fixtures::UnwrittenFifo becameFifo(later);
  call(other, "PLAY");
  EXPECT_FALSE(isPlaying(other));
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0);
}

// A file that does not open, on an object that exists, so its fields can be read afterwards.
TEST_F(InitCleanup, MissingOrEmptyFileNameReportsStopsAllAndChangesNothing) {
  for (const std::string& bad : {kMissing, std::string()}) {
    SCOPED_TRACE("name '" + bad + "'");
    IDL_VARIABLE* self = object(fixture("tone.wav"));
    IDL_VARIABLE* other = object(fixture("chord.ogg"));
    call(self, "PLAY");
    call(other, "PLAY");
    ASSERT_TRUE(isPlaying(self));
    ASSERT_TRUE(isPlaying(other));

    IDL_VARIABLE* artist = named();
    const std::string failure = failureOf(self, "INIT", {text(bad)}, {{"ARTIST", artist}});
    EXPECT_EQ(failure, "SONAREL::INIT: File does not exist!");
    EXPECT_EQ(artist->type, IDL_TYP_UNDEF);
    EXPECT_EQ(property(self, "FILENAME"), fixture("tone.wav"));
    EXPECT_EQ(property(self, "ARTIST"), "Sonarel Project");
    EXPECT_FALSE(isPlaying(self));
    EXPECT_FALSE(isPlaying(other));
  }
  // Through object creation the host refuses the object.
  EXPECT_EQ(creationFailure(text(kMissing)), "SONAREL::INIT: File does not exist!");
}

TEST_F(InitCleanup, CallbackObjectNeedsAScalarStringMethod) {
  struct Case {
    const char* what;
    bool withMethod;
    int methodKind;  // 0 string, 1 number, 2 string array
    std::string failure;
  };
  const std::vector<Case> cases = {
      {"no METHOD", false, 0, "SONAREL::INIT: Must have a method for the callBackObject!"},
      {"METHOD a number", true, 1, "SONAREL::INIT: Expected a string"},
      {"METHOD a string array", true, 2, "SONAREL::INIT: Expected a scaler but got an array"},
      {"METHOD a string", true, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IDL_VARIABLE* self = object(fixture("tone.wav"));
    call(self, "PLAY");
    IDL_VARIABLE* method = c.methodKind == 0 ? text("onStop")
                            : c.methodKind == 1 ? number(2)
                                                : stringArray(2);
    std::vector<host::Keyword> keywords = {{"CALLBACKOBJECT", number(1)}};
    if (c.withMethod) keywords.push_back({"METHOD", method});
    IDL_VARIABLE* title = named();
    keywords.push_back({"TITLE", title});

    EXPECT_EQ(failureOf(self, "INIT", {text(fixture("chord.ogg"))}, keywords), c.failure);
    if (c.failure.empty()) {
      EXPECT_EQ(property(self, "FILENAME"), fixture("chord.ogg"));
      EXPECT_EQ(host::stringOf(title), "A Major Chord");
      // A new device leaves the sounds already registered alone.
      setProperty(self, "FILENAME", fixture("tone.wav"));
      EXPECT_TRUE(isPlaying(self));
    } else {
      // The error comes before the fields and keywords are written, and shuts all audio down.
      EXPECT_EQ(property(self, "FILENAME"), fixture("tone.wav"));
      EXPECT_EQ(title->type, IDL_TYP_UNDEF);
      EXPECT_FALSE(isPlaying(self));
    }
  }
}

TEST_F(InitCleanup, MethodWithoutCallbackObjectIsIgnored) {
  IDL_VARIABLE* self = object(fixture("tone.wav"), {{"METHOD", number(7)}});
  EXPECT_EQ(property(self, "TITLE"), "Sonarel Tone");
}

TEST_F(InitCleanup, CallbackObjectWithoutAnyDeviceRegistersNothing) {
  setenv("AUDIERE_DEVICE", "wav:/nonexistent/sonarel/dir/out.wav", 1);
  IDL_VARIABLE* self =
      object(fixture("tone.wav"), {{"CALLBACKOBJECT", number(1)}, {"METHOD", text("m")}});
  EXPECT_EQ(property(self, "TITLE"), "Sonarel Tone");
  call(self, "PLAY");
  call(self, "STOP");
}

// The host tests object reference, then string, then scalar; the audio is not touched.
TEST_F(InitCleanup, ArgumentErrorsComeFromTheHostInTheirOrder) {
  IDL_VARIABLE* playing = object(fixture("tone.wav"));
  call(playing, "PLAY");
  struct Case {
    const char* what;
    IDL_VARIABLE* self;
    IDL_VARIABLE* file;
    const char* reportedBy;
  };
  const std::vector<Case> cases = {
      {"self a number and file a number", number(1), number(2), "IDL_MessageVE_REQOBJREF"},
      {"self a string and file an array", text("x"), stringArray(2), "IDL_MessageVE_REQOBJREF"},
      {"file a number", playing, number(2), "IDL_MessageVE_REQSTR"},
      {"file a string array", playing, stringArray(3), "IDL_MessageVE_NOTSCALAR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IDL_VARIABLE* args[] = {c.self, c.file};
    IDL_VARIABLE* title = named();
    const std::vector<host::Keyword> keywords = {{"TITLE", title}};
    RecordedCalls calls;
    EXPECT_THROW(host::call("SONAREL::INIT", true, args, keywords), host::CallFailed);
    const std::size_t reports = calls.count("IDL_MessageVE_REQOBJREF") + calls.count("IDL_MessageVE_REQSTR") +
                                calls.count("IDL_MessageVE_NOTSCALAR");
    EXPECT_EQ(reports, 1u);
    EXPECT_EQ(calls.count(c.reportedBy), 1u);
    // Keywords come first: they were processed, and released on the way out.
    EXPECT_EQ(calls.count("IDL_KWProcessByOffset"), 1u);
    EXPECT_EQ(calls.count("IDL_Message"), 0u);
    EXPECT_EQ(title->type, IDL_TYP_UNDEF);
    EXPECT_TRUE(isPlaying(playing));
  }
  EXPECT_EQ(property(playing, "FILENAME"), fixture("tone.wav"));
}

// Should the host return from an argument error, INIT ends with 0 and LOADFILE changes nothing.
TEST_F(InitCleanup, AnArgumentErrorTheHostReturnsFromEndsTheCall) {
  IDL_VARIABLE* playing = object(fixture("tone.wav"));
  call(playing, "PLAY");
  RecordedCalls calls;
  calls.refuse("IDL_MessageVE_REQSTR");
  calls.refuse("IDL_MessageVE_NOTSCALAR");
  for (IDL_VARIABLE* bad : {number(2), stringArray(2)}) {
    IDL_VARIABLE* args[] = {bad};
    IDL_VARIABLE* created = host::newObject("SONAREL", args);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->type, IDL_TYP_OBJREF);
    EXPECT_EQ(heapId(created), 0u);
    host::freeVariable(created);
    call(playing, "LOADFILE", {bad});
  }
  EXPECT_EQ(calls.count("IDL_StrStore"), 0u);
  EXPECT_EQ(calls.count("IDL_VarCopy"), 0u);
  EXPECT_EQ(property(playing, "FILENAME"), fixture("tone.wav"));
  EXPECT_TRUE(isPlaying(playing));
}

// The keywords are filled in the order ARTIST, ALBUM, TITLE, after all four fields were
// written; an array variable stops the filling with the access layer's error.
TEST_F(InitCleanup, AnArrayOutputKeywordFailsAfterTheFieldsWereWritten) {
  struct Case {
    const char* arrayKeyword;
    std::vector<std::string> filledBefore;
    std::vector<std::string> notFilled;
  };
  const std::vector<Case> cases = {
      {"ARTIST", {}, {"ALBUM", "TITLE"}},
      {"ALBUM", {"ARTIST"}, {"TITLE"}},
      {"TITLE", {"ARTIST", "ALBUM"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arrayKeyword);
    IDL_VARIABLE* self = object(fixture("untagged.wav"));
    IDL_VARIABLE* other = object(fixture("tone.wav"));
    call(other, "PLAY");
    std::vector<host::Keyword> keywords;
    IDL_VARIABLE* array = stringArray(2);
    keywords.push_back({c.arrayKeyword, array});
    for (const std::string& k : c.filledBefore) keywords.push_back({k, named()});
    for (const std::string& k : c.notFilled) keywords.push_back({k, named()});

    EXPECT_EQ(failureOf(self, "INIT", {text(fixture("chord.flac"))}, keywords),
              "SONAREL::INIT: Expected a scaler but got an array");
    EXPECT_EQ(array->type, IDL_TYP_STRING);
    EXPECT_NE(array->flags & IDL_V_ARR, 0);
    for (const host::Keyword& k : keywords) {
      if (k.variable == array) continue;
      const bool before = std::find(c.filledBefore.begin(), c.filledBefore.end(), k.name) !=
                          c.filledBefore.end();
      if (before) {
        EXPECT_EQ(host::stringOf(k.variable), property(self, k.name)) << k.name;
      } else {
        EXPECT_EQ(k.variable->type, IDL_TYP_UNDEF) << k.name;
      }
    }
    EXPECT_EQ(property(self, "FILENAME"), fixture("chord.flac"));
    EXPECT_EQ(property(self, "ARTIST"), "Sonarel Ensemble");
    EXPECT_EQ(property(self, "ALBUM"), "Demo Sounds");
    EXPECT_EQ(property(self, "TITLE"), "A Major Chord");
    EXPECT_FALSE(isPlaying(other));
  }
}

TEST_F(InitCleanup, TwoObjectsInARowKeepTheFirstSoundUnderItsControl) {
  IDL_VARIABLE* first = object(fixture("tone.wav"));
  call(first, "PLAY");
  IDL_VARIABLE* second = object(fixture("chord.ogg"));
  EXPECT_TRUE(isPlaying(first));
  EXPECT_FALSE(isPlaying(second));
  call(first, "PAUSE");
  EXPECT_FALSE(isPlaying(first));
  call(first, "RESUME");
  EXPECT_TRUE(isPlaying(first));
  call(second, "PLAY");
  EXPECT_TRUE(isPlaying(second));
  call(first, "STOP");
  EXPECT_FALSE(isPlaying(first));
  EXPECT_TRUE(isPlaying(second));
}

TEST_F(InitCleanup, CleanupOfOneStopsAllAndASecondCleanupChangesNothing) {
  IDL_VARIABLE* first = object(fixture("tone.wav"));
  IDL_VARIABLE* second = object(fixture("chord.ogg"));
  IDL_VARIABLE* third = object(fixture("chord.ogg"));
  call(first, "PLAY");
  call(second, "PLAY");
  destroy(third);
  EXPECT_FALSE(isPlaying(first));
  EXPECT_FALSE(isPlaying(second));
  call(first, "CLEANUP");
  call(first, "CLEANUP");
  EXPECT_FALSE(isPlaying(first));
  // The objects keep their fields; a new INIT gives them sound again.
  EXPECT_EQ(property(second, "FILENAME"), fixture("chord.ogg"));
  object(fixture("untagged.wav"));
  call(second, "PLAY");
  EXPECT_TRUE(isPlaying(second));
}

}  // namespace
}  // namespace methods_test
