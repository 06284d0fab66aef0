// SONAREL::GETPROPERTY and SONAREL::SETPROPERTY, and file names of any length.
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures.h"
#include "sonarel_session.h"

namespace methods_test {
namespace {

// The tests set and read the fields of a SONAREL object, through call() with explicit keyword
// lists or through the setProperty() and property() shortcuts. They also check that a failed call
// leaves its later output variables undefined and the sound playing. File names come in three
// kinds: existing, missing, and longer than 511 bytes, the last also through INIT and LOADFILE.
class Properties : public SonarelSession {};

TEST_F(Properties, SetPropertyWritesFieldsThatGetPropertyReturns) {
  IDL_VARIABLE* self = object(fixture("tone.wav"));
  // An empty string is a value to store, not a missing keyword: the file's own artist, "Sonarel
  // Project", has to give way to "".
  call(self, "SETPROPERTY", {},
       {{"ALBUM", text("An Album")}, {"ARTIST", text("")}, {"TITLE", text("A Title")}});
  EXPECT_EQ(property(self, "ARTIST"), "");
  EXPECT_EQ(property(self, "ALBUM"), "An Album");
  EXPECT_EQ(property(self, "TITLE"), "A Title");
  EXPECT_EQ(property(self, "FILENAME"), fixture("tone.wav"));

  IDL_VARIABLE* artist = named();
  IDL_VARIABLE* album = named();
  IDL_VARIABLE* filename = named();
  IDL_VARIABLE* title = named();
  // ALBUM's output variable starts out as a double, so the check below also shows that an earlier
  // value of another type is replaced.
  host::setFloat(album, IDL_TYP_DOUBLE, 1);
  call(self, "GETPROPERTY", {},
       {{"TITLE", title}, {"FILENAME", filename}, {"ALBUM", album}, {"ARTIST", artist}});
  EXPECT_EQ(artist->type, IDL_TYP_STRING);
  EXPECT_EQ(host::stringOf(artist), "");
  EXPECT_EQ(host::stringOf(album), "An Album");
  EXPECT_EQ(host::stringOf(filename), fixture("tone.wav"));
  EXPECT_EQ(host::stringOf(title), "A Title");
}

TEST_F(Properties, WithoutKeywordsNothingChanges) {
  IDL_VARIABLE* self = object(fixture("tone.wav"));
  call(self, "PLAY");
  call(self, "GETPROPERTY");
  call(self, "SETPROPERTY");
  EXPECT_EQ(property(self, "TITLE"), "Sonarel Tone");
  EXPECT_TRUE(isPlaying(self));
  EXPECT_EQ(messages(), "");
}

TEST_F(Properties, AFileNameThatDoesNotExistIsTakenAsItIs) {
  IDL_VARIABLE* self = object(fixture("tone.wav"));
  setProperty(self, "FILENAME", "/nonexistent/sonarel/missing.wav");
  EXPECT_EQ(property(self, "FILENAME"), "/nonexistent/sonarel/missing.wav");
  // Setting FILENAME stores the name only. The title read from tone.wav at creation stays, because
  // no tags are loaded again.
  EXPECT_EQ(property(self, "TITLE"), "Sonarel Tone");
  // call() fails the test on any host error, so this line also requires that a missing file ends
  // in a message and not in an error.
  call(self, "PLAY");
  EXPECT_FALSE(isPlaying(self));
  EXPECT_EQ(messages(), "% SONAREL::PLAY: Nothing to play: /nonexistent/sonarel/missing.wav does not exist or cannot be read.\n");
}

TEST_F(Properties, AnArrayOutputKeywordIsReportedWithoutShuttingTheAudioDown) {
  IDL_VARIABLE* self = object(fixture("tone.wav"));
  call(self, "PLAY");
  IDL_VARIABLE* artist = named();
  // The two-element array sits third in the filling order, which leaves one field filled before it
  // to check and one after it.
  IDL_VARIABLE* filename = stringArray(2);
  IDL_VARIABLE* title = named();
  EXPECT_EQ(failureOf(self, "GETPROPERTY", {},
                      {{"ARTIST", artist}, {"FILENAME", filename}, {"TITLE", title}}),
            "SONAREL::GETPROPERTY: Expected a scaler but got an array");
  // Filled in the order ARTIST, ALBUM, FILENAME, TITLE up to the array.
  EXPECT_EQ(host::stringOf(artist), "Sonarel Project");
  EXPECT_EQ(title->type, IDL_TYP_UNDEF);
  EXPECT_TRUE(isPlaying(self));
}

TEST_F(Properties, SelfNotAnObjectIsTheHostsErrorAfterTheKeywords) {
  // A plain number takes the place of self. host::call with the full routine name is used because
  // callMethod would need an object to dispatch on.
  IDL_VARIABLE* args[] = {number(1)};
  IDL_VARIABLE* out = named();
  const std::vector<host::Keyword> keywords = {{"TITLE", out}};
  EXPECT_THROW(host::call("SONAREL::GETPROPERTY", false, args, keywords), host::CallFailed);
  EXPECT_EQ(out->type, IDL_TYP_UNDEF);
}

// A path of more than 511 bytes, through nested directories, is used whole.
TEST_F(Properties, LongFileNamesAreUsedWhole) {
  std::string dir = fixtures::scratchDir();
  // Three directories of 200 characters, each with its slash, add 603 bytes, so the path passes
  // 600 whatever the length of the scratch directory. Each single name stays below the usual limit
  // of 255 bytes.
  for (char c : std::string("abc")) dir += "/" + std::string(200, c);
  std::filesystem::create_directories(dir);
  const std::string longName = dir + "/tone.wav";
  const std::string other = dir + "/chord.flac";
  ASSERT_GT(longName.size(), 600u);
  std::filesystem::copy_file(fixture("tone.wav"), longName);
  std::filesystem::copy_file(fixture("chord.flac"), other);

  IDL_VARIABLE* title = named();
  IDL_VARIABLE* self = object(longName, {{"TITLE", title}});
  EXPECT_EQ(host::stringOf(title), "Sonarel Tone");
  EXPECT_EQ(property(self, "FILENAME"), longName);
  call(self, "PLAY");
  EXPECT_TRUE(isPlaying(self));

  call(self, "LOADFILE", {text(other)});
  EXPECT_EQ(property(self, "FILENAME"), other);
  EXPECT_EQ(property(self, "TITLE"), "A Major Chord");

  // A name whose first 511 bytes name an existing file is still another, missing, file.
  std::string base = fixtures::scratchDir() + "/" + std::string(200, 'd') + "/" + std::string(200, 'e');
  std::filesystem::create_directories(base);
  base += "/";
  // Pads the name to exactly 511 bytes. With a scratch path of 20 characters base has 423, so 88
  // letters follow. The subtraction is unsigned: the scratch path has to stay under 108 characters
  // to leave room for a file name.
  const std::string prefix = base + std::string(511 - base.size(), 'f');
  ASSERT_EQ(prefix.size(), 511u);
  std::filesystem::copy_file(fixture("tone.wav"), prefix);
  IDL_VARIABLE* artist = named();
  // The full name has 519 bytes. Cut to 511 it would name the copy made above and load, so only a
  // comparison of the whole name gives this error.
  EXPECT_EQ(failureOf(self, "LOADFILE", {text(prefix + ".missing")}, {{"ARTIST", artist}}),
            "SONAREL::LOADFILE: File does not exist!");
  EXPECT_EQ(artist->type, IDL_TYP_UNDEF);
  EXPECT_EQ(creationFailure(text(prefix + ".missing")), "SONAREL::INIT: File does not exist!");
}

}  // namespace
}  // namespace methods_test
