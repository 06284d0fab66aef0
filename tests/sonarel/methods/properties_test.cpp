// SONAREL::GETPROPERTY and SONAREL::SETPROPERTY, and file names of any length.
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures.h"
#include "sonarel_session.h"

namespace methods_test {
namespace {

// Reads and writes the fields through GETPROPERTY and SETPROPERTY and checks what these calls
// leave alone. SETPROPERTY takes a file name without asking whether the file exists, so a missing
// one shows only when PLAY finds nothing to start. An error in filling the output keywords leaves
// the audio running here, unlike in INIT and LOADFILE. The last test takes paths longer than 511
// bytes through creation, PLAY and LOADFILE.
class Properties : public SonarelSession {};

TEST_F(Properties, SetPropertyWritesFieldsThatGetPropertyReturns) {
  idl::Variable* self = object(fixture("tone.wav"));
  // An empty string is a value like any other: ARTIST is given and must be emptied, while FILENAME
  // is not given and must stay.
  call(self, "SETPROPERTY", {},
       {{"ALBUM", text("An Album")}, {"ARTIST", text("")}, {"TITLE", text("A Title")}});
  EXPECT_EQ(property(self, "ARTIST"), "");
  EXPECT_EQ(property(self, "ALBUM"), "An Album");
  EXPECT_EQ(property(self, "TITLE"), "A Title");
  EXPECT_EQ(property(self, "FILENAME"), fixture("tone.wav"));

  idl::Variable* artist = named();
  idl::Variable* album = named();
  idl::Variable* filename = named();
  idl::Variable* title = named();
  host::setFloat(album, idl::TYP_DOUBLE, 1);
  call(self, "GETPROPERTY", {},
       {{"TITLE", title}, {"FILENAME", filename}, {"ALBUM", album}, {"ARTIST", artist}});
  // The emptied field has to come back as a string of no length, not as a variable left undefined.
  EXPECT_EQ(artist->type, idl::TYP_STRING);
  EXPECT_EQ(host::stringOf(artist), "");
  EXPECT_EQ(host::stringOf(album), "An Album");
  EXPECT_EQ(host::stringOf(filename), fixture("tone.wav"));
  EXPECT_EQ(host::stringOf(title), "A Title");
}

TEST_F(Properties, WithoutKeywordsNothingChanges) {
  idl::Variable* self = object(fixture("tone.wav"));
  call(self, "PLAY");
  call(self, "GETPROPERTY");
  call(self, "SETPROPERTY");
  EXPECT_EQ(property(self, "TITLE"), "Sonarel Tone");
  EXPECT_TRUE(isPlaying(self));
  EXPECT_EQ(messages(), "");
}

TEST_F(Properties, AFileNameThatDoesNotExistIsTakenAsItIs) {
  idl::Variable* self = object(fixture("tone.wav"));
  setProperty(self, "FILENAME", "/nonexistent/sonarel/missing.wav");
  EXPECT_EQ(property(self, "FILENAME"), "/nonexistent/sonarel/missing.wav");
  // Setting the name does not reread the tags, so the title is still that of the former file.
  EXPECT_EQ(property(self, "TITLE"), "Sonarel Tone");
  call(self, "PLAY");
  EXPECT_FALSE(isPlaying(self));
  // PLAY passes over the missing file in silence, whereas INIT and LOADFILE report it.
  EXPECT_EQ(messages(), "");
}

TEST_F(Properties, AnArrayOutputKeywordIsReportedWithoutShuttingTheAudioDown) {
  idl::Variable* self = object(fixture("tone.wav"));
  call(self, "PLAY");
  idl::Variable* artist = named();
  idl::Variable* filename = stringArray(2);
  idl::Variable* title = named();
  EXPECT_EQ(failureOf(self, "GETPROPERTY", {},
                      {{"ARTIST", artist}, {"FILENAME", filename}, {"TITLE", title}}),
            "SONAREL::GETPROPERTY: Expected a scaler but got an array");
  // Filled in the order ARTIST, ALBUM, FILENAME, TITLE up to the array.
  EXPECT_EQ(host::stringOf(artist), "Sonarel Project");
  // TITLE comes after FILENAME in the filling order, so the array keeps it from being reached.
  EXPECT_EQ(title->type, idl::TYP_UNDEF);
  EXPECT_TRUE(isPlaying(self));
}

TEST_F(Properties, SelfNotAnObjectIsTheHostsErrorAfterTheKeywords) {
  idl::Variable* args[] = {number(1)};
  idl::Variable* out = named();
  const std::vector<host::Keyword> keywords = {{"TITLE", out}};
  EXPECT_THROW(host::call("SONAREL::GETPROPERTY", false, args, keywords), host::CallFailed);
  // Self is refused before any output is written, so the variable keeps its undefined type.
  EXPECT_EQ(out->type, idl::TYP_UNDEF);
}

// A path of more than 511 bytes, through nested directories, is used whole.
TEST_F(Properties, LongFileNamesAreUsedWhole) {
  std::string dir = fixtures::scratchDir();
  // Three directories of 200 characters add 3 * 201 = 603 bytes, while each single name stays
  // below the usual limit of 255 bytes.
  for (char c : std::string("abc")) dir += "/" + std::string(200, c);
  std::filesystem::create_directories(dir);
  const std::string longName = dir + "/tone.wav";
  const std::string other = dir + "/chord.flac";
  ASSERT_GT(longName.size(), 600u);
  // Copied without the option to overwrite, so a file already at this path would make the test
  // fail.
  std::filesystem::copy_file(fixture("tone.wav"), longName);
  std::filesystem::copy_file(fixture("chord.flac"), other);

  idl::Variable* title = named();
  idl::Variable* self = object(longName, {{"TITLE", title}});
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
  // Pads the last name so that the whole path has exactly 511 bytes. A scratch directory of 20
  // bytes gives a base of 423 and 88 letters; one longer than 107 bytes would leave no room for
  // the name.
  const std::string prefix = base + std::string(511 - base.size(), 'f');
  ASSERT_EQ(prefix.size(), 511u);
  // This file has to exist: were the longer name cut to 511 bytes, it would be opened and the load
  // would succeed instead of failing.
  std::filesystem::copy_file(fixture("tone.wav"), prefix);
  idl::Variable* artist = named();
  EXPECT_EQ(failureOf(self, "LOADFILE", {text(prefix + ".missing")}, {{"ARTIST", artist}}),
            "SONAREL::LOADFILE: File does not exist!");
  EXPECT_EQ(artist->type, idl::TYP_UNDEF);
  EXPECT_EQ(creationFailure(text(prefix + ".missing")), "SONAREL::INIT: File does not exist!");
}

}  // namespace
}  // namespace methods_test
