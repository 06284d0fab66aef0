// Sample sources: every format detected from its content, decoded right, tags with lower-case
// keys; bad files give no source (or a clean end) and print nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <functional>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>

#include "audio_test_support.h"
#include "fixtures.h"
#include "special_files.h"

namespace {

using audiere::SampleSourcePtr;
using audiotest::fixture;

// One row of the format table: what decoding the file must give, and how far it may stray.
struct FormatCase {
  const char* file;
  int rate;
  double lengthTolerance;  // fraction of the expected length
  // Negative means that the level is not checked and that the frequency may be 60 Hz off instead
  // of 5.
  double levelTolerance;   // fraction of the tone's RMS level
  bool hasArtistAndAlbum;
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.file; }

// A length tolerance of 0 still leaves the one frame of slack the test adds. The modules get 0.25,
// which is 88200 frames give or take 22051. Opus decodes at 48 kHz, hence the different rate in
// its row.
const FormatCase kFormats[] = {
    {"tone.wav", 44100, 0.0, 0.01, true},        {"tone-id3.wav", 44100, 0.0, 0.01, true},
    {"tone-float.wav", 44100, 0.0, 0.01, true},  {"tone-adpcm.wav", 44100, 0.02, 0.05, true},
    {"tone.aiff", 44100, 0.0, 0.01, true},       {"tone16.flac", 44100, 0.0, 0.01, true},
    {"tone24.flac", 44100, 0.0, 0.01, true},     {"tone.ogg", 44100, 0.0, 0.05, true},
    {"tone.opus", 48000, 0.01, 0.05, true},      {"tone.mp3", 44100, 0.02, 0.05, true},
    {"tone.mod", 44100, 0.25, -1.0, false},      {"tone.s3m", 44100, 0.25, -1.0, false},
    {"tone.xm", 44100, 0.25, -1.0, false},       {"tone.it", 44100, 0.25, -1.0, false},
};

struct Decoded {
  int channels = 0;
  int rate = 0;
  fixtures::Audio audio;
};

// Reads blocks of up to 4096 frames until read returns 0, and gathers them as interleaved floats.
// The format starts as SF_U8 so that the check fails if getFormat leaves it untouched.
Decoded decodeAll(audiere::SampleSource* source) {
  Decoded d;
  audiere::SampleFormat format = audiere::SF_U8;
  source->getFormat(d.channels, d.rate, format);
  EXPECT_EQ(format, audiere::SF_FLOAT);
  d.audio.rate = d.rate;
  d.audio.channels = d.channels;
  // A source whose decoder cannot be made reports 0 channels, as the lazy.ogg test shows. There is
  // nothing to size a block by, so the result stays empty.
  if (d.channels <= 0) return d;
  std::vector<float> block(4096 * static_cast<std::size_t>(d.channels));
  // The count is in frames, so a stereo read of 100 adds 200 floats. The rest of a short last
  // block is stale and is left out.
  while (int got = source->read(4096, block.data()))
    d.audio.samples.insert(d.audio.samples.end(), block.begin(), block.begin() + got * d.channels);
  return d;
}

// A multimap, so that a repeated key keeps all its values and count can show an unwanted
// duplicate.
std::multimap<std::string, std::string> tagsOf(audiere::SampleSource* source) {
  std::multimap<std::string, std::string> tags;
  for (int i = 0; i < source->getTagCount(); ++i) tags.emplace(source->getTagKey(i), source->getTagValue(i));
  return tags;
}

class FormatTable : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatTable, DetectedFromContentAndDecodedRight) {
  const FormatCase& c = GetParam();
  const std::string path = audiotest::copyWithoutExtension(c.file);
  SampleSourcePtr source = audiere::OpenSampleSource(path.c_str());
  ASSERT_TRUE(source) << path;

