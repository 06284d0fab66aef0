// readTag on generated files: exact keys, empty values, the first of equal keys, files that
// are not sounds, and no device needed.
#include "audio/tag_reader.h"

#include "audio_core_test.h"
#include "fixtures.h"

namespace audio_core_test {
namespace {

// Each table row opens one file by its standard name and compares readTag's whole return value
// with an exact string. "Unknown" answers an absent key and an unreadable file alike, while a key
// that is present with an empty value gives "". The second fixture opens a device to show that a
// read neither registers a sound nor disturbs a playing one, and rewrites a file to show that no
// earlier result is kept.
struct TagCase {
  const char* label;
  const char* file;
  const char* key;
  const char* expected;
};

// Googletest finds this by argument-dependent lookup; without it a failing row would be printed as
// raw bytes.
void PrintTo(const TagCase& c, std::ostream* os) { *os << c.file << " " << c.key; }

class TagReaderTest : public AudioCoreTest, public ::testing::WithParamInterface<TagCase> {};

TEST_P(TagReaderTest, ReadsTheFirstExactKey) {
  ASSERT_FALSE(sonarel::OutputDevice);
  const TagCase& c = GetParam();
  EXPECT_EQ(sonarel::readTag(standardFile(c.file).c_str(), c.key), c.expected);
  // The registry must stay empty for the unreadable files too, not just after a successful read.
  EXPECT_TRUE(sonarel::SoundRegistry.empty());
}

// Near misses such as "titl" and "title " rule out prefix matching and trimming. Labels become
// test names, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Cases, TagReaderTest,
    ::testing::Values(
        TagCase{"title", "tone.wav", "title", "Sonarel Tone"},
        TagCase{"artist", "tone.wav", "artist", "Sonarel Project"},
        TagCase{"album", "tone.wav", "album", "Test Fixtures"},
        TagCase{"capitalised", "tone.wav", "Title", "Unknown"},
        TagCase{"upperCase", "tone.wav", "TITLE", "Unknown"},
        TagCase{"prefix", "tone.wav", "titl", "Unknown"},
        TagCase{"trailingBlank", "tone.wav", "title ", "Unknown"},
        TagCase{"emptyKey", "tone.wav", "", "Unknown"},
        TagCase{"absentKey", "tone.wav", "genre", "Unknown"},
        TagCase{"oggAlbum", "chord.ogg", "album", "Demo Sounds"},
        TagCase{"flacArtist", "chord.flac", "artist", "Sonarel Ensemble"},
        TagCase{"duplicateFirstWins", "dupkeys.flac", "artist", "First"},
        TagCase{"emptyValue", "dupkeys.flac", "comment", ""},
        TagCase{"afterEmptyValue", "dupkeys.flac", "title", "Dup"},
        TagCase{"untagged", "untagged.wav", "title", "Unknown"},
        TagCase{"missingFile", "no-such-file.wav", "title", "Unknown"},
        TagCase{"textFile", "notaudio.txt", "title", "Unknown"},
        TagCase{"emptyFile", "empty.wav", "title", "Unknown"},
        TagCase{"randomBytes", "random.bin", "title", "Unknown"}),
    [](const ::testing::TestParamInfo<TagCase>& info) { return info.param.label; });

class TagReaderDeviceTest : public AudioCoreTest {};

TEST_F(TagReaderDeviceTest, ReadsAfterShutdownAndLeavesPlayingSoundsAlone) {
  const std::string name = standardFile("tone.wav");
  sonarel::openAudioDevice();
  ASSERT_TRUE(sonarel::playSound(name.c_str(), true, true));
  // Taken before the read, so the stream checked afterwards is the one that was playing, not a
  // replacement.
  audiere::OutputStreamPtr stream = registeredStream(name);
  EXPECT_EQ(sonarel::readTag(name.c_str(), "artist"), "Sonarel Project");
  EXPECT_EQ(sonarel::SoundRegistry.size(), 1u);
  EXPECT_TRUE(stream->isPlaying());

  sonarel::shutdownAudio();
  ASSERT_FALSE(sonarel::OutputDevice);
  EXPECT_EQ(sonarel::readTag(name.c_str(), "title"), "Sonarel Tone");
  EXPECT_TRUE(sonarel::SoundRegistry.empty());
}

TEST_F(TagReaderDeviceTest, EveryCallReadsTheFileAnew) {
  const std::string name = scratchFile("retagged.flac");
  fixtures::writeSound(name, fixtures::Format::Flac16, {}, {{"TITLE", "Before"}});
  EXPECT_EQ(sonarel::readTag(name.c_str(), "title"), "Before");
  // Same path, new tag: a result remembered by file name would still be "Before".
  fixtures::writeSound(name, fixtures::Format::Flac16, {}, {{"TITLE", "After"}});
  EXPECT_EQ(sonarel::readTag(name.c_str(), "title"), "After");
}

}  // namespace
}  // namespace audio_core_test
