// SONAREL::LOADFILE through the host's dispatcher.
#include <string>
#include <vector>

#include "sonarel_session.h"

namespace methods_test {
namespace {

// Runs LOADFILE on objects that exist and checks separately the fields it rewrites, the keywords
// it fills and what becomes of the audio. A sound is found by the object's FILENAME, so after a
// load the old sound can be asked about only once that field is set back. Failures fall into two
// groups: an argument refused by the host leaves the sound playing, while a file that does not
// open or an array given as output keyword stops all audio.
class LoadFile : public SonarelSession {};

TEST_F(LoadFile, RewritesTheFieldsAndFillsTheGivenKeywordsWithoutTouchingTheAudio) {
  IDL_VARIABLE* self = object(fixture("tone.wav"));
  call(self, "PLAY");
  IDL_VARIABLE* title = named();
  IDL_VARIABLE* artist = named();
  host::setString(artist, "old");
  call(self, "LOADFILE", {text(fixture("chord.ogg"))}, {{"TITLE", title}, {"ARTIST", artist}});
  EXPECT_EQ(host::stringOf(title), "A Major Chord");
  EXPECT_EQ(host::stringOf(artist), "Sonarel Ensemble");
  EXPECT_EQ(property(self, "FILENAME"), fixture("chord.ogg"));
  EXPECT_EQ(property(self, "ALBUM"), "Demo Sounds");
  // The object now answers for the new name; the old sound plays on.
  EXPECT_FALSE(isPlaying(self));
  call(self, "STOP");
  setProperty(self, "FILENAME", fixture("tone.wav"));
  EXPECT_TRUE(isPlaying(self));
}

TEST_F(LoadFile, TheSameNameRereadsTheTagsAndLeavesTheSoundAlone) {
  IDL_VARIABLE* self = object(fixture("tone.wav"));
  call(self, "PLAY");
  setProperty(self, "TITLE", "changed");
  call(self, "LOADFILE", {text(fixture("tone.wav"))});
  EXPECT_EQ(property(self, "TITLE"), "Sonarel Tone");
  EXPECT_TRUE(isPlaying(self));
}

TEST_F(LoadFile, FilesWithoutTagsOrNotAudioGiveUnknown) {
  IDL_VARIABLE* self = object(fixture("tone.wav"));
  for (const char* name : {"untagged.wav", "random.bin"}) {
    SCOPED_TRACE(name);
    IDL_VARIABLE* album = named();
    call(self, "LOADFILE", {text(fixture(name))}, {{"ALBUM", album}});
    EXPECT_EQ(host::stringOf(album), "Unknown");
    EXPECT_EQ(property(self, "FILENAME"), fixture(name));
    for (const char* field : {"ARTIST", "ALBUM", "TITLE"}) EXPECT_EQ(property(self, field), "Unknown");
  }
}

TEST_F(LoadFile, AFileThatDoesNotOpenStopsAllAudioAndChangesNothing) {
  for (const std::string& bad : {std::string("/nonexistent/sonarel/missing.wav"), std::string()}) {
    SCOPED_TRACE("name '" + bad + "'");
    IDL_VARIABLE* self = object(fixture("tone.wav"));
    IDL_VARIABLE* other = object(fixture("chord.ogg"));
    call(self, "PLAY");
    call(other, "PLAY");
    IDL_VARIABLE* title = named();
    EXPECT_EQ(failureOf(self, "LOADFILE", {text(bad)}, {{"TITLE", title}}),
              "SONAREL::LOADFILE: File does not exist!");
    EXPECT_EQ(title->type, IDL_TYP_UNDEF);
    EXPECT_EQ(property(self, "FILENAME"), fixture("tone.wav"));
    EXPECT_EQ(property(self, "TITLE"), "Sonarel Tone");
    EXPECT_FALSE(isPlaying(self));
    EXPECT_FALSE(isPlaying(other));
  }
}

// A number or an array is refused by the host before anything changes.
TEST_F(LoadFile, ANameThatIsNoScalarStringIsRefusedBeforeAnythingChanges) {
  IDL_VARIABLE* self = object(fixture("tone.wav"));
  call(self, "PLAY");
  std::vector<std::string> failures;
  for (IDL_VARIABLE* bad : {number(3), stringArray(2)}) {
    IDL_VARIABLE* title = named();
    const std::string failure = failureOf(self, "LOADFILE", {bad}, {{"TITLE", title}});
    EXPECT_EQ(failure.rfind("SONAREL::LOADFILE: ", 0), 0u) << failure;
    EXPECT_EQ(failure.find("File does not exist"), std::string::npos);
    failures.push_back(failure);
    EXPECT_EQ(title->type, IDL_TYP_UNDEF);
    EXPECT_EQ(property(self, "FILENAME"), fixture("tone.wav"));
    EXPECT_TRUE(isPlaying(self));
  }
  EXPECT_NE(failures[0], failures[1]);
}

TEST_F(LoadFile, AnArrayOutputKeywordFailsAfterTheFieldsWereWritten) {
  IDL_VARIABLE* self = object(fixture("untagged.wav"));
  IDL_VARIABLE* other = object(fixture("tone.wav"));
  call(other, "PLAY");
  IDL_VARIABLE* artist = named();
  IDL_VARIABLE* album = stringArray(2);
  IDL_VARIABLE* title = named();
  EXPECT_EQ(failureOf(self, "LOADFILE", {text(fixture("chord.flac"))},
                      {{"ARTIST", artist}, {"ALBUM", album}, {"TITLE", title}}),
            "SONAREL::LOADFILE: Expected a scaler but got an array");
  EXPECT_EQ(host::stringOf(artist), "Sonarel Ensemble");
  EXPECT_NE(album->flags & IDL_V_ARR, 0);
  EXPECT_EQ(title->type, IDL_TYP_UNDEF);
  EXPECT_EQ(property(self, "FILENAME"), fixture("chord.flac"));
  EXPECT_EQ(property(self, "TITLE"), "A Major Chord");
  EXPECT_FALSE(isPlaying(other));
}

}  // namespace
}  // namespace methods_test