  const Decoded d = decodeAll(source.get());
  EXPECT_EQ(d.channels, 2);
  EXPECT_EQ(d.rate, c.rate);
  const double seconds = 2.0;
  const double frames = static_cast<double>(d.audio.samples.size()) / 2;
  // For tone.mp3 that is 88200 frames, give or take 1764 + 1.
  EXPECT_NEAR(frames, seconds * c.rate, seconds * c.rate * c.lengthTolerance + 1) << "decoded frames";
  // ADPCM decodes whole blocks: the last one is padded.
  EXPECT_NEAR(source->getLength(), seconds * c.rate, seconds * c.rate * (c.lengthTolerance + 0.001) + 1);
  // decodeAll has already met the end, so a further read must give 0 again rather than start over.
  // The 8192 floats have room for the 4096 stereo frames asked for.
  EXPECT_EQ(source->read(4096, std::vector<float>(8192).data()), 0) << "stays at the end";

  // The first and last 0.2 s are left out, so that what a codec does at the edges does not disturb
  // the frequency and level. At 44100 Hz this measures frames 8820 to 79380.
  const auto from = static_cast<std::size_t>(0.2 * c.rate);
  const auto to = static_cast<std::size_t>(1.8 * c.rate);
  for (int channel = 0; channel < 2; ++channel) {
    // The tracker module plays the nearest ProTracker note, a few percent off.
    EXPECT_NEAR(fixtures::dominantFrequency(d.audio, channel, from, to), 1000.0, c.levelTolerance < 0 ? 60.0 : 5.0);
    if (c.levelTolerance >= 0) {
      // The RMS of a sine is its amplitude over the square root of 2: 0.354 for 0.5, so a
      // tolerance of 0.01 allows about 0.0035 either way.
      const double level = 0.5 / std::sqrt(2.0);
      EXPECT_NEAR(fixtures::rms(d.audio, channel, from, to), level, level * c.levelTolerance);
    }
  }
}

TEST_P(FormatTable, TagsHaveLowerCaseKeys) {
  const FormatCase& c = GetParam();
  SampleSourcePtr source = audiere::OpenSampleSource(audiotest::copyWithoutExtension(c.file).c_str());
  ASSERT_TRUE(source);
  const auto tags = tagsOf(source.get());
  for (const auto& [key, value] : tags)
    for (char ch : key) EXPECT_FALSE(std::isupper(static_cast<unsigned char>(ch))) << key;
  // The count is asserted first because find would return end() for a missing key, which must not
  // be dereferenced.
  ASSERT_EQ(tags.count("title"), 1u);
  EXPECT_EQ(tags.find("title")->second, "Sonarel Tone");
  if (c.hasArtistAndAlbum) {
    ASSERT_EQ(tags.count("artist"), 1u);
    EXPECT_EQ(tags.find("artist")->second, "Sonarel Project");
    ASSERT_EQ(tags.count("album"), 1u);
    EXPECT_EQ(tags.find("album")->second, "Test Fixtures");
  }
  // Index 0 exists, since a title was found above.
  EXPECT_EQ(source->getTagType(0), audiere::TT_COMMENT);
}

INSTANTIATE_TEST_SUITE_P(Formats, FormatTable, testing::ValuesIn(kFormats),
                         [](const testing::TestParamInfo<FormatCase>& info) {
                           std::string name = info.param.file;
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, so tone-id3.wav becomes tone_id3_wav. Two files that differ
                           // only in punctuation would clash.
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

TEST(SampleSource, EveryTagOfTheFileWithRepeatedKeysInOrder) {
  SampleSourcePtr source = audiere::OpenSampleSource(fixture("dupkeys.flac").c_str());
  ASSERT_TRUE(source);
  std::vector<std::pair<std::string, std::string>> tags;
  // Kept in a vector in index order, because the order of the two artists is part of what is
  // checked.
  for (int i = 0; i < source->getTagCount(); ++i) tags.emplace_back(source->getTagKey(i), source->getTagValue(i));
  const std::vector<std::pair<std::string, std::string>> artists{{"artist", "First"}, {"artist", "Second"}};
  std::vector<std::pair<std::string, std::string>> found;
  for (const auto& t : tags)
    if (t.first == "artist") found.push_back(t);
  EXPECT_EQ(found, artists);
  const auto all = tagsOf(source.get());
  ASSERT_EQ(all.count("comment"), 1u) << "an empty value is still a tag";
  EXPECT_EQ(all.find("comment")->second, "");
  EXPECT_EQ(all.find("title")->second, "Dup");
  // An index outside the list, one past the end or negative, gives an empty string and not a null
  // pointer.
  EXPECT_STREQ(source->getTagKey(source->getTagCount()), "");
  EXPECT_STREQ(source->getTagValue(-1), "");
}

TEST(SampleSource, OtherTagsAndUntaggedFiles) {
  SampleSourcePtr all = audiere::OpenSampleSource(fixture("alltags.flac").c_str());
  ASSERT_TRUE(all);
  const auto tags = tagsOf(all.get());
  EXPECT_EQ(tags.find("date")->second, "2024");
  EXPECT_EQ(tags.find("genre")->second, "Test");
  EXPECT_EQ(tags.find("tracknumber")->second, "7");
  EXPECT_EQ(tags.find("comment")->second, "Generated by sonarel-fixturegen");

  SampleSourcePtr untagged = audiere::OpenSampleSource(fixture("untagged.wav").c_str());
  ASSERT_TRUE(untagged);
  // A count of 0 also shows that no title is made up from the file's name.
  EXPECT_EQ(untagged->getTagCount(), 0);
}

TEST(SampleSource, UnicodeTagValuesComeBackAsUtf8) {
  const std::string path = fixtures::scratchDir() + "/unicode.flac";
  // The literal is split before the e because a hex escape takes every hex digit that follows, and
  // would read 9fe as one value.
  const std::string title = "Gr\xc3\xbc\xc3\x9f" "e \xe2\x99\xab \xe6\x97\xa5\xe6\x9c\xac";
  fixtures::writeSound(path, fixtures::Format::Flac16, {}, {{"TITLE", title}, {"Artist", "mixed case key"}});
  SampleSourcePtr source = audiere::OpenSampleSource(path.c_str());
  ASSERT_TRUE(source);
  const auto tags = tagsOf(source.get());
  ASSERT_EQ(tags.count("title"), 1u);
  EXPECT_EQ(tags.find("title")->second, title);
  EXPECT_EQ(tags.count("artist"), 1u);
}

TEST(SampleSource, TagsAreReadAtOpenAndTheDecoderOnlyWhenAudioIsNeeded) {
  const std::string path = fixtures::scratchDir() + "/lazy.ogg";
  std::filesystem::copy_file(fixture("tone.ogg"), path);
  SampleSourcePtr source = audiere::OpenSampleSource(path.c_str());
  ASSERT_TRUE(source);
  // On POSIX an open descriptor would still read a removed file, so the empty read below also
  // shows that the source does not go on reading through one.
  std::filesystem::remove(path);
  // The tags were read at the open; the decoder was not made, so it now finds no file.
  EXPECT_EQ(tagsOf(source.get()).find("title")->second, "Sonarel Tone");
  // Both start at -1, so the 0 channels seen below must have been written by getFormat.
  int channels = -1;
  int rate = -1;
  audiere::SampleFormat format;
  source->getFormat(channels, rate, format);
  EXPECT_EQ(channels, 0);
  float buffer[64];
  EXPECT_EQ(source->read(32, buffer), 0);
}

TEST(SampleSource, PositionRepeatAndReset) {
  SampleSourcePtr source = audiere::OpenSampleSource(fixture("short.wav").c_str());
  ASSERT_TRUE(source);
  EXPECT_TRUE(source->isSeekable());
  const int length = source->getLength();
  EXPECT_EQ(length, 13230);
  std::vector<float> block(2 * 20000);
  // Only 100 frames are left, so the request for 20000 comes back short and the position stands at
  // the end. Once repeat is on, the next read starts from frame 0 and the position becomes 1000.
  source->setPosition(length - 100);
  EXPECT_EQ(source->getPosition(), length - 100);
  EXPECT_EQ(source->read(20000, block.data()), 100);
  source->setRepeat(true);
  EXPECT_TRUE(source->getRepeat());
  EXPECT_EQ(source->read(1000, block.data()), 1000) << "a repeating source wraps to its start";
  EXPECT_EQ(source->getPosition(), 1000);
  source->reset();
  EXPECT_EQ(source->getPosition(), 0);
}

// make is a plain function pointer, which lambdas without captures convert to. The file is
// therefore prepared when its test runs, not when the table is initialised.
struct BadCase {
  const char* name;
  std::string (*make)();
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

// Overwriting matters because cases share a name: both mp3 cases write bad-tone.mp3, and the
// second must start from an undamaged copy.
std::string scratchCopy(const char* name) {
  const std::string path = fixtures::scratchDir() + "/bad-" + name;
  std::filesystem::copy_file(fixture(name), path, std::filesystem::copy_options::overwrite_existing);
  return path;
}

const BadCase kBadFiles[] = {
    {"empty", [] { return fixture("empty.wav"); }},
    {"random", [] { return fixture("random.bin"); }},
    {"text", [] { return fixture("notaudio.txt"); }},
    {"directory", [] { return fixtures::scratchDir(); }},
    {"missing", [] { return fixtures::scratchDir() + "/no-such-file.wav"; }},
    {"truncated_flac", [] { return fixture("truncated.flac"); }},
    {"riff_header_only", [] {
       const std::string path = scratchCopy("tone.wav");
       // A plain WAV header takes 44 bytes, so no samples are left behind it.
       std::filesystem::resize_file(path, 44);
       return path;
     }},
    {"mp3_frames_garbled_after_tag", [] {
       // libsndfile's own mpg123 handle, which is not quiet, would be given this one.
       const std::string path = scratchCopy("tone.mp3");
       std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
       // Changes every third byte from 1200 to 10797, 3200 in all. The XOR flips four bits, so
       // each byte touched really differs, and what lies before 1200 stays intact.
       for (std::streamoff at = 1200; at < 10800; at += 3) {
         f.seekg(at);
         const int c = f.get();
         // A file stream has one position for reading and writing. It must go back by one to
         // overwrite the byte just read, and a seek is required between a read and a write in any
         // case.
         f.seekp(at);
         f.put(static_cast<char>(c ^ 0x55));
       }
       return path;
     }},
    {"mp3_garbage_after_header", [] {
       const std::string path = scratchCopy("tone.mp3");
       // Opening with in as well as out keeps the existing contents; out alone would truncate the
       // file.
       std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
       f.seekp(2000);
       // Overwrites bytes 2000 to 5999. As 7919 is odd, the low byte passes through all 256 values
       // before it repeats, and the garbage is the same on every run.
       for (int i = 0; i < 4000; ++i) f.put(static_cast<char>((i * 7919) & 0xff));
       return path;
     }},
};

class BadFiles : public testing::TestWithParam<BadCase> {};

// No source, or a source whose stream ends cleanly; never a crash and never a line on stderr.
TEST_P(BadFiles, NoSourceOrACleanEnd) {
  const std::string path = GetParam().make();
  // Capture starts after the file is made and ends once the stream and device are gone, so
  // whatever opening, decoding and releasing print is included.
  testing::internal::CaptureStderr();
  SampleSourcePtr source = audiere::OpenSampleSource(path.c_str());
  if (source) {
    (void)tagsOf(source.get());
    audiere::AudioDevicePtr device = audiotest::manualDevice();
    ASSERT_TRUE(device);
    audiere::OutputStreamPtr stream = audiere::OpenSound(device, source, true);
    if (stream) {
      stream->play();
      // At most 30 renders of 0.2 s, or 6 s of sound. The bound ends the loop for a stream that
      // never stops, and the check below then fails.
      for (int i = 0; i < 30 && stream->isPlaying(); ++i) audiotest::render(device, 0.2);
      EXPECT_FALSE(stream->isPlaying());
    }
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

INSTANTIATE_TEST_SUITE_P(Files, BadFiles, testing::ValuesIn(kBadFiles),
                         [](const testing::TestParamInfo<BadCase>& info) { return std::string(info.param.name); });

TEST(BadFiles, SeveralExpectedRejections) {
  // Stricter than the table, which would also accept a source that ends cleanly. Each raw result
  // is wrapped in a SampleSourcePtr, so an unexpected source is released.
  for (const char* name : {"empty.wav", "random.bin", "notaudio.txt"})
    EXPECT_FALSE(SampleSourcePtr(audiere::OpenSampleSource(fixture(name).c_str()))) << name;
  EXPECT_FALSE(SampleSourcePtr(audiere::OpenSampleSource(fixtures::scratchDir().c_str())));
  EXPECT_FALSE(SampleSourcePtr(audiere::OpenSampleSource(nullptr)));
  EXPECT_FALSE(SampleSourcePtr(audiere::OpenSampleSource("")));
}

// Root reads whatever the permissions say, so the open runs in a child without privileges.
TEST(BadFiles, UnreadableFile) {
  const std::string path = scratchCopy("tone.wav");
  ASSERT_EQ(chmod(path.c_str(), 0), 0);
  // The child must be able to pass through the directory, or the open would fail for that reason
  // and not because of the file's own mode.
  ASSERT_EQ(chmod(fixtures::scratchDir().c_str(), 0755), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group goes first: once setuid has given up root, setgid would be refused. Run as an
    // ordinary user, the test skips this, since mode 0 already shuts the owner out.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    if (::access(path.c_str(), R_OK) == 0) _exit(4);  // the child must not be able to read it
    // The result travels in the exit code, because a failed expectation in the child would not
    // reach the parent. _exit skips the exit handlers and buffered output inherited from the
    // parent.
    _exit(SampleSourcePtr(audiere::OpenSampleSource(path.c_str())) ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A child killed by a signal, as in a crash, fails here; the exit code only has a meaning after
  // a normal exit.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: a source, 3: privileges not dropped, 4: still readable";
}

// Uses the steady clock, so a change of the system time during the call cannot distort the result.
double secondsOf(const std::function<void()>& call) {
  const auto start = std::chrono::steady_clock::now();
  call();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// FIFOs, sockets and devices are no sound files: no source, at once, and nothing read from a
// device that never ends.
TEST(SpecialFiles, GiveNoSourceWithoutBlocking) {
  // Opening a FIFO to read normally waits until someone opens it to write, and here nobody does.
  fixtures::UnwrittenFifo fifo(fixtures::scratchDir() + "/fifo.wav");
  fixtures::BoundSocket socket(fixtures::scratchDir() + "/socket.wav");
  for (const std::string& path : {fifo.path(), socket.path(), std::string("/dev/zero"), std::string("/dev/urandom"),
                                  std::string("/dev/null")}) {
    SCOPED_TRACE(path);
    // A named format is tried too, so that refusing special files cannot depend on detection
    // alone.
    for (audiere::FileFormat format : {audiere::FF_AUTODETECT, audiere::FF_WAV, audiere::FF_MP3, audiere::FF_MOD}) {
      // Starts as true, so the check passes only if the call really gave no source.
      bool opened = true;
      EXPECT_LT(secondsOf([&] { opened = static_cast<bool>(SampleSourcePtr(audiere::OpenSampleSource(path.c_str(), format))); }), 5.0);
      EXPECT_FALSE(opened);
    }
  }
}

// The decoder is made when audio is first asked for: by then the name may be a FIFO.
TEST(SpecialFiles, ANameThatBecameAFifoAfterTheOpenDecodesNothingWithoutBlocking) {
  for (const char* name : {"tone.wav", "tone16.flac", "tone.ogg", "tone.opus", "tone.mp3", "tone.mod"}) {
    SCOPED_TRACE(name);
    const std::string path = scratchCopy(name);
    SampleSourcePtr source = audiere::OpenSampleSource(path.c_str());
    ASSERT_TRUE(source);
    // The source was opened on a regular file. Now a FIFO takes over the same path, and the read
    // below is the first call that needs audio.
    std::filesystem::remove(path);
    fixtures::UnwrittenFifo fifo(path);
    float buffer[2 * 64];
    int got = -1;
    EXPECT_LT(secondsOf([&] { got = source->read(64, buffer); }), 5.0);
    EXPECT_EQ(got, 0);
  }
}

TEST(SampleSource, ExplicitFormatIsTheCallersWord) {
  SampleSourcePtr flac = audiere::OpenSampleSource(fixture("tone16.flac").c_str(), audiere::FF_FLAC);
  ASSERT_TRUE(flac);
  const Decoded d = decodeAll(flac.get());
  // 2 s at 44100 Hz are 88200 frames, each of two samples.
  EXPECT_EQ(d.audio.samples.size(), 2u * 88200);
  // Naming the format does not turn an empty file into a source.
  EXPECT_FALSE(SampleSourcePtr(audiere::OpenSampleSource(fixture("empty.wav").c_str(), audiere::FF_WAV)));
}

}  // namespace
