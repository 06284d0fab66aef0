// Sound files as data: the reason a name gives no sound, format names, and the writer's round
// trips (samples, lengths, tags), its refusals and its replacing of a file only when complete.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <sndfile.h>

#include "analysis.h"
#include "audio_test_support.h"
#include "audiere_files.h"
#include "fixtures.h"
#include "special_files.h"
#include "unprivileged.h"

namespace {

using audiere::FileProblem;
using audiere::SampleSourcePtr;
using audiere::SoundFileSettings;
using audiere::SoundFileWriterPtr;
using audiotest::fixture;

using fixtures::asUnprivileged;

// Drives the library through real files in a scratch folder: opening sounds, naming formats, and
// writing files that are then reopened. A round trip starts with samples from stereoTones and
// settings from settingsOf, passes through writeFile, which creates a writer, writes and commits,
// and ends in readBack, which decodes the result with the library's own source. Exact comparisons
// hold because the samples are first rounded to the grid of the target's bit depth. The refusal
// tests compare the reason text in a FileProblem, and filesIn shows what a writer left in a
// folder. Commit is the step that puts a new file in its target's place, so a writer destroyed
// before it changes nothing.
std::string scratch(const std::string& name) { return fixtures::scratchDir() + "/" + name; }

// What one decoded file gave: interleaved samples, so the frame count is samples.size() /
// channels. The defaults remain when the file could not be opened.
struct Read {
  int channels = 0;
  int rate = 0;
  std::vector<float> samples;
  std::map<std::string, std::string> tags;
};

// Every frame the library's own source delivers, with its tags.
Read readBack(const std::string& path) {
  // A failed open is recorded without ending the test, and the empty result then fails the
  // caller's size or tag comparison instead of a null source being used.
  Read r;
  FileProblem problem;
  SampleSourcePtr source = audiere::OpenSoundFile(path.c_str(), &problem);
  EXPECT_TRUE(source) << path << ": " << problem.reason;
  if (!source) return r;
  audiere::SampleFormat format{};
  source->getFormat(r.channels, r.rate, format);
  // read counts frames while the vector counts samples, so the block needs 4096 times the channel
  // count, and the channels must be known from getFormat first.
  std::vector<float> block(4096 * static_cast<std::size_t>(r.channels));
  // A return of 0 ends the loop. The last block is usually short, so got * channels samples are
  // appended rather than the whole block, whose tail still holds older data.
  while (const int got = source->read(4096, block.data()))
    r.samples.insert(r.samples.end(), block.begin(), block.begin() + got * r.channels);
  // Tags with the same key collapse into one entry, the last one read.
  for (int i = 0; i < source->getTagCount(); ++i) r.tags[source->getTagKey(i)] = source->getTagValue(i);
  return r;
}

// Two channels: a 1 kHz sine on the left, a 1.5 kHz one on the right, on the grid of bits
// (0 for any float).
std::vector<float> stereoTones(int frames, int rate, int bits) {
  std::vector<float> s(static_cast<std::size_t>(frames) * 2);
  // Steps per unit of amplitude: 16 bits give 2^15 = 32768, 24 bits give 2^23. Zero marks samples
  // that stay unrounded.
  const double step = bits > 0 ? std::ldexp(1.0, bits - 1) : 0;
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < 2; ++c) {
      // The peak of about 0.7 keeps the tones clear of full scale, so clipping plays no part in
      // the round trips.
      double x = 0.7 * std::sin(2 * M_PI * (1000.0 + 500.0 * c) * i / rate) + 1e-7 * c;
      // Rounds to a multiple of 1/step: at 16 bits, 0.3 becomes 9830 / 32768. A multiple of 2^-23
      // below 1 fits a float's 24-bit significand, so the cast that follows loses nothing and the
      // tests may compare with ==.
      if (step > 0) x = std::nearbyint(x * step) / step;
      s[static_cast<std::size_t>(i) * 2 + c] = static_cast<float>(x);
    }
  return s;
}

// Writes everything in one call and commits. False can mean that creation, writing or committing
// failed; problem, when given, tells which reason applied.
bool writeFile(const std::string& path, const SoundFileSettings& settings, const std::vector<float>& samples,
               FileProblem* problem = nullptr) {
  SoundFileWriterPtr writer = audiere::CreateSoundFile(path.c_str(), settings, problem);
  if (!writer) return false;
  // write takes frames, hence the division by the channel count. The && skips the commit after a
  // failed write, so an incomplete file does not replace the target.
  const bool ok = writer->write(samples.data(), static_cast<std::int64_t>(samples.size()) / settings.channels) &&
                  writer->commit();
  // Once a writer exists, its own problem replaces whatever CreateSoundFile stored. When creation
  // fails, the function has already returned and the creation's reason stands.
  if (problem) *problem = writer->getProblem();
  return ok;
}

// Valid settings at 44100 Hz with all three tags filled in; tests then change the one field they
// are about. The quality is left at its default.
SoundFileSettings settingsOf(audiere::SoundFileType type, audiere::SoundFileEncoding encoding, int channels = 2) {
  SoundFileSettings s;
  s.type = type;
  s.encoding = encoding;
  s.channels = channels;
  s.sampleRate = 44100;
  s.title = "Round Trip";
  s.artist = "Sonarel Writer";
  s.album = "Written Files";
  return s;
}

// Lists subfolders as well as files, in no guaranteed order, so callers compare a count, emptiness
// or a single name.
std::vector<std::string> filesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  return names;
}

// --- Opening: the reason when there is no source -------------------------------------------

TEST(OpenSoundFile, SaysWhyANameGivesNoSound) {
  const std::string dir = fixtures::scratchDir() + "/reasons";
  std::filesystem::create_directories(dir);
  // An ordinary blocking open of a FIFO for reading waits for a writer, so a library that opened
  // it before looking at its kind could hang here instead of failing.
  fixtures::UnwrittenFifo fifo(dir + "/fifo.wav");
  fixtures::BoundSocket socket(dir + "/socket.wav");
  const struct {
    std::string path;
    // The expected errno, or 0 where the reason is the library's own finding and no system call
    // failed.
    int systemError;
    const char* reason;
  } cases[] = {
      {dir + "/missing.wav", ENOENT, "No such file or directory"},
      {dir, EISDIR, "Is a directory"},
      {fifo.path(), 0, "Not a regular file"},
      {socket.path(), 0, "Not a regular file"},
      {"/dev/zero", 0, "Not a regular file"},
      {fixture("empty.wav"), 0, "Empty file"},
      {fixture("notaudio.txt"), 0, "Holds no sound the library reads"},
      {fixture("random.bin"), 0, "Holds no sound the library reads"},
      {fixture("truncated.flac"), 0, "Holds no sound the library reads"},
      {"", ENOENT, "No such file or directory"},
  };
  for (const auto& c : cases) {
    // A fresh problem for each case, so that a reason left from the case before cannot satisfy the
    // comparison.
    FileProblem problem;
    SampleSourcePtr source = audiere::OpenSoundFile(c.path.c_str(), &problem);
    EXPECT_FALSE(source) << c.path;
    EXPECT_EQ(problem.systemError, c.systemError) << c.path;
    EXPECT_STREQ(problem.reason, c.reason) << c.path;
  }
  // A null path gives no source, and a null problem pointer means the caller does not want the
  // reason.
  EXPECT_FALSE(audiere::OpenSoundFile(nullptr, nullptr));
}

TEST(OpenSoundFile, AnUnreadableFileIsRefusedWithTheSystemsReason) {
  // The unprivileged user must be able to pass through the folder; otherwise the refusal below
  // could come from the folder and not from the file's own mode.
  ASSERT_EQ(chmod(fixtures::scratchDir().c_str(), 0755), 0);  // nobody may look inside
  const std::string path = scratch("unreadable.wav");
  std::filesystem::copy_file(fixture("tone.wav"), path, std::filesystem::copy_options::overwrite_existing);
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  // The control: with mode 0644 the same user can open the same file, so the later refusal is due
  // to the mode alone.
  EXPECT_TRUE(asUnprivileged([&] { return static_cast<bool>(SampleSourcePtr(audiere::OpenSoundFile(path.c_str(), nullptr))); }));
  ASSERT_EQ(chmod(path.c_str(), 0), 0);
  // Root ignores permission bits, so the open has to run as another user. The three conditions are
  // folded into the one bool that the lambda returns.
  EXPECT_TRUE(asUnprivileged([&] {
    FileProblem problem;
    SampleSourcePtr source = audiere::OpenSoundFile(path.c_str(), &problem);
    return !source && problem.systemError == EACCES && std::string(problem.reason) == "Permission denied";
  }));
}

TEST(OpenSoundFile, ASoundFileOpensWithNoProblemAndItsFormat) {
  FileProblem problem;
  // A stale value set on purpose: a successful open must clear the problem, not just leave it
  // untouched.
  problem.systemError = 99;
  SampleSourcePtr source = audiere::OpenSoundFile(fixture("tone16.flac").c_str(), &problem);
  ASSERT_TRUE(source);
  EXPECT_EQ(problem.systemError, 0);
  EXPECT_STREQ(problem.reason, "");
  int channels = 0, rate = 0;
  audiere::SampleFormat format{};
  source->getFormat(channels, rate, format);
  EXPECT_EQ(channels, 2);
  EXPECT_EQ(rate, 44100);
  // The length is in frames, not samples: 88200 frames at 44100 Hz are two seconds, whatever the
  // channel count.
  EXPECT_EQ(source->getLength(), 88200);
}

// --- Format names ----------------------------------------------------------------------------

TEST(FormatName, EveryFormatOfTheFixtureSetHasItsName) {
  // The name is that of the container where several codecs share one: AAC and ALAC are both MP4,
  // and PCM, float and ADPCM are all WAV. Files without sound give an empty string.
  const std::pair<const char*, const char*> cases[] = {
      {"tone.wav", "WAV"},          {"tone-float.wav", "WAV"},   {"tone-adpcm.wav", "WAV"},
      {"tone.aiff", "AIFF"},        {"tone16.flac", "FLAC"},     {"tone24.flac", "FLAC"},
      {"tone.ogg", "Ogg Vorbis"},   {"tone.opus", "Opus"},       {"tone.mp3", "MP3"},
      {"tone.mod", "MOD"},          {"tone.s3m", "S3M"},         {"tone.xm", "XM"},
      {"tone.it", "IT"},            {"tone.spx", "Ogg Speex"},   {"tone-aac.m4a", "MP4"},
      {"tone-alac.m4a", "MP4"},     {"tone.wv", "WavPack"},      {"tone.wma", "WMA"},
      {"tone.ac3", "AC-3"},         {"notaudio.txt", ""},        {"empty.wav", ""},
  };
  for (const auto& [file, name] : cases) EXPECT_STREQ(audiere::GetFormatName(fixture(file).c_str()), name) << file;
  // The content decides, not the name.
  EXPECT_STREQ(audiere::GetFormatName(audiotest::copyWithoutExtension("tone.ogg").c_str()), "Ogg Vorbis");
  // A missing file and a null path give an empty string, not a null pointer; EXPECT_STREQ tells
  // the two apart.
  EXPECT_STREQ(audiere::GetFormatName(scratch("missing.flac").c_str()), "");
  EXPECT_STREQ(audiere::GetFormatName(nullptr), "");
}

TEST(FormatName, LibsndfilesOtherContainersAreNamedByTheirOwnFormat) {
  // The file is made with libsndfile directly, since it is a container the writer tests here do
  // not produce.
  const std::string path = scratch("tone.au");
  SF_INFO info{};
  info.channels = 1;
  info.samplerate = 8000;
  info.format = SF_FORMAT_AU | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_TRUE(file);
  // Every sample is 100, and 800 mono frames at 8000 Hz make 0.1 s of sound.
  const std::vector<short> zeros(800, 100);
  sf_writef_short(file, zeros.data(), 800);
  // Closing completes the header and flushes the data, so it has to come before the file is
  // examined.
  sf_close(file);
  EXPECT_STREQ(audiere::GetFormatName(path.c_str()), "AU");
}

// --- Writing: round trips --------------------------------------------------------------------

TEST(SoundFileType, TheExtensionChoosesTheType) {
  // The value -1 stands for an unknown type. Letter case does not matter, and the extension must
  // follow a dot in the last path component: "wav" has no dot, and the dot in "dir.wav/file"
  // belongs to the folder.
  const std::pair<const char*, int> cases[] = {
      {"a.wav", audiere::SFT_WAV},   {"dir.x/A.WAV", audiere::SFT_WAV}, {"b.flac", audiere::SFT_FLAC},
      {"c.ogg", audiere::SFT_OGG_VORBIS}, {"c.Oga", audiere::SFT_OGG_VORBIS},
      {"d.mp3", -1}, {"wav", -1}, {"dir.wav/file", -1}, {"e.", -1}, {"", -1},
  };
  for (const auto& [name, expected] : cases) {
    audiere::SoundFileType type{};
    const bool known = audiere::SoundFileTypeOf(name, type);
    // type is looked at only when the call reported success, so nothing is assumed about its value
    // after a refusal.
    EXPECT_EQ(known ? static_cast<int>(type) : -1, expected) << name;
  }
}

TEST(SoundFileWriter, FloatWavAndPcmOnTheirGridComeBackSampleExact) {
  const struct {
    const char* name;
    audiere::SoundFileType type;
    audiere::SoundFileEncoding encoding;
    // The grid for stereoTones, matching the encoding; 0 for float, which stores the samples
    // without rounding.
    int bits;
  } cases[] = {
      {"exact-float.wav", audiere::SFT_WAV, audiere::SFE_FLOAT, 0},
      {"exact16.wav", audiere::SFT_WAV, audiere::SFE_PCM_16, 16},
      {"exact24.wav", audiere::SFT_WAV, audiere::SFE_PCM_24, 24},
      {"exact16.flac", audiere::SFT_FLAC, audiere::SFE_PCM_16, 16},
      {"exact24.flac", audiere::SFT_FLAC, audiere::SFE_PCM_24, 24},
  };
  for (const auto& c : cases) {
    // 22067 frames are five reads of 4096 and a last one of 1587, so the round trip also covers a
    // partial block at the end.
    const std::vector<float> samples = stereoTones(22050 + 17, 44100, c.bits);
    const std::string path = scratch(c.name);
    FileProblem problem;
    ASSERT_TRUE(writeFile(path, settingsOf(c.type, c.encoding), samples, &problem)) << c.name << ": " << problem.reason;
    const Read r = readBack(path);
    EXPECT_EQ(r.channels, 2) << c.name;
    EXPECT_EQ(r.rate, 44100) << c.name;
    // The sizes must agree before the loop below indexes both vectors with the same i.
    ASSERT_EQ(r.samples.size(), samples.size()) << c.name;
    std::size_t differing = 0;
    // The comparison adds 0 or 1, so a broken round trip gives one failure with a count instead of
    // thousands of messages.
    for (std::size_t i = 0; i < samples.size(); ++i) differing += r.samples[i] != samples[i];
    EXPECT_EQ(differing, 0u) << c.name;
  }
}

TEST(SoundFileWriter, AnyFloatWrittenAs24BitsIsWithinOneStep) {
  // With bits 0 the samples stay off the 24-bit grid, so storing them has to round.
  const std::vector<float> samples = stereoTones(4410, 44100, 0);
  const std::string path = scratch("any24.flac");
  ASSERT_TRUE(writeFile(path, settingsOf(audiere::SFT_FLAC, audiere::SFE_PCM_24), samples));
  const Read r = readBack(path);
  ASSERT_EQ(r.samples.size(), samples.size());
  double worst = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) worst = std::max(worst, std::fabs(double(r.samples[i]) - samples[i]));
  // One step of a signed 24-bit sample is 2^-23, about 1.2e-7. The bound admits rounding either
  // way as well as truncation.
  EXPECT_LE(worst, std::ldexp(1.0, -23));
  EXPECT_GT(worst, 0.0);  // the grid is 24 bits, not float
}

TEST(SoundFileWriter, OggVorbisComesBackWithTheSameLengthAndAClearTone) {
  for (const int channels : {1, 2}) {
    std::vector<float> samples = stereoTones(44100, 44100, 0);
    // For mono, the left channel is packed to the front in place: samples[3] takes samples[6].
    // Going forward is required, since each read lies at or ahead of the write and no value is
    // overwritten before it is used.
    if (channels == 1)
      for (std::size_t i = 0; i < samples.size() / 2; ++i) samples[i] = samples[2 * i];
    // 88200 samples become 44100 for one channel and stay 88200 for two, which is 44100 frames
    // either way.
    samples.resize(samples.size() / 2 * static_cast<std::size_t>(channels));
    const std::string path = scratch("tone" + std::to_string(channels) + ".ogg");
    ASSERT_TRUE(writeFile(path, settingsOf(audiere::SFT_OGG_VORBIS, audiere::SFE_VORBIS, channels), samples));
    const Read r = readBack(path);
    EXPECT_EQ(r.channels, channels);
    // Vorbis codes in blocks, yet the decoded length must equal the written one exactly, with no
    // padding left at the end.
    ASSERT_EQ(r.samples.size(), samples.size());
    fixtures::Audio audio{44100, channels, r.samples};
    // The first and last 2048 frames are left out, so the measurement covers the steady part of
    // the tone and not its edges.
    for (int c = 0; c < channels; ++c) EXPECT_GT(fixtures::sinad(audio, c, 2048, 44100 - 2048), 40.0) << c;
    EXPECT_STREQ(audiere::GetFormatName(path.c_str()), "Ogg Vorbis");
  }
}

TEST(SoundFileWriter, VorbisQualityTradesSizeForSound) {
  const std::vector<float> samples = stereoTones(44100, 44100, 0);
  std::uintmax_t sizes[2] = {};
  double sinads[2] = {};
  for (int i = 0; i < 2; ++i) {
    SoundFileSettings s = settingsOf(audiere::SFT_OGG_VORBIS, audiere::SFE_VORBIS);
    // The two ends compared: index 0 is the low quality and index 1 the high one, and the checks
    // after the loop rely on that order.
    s.quality = i == 0 ? 0.0f : 1.0f;
    const std::string path = scratch("quality" + std::to_string(i) + ".ogg");
    ASSERT_TRUE(writeFile(path, s, samples));
    sizes[i] = std::filesystem::file_size(path);
    const Read r = readBack(path);
    sinads[i] = fixtures::sinad(fixtures::Audio{44100, 2, r.samples}, 0, 2048, 40000);
  }
  EXPECT_LT(sizes[0], sizes[1]);
  EXPECT_LT(sinads[0], sinads[1]);
}

TEST(SoundFileWriter, TagsAreReadBackInEveryType) {
  const std::vector<float> samples = stereoTones(4410, 44100, 16);
  // The first element spells out std::tuple so that the list's element type can be deduced; the
  // braces after it convert to that type.
  for (const auto& [name, type, encoding] :
       {std::tuple{"tags.wav", audiere::SFT_WAV, audiere::SFE_PCM_16}, {"tags-float.wav", audiere::SFT_WAV, audiere::SFE_FLOAT},
        {"tags.flac", audiere::SFT_FLAC, audiere::SFE_PCM_24}, {"tags.ogg", audiere::SFT_OGG_VORBIS, audiere::SFE_VORBIS}}) {
    SoundFileSettings s = settingsOf(type, encoding);
    // A title outside ASCII shows that the text survives in each container byte for byte.
    s.title = "Gesang der Jünglinge";
    const std::string path = scratch(name);
    ASSERT_TRUE(writeFile(path, s, samples)) << name;
    // Not const, because operator[] inserts a missing key; an absent tag then compares as an empty
    // string and fails.
    Read r = readBack(path);
    EXPECT_EQ(r.tags["title"], "Gesang der Jünglinge") << name;
    EXPECT_EQ(r.tags["artist"], "Sonarel Writer") << name;
    EXPECT_EQ(r.tags["album"], "Written Files") << name;
  }
  // An empty string and a null pointer both mean no tag. The file must come back with no tags at
  // all, not with empty ones.
  SoundFileSettings untagged = settingsOf(audiere::SFT_WAV, audiere::SFE_PCM_16);
  untagged.title = untagged.artist = "";
  untagged.album = nullptr;
  ASSERT_TRUE(writeFile(scratch("untagged.wav"), untagged, samples));
  EXPECT_TRUE(readBack(scratch("untagged.wav")).tags.empty());
}

TEST(SoundFileWriter, ValuesBeyondFullScaleAreClippedAndNanIsSilence) {
  // Mono, so six samples are six frames: beyond both ends, not a number, one value in range that
  // must stay as it is, and both infinities.
  const std::vector<float> samples{2.0f, -3.0f, NAN, 0.5f, INFINITY, -INFINITY};
  for (const auto& [name, encoding] : {std::pair{"clip16.wav", audiere::SFE_PCM_16}, {"clipf.wav", audiere::SFE_FLOAT}}) {
    ASSERT_TRUE(writeFile(scratch(name), settingsOf(audiere::SFT_WAV, encoding, 1), samples));
    const Read r = readBack(scratch(name));
    // The largest 16-bit value is 32767, which reads back as 32767 / 32768, just below 1. The
    // lowest, -32768, is exactly -1, so the bottom is the same in both encodings.
    const float top = encoding == audiere::SFE_FLOAT ? 1.0f : 32767.0f / 32768.0f;
    // NaN equals nothing, itself included, so this comparison can pass only if the NaN was stored
    // as 0.
    EXPECT_EQ(r.samples, (std::vector<float>{top, -1.0f, 0.0f, 0.5f, top, -1.0f})) << name;
  }
}

// --- Writing: refusals -----------------------------------------------------------------------

TEST(SoundFileWriter, SettingsNoFileCanHoldAreRefusedBeforeAnythingIsWritten) {
  const std::string dir = fixtures::scratchDir() + "/refused";
  std::filesystem::create_directories(dir);
  const struct {
    audiere::SoundFileType type;
    audiere::SoundFileEncoding encoding;
    int channels;
    int rate;
    const char* reason;
  } cases[] = {
      {audiere::SFT_FLAC, audiere::SFE_FLOAT, 2, 44100, "FLAC holds no float samples"},
      {audiere::SFT_OGG_VORBIS, audiere::SFE_PCM_16, 2, 44100, "Ogg files hold Vorbis only"},
      {audiere::SFT_WAV, audiere::SFE_VORBIS, 2, 44100, "Vorbis goes in Ogg files only"},
      {audiere::SFT_WAV, audiere::SFE_PCM_16, 0, 44100, "Channels must be 1 to 8"},
      {audiere::SFT_WAV, audiere::SFE_PCM_16, 9, 44100, "Channels must be 1 to 8"},
      {audiere::SFT_WAV, audiere::SFE_PCM_16, 1, 0, "The sample rate must be positive"},
  };
  for (const auto& c : cases) {
    SoundFileSettings s = settingsOf(c.type, c.encoding, c.channels);
    s.sampleRate = c.rate;
    FileProblem problem;
    // The name stays x.wav even for the FLAC and Ogg settings: the type comes from the settings,
    // not from the extension.
    EXPECT_FALSE(SoundFileWriterPtr(audiere::CreateSoundFile((dir + "/x.wav").c_str(), s, &problem)));
    EXPECT_STREQ(problem.reason, c.reason);
  }
  // Checked after all the cases: no refusal may leave a target or an unfinished file behind.
  EXPECT_TRUE(filesIn(dir).empty());
}

TEST(SoundFileWriter, ATargetThatIsNoRegularFileOrInNoWritableFolderIsRefused) {
  const std::string dir = fixtures::scratchDir() + "/targets";
  // A folder whose name ends like a sound file, so the refusal must come from what the path is.
  // The call also creates the parent folder.
  std::filesystem::create_directories(dir + "/folder.wav");
  fixtures::UnwrittenFifo fifo(dir + "/fifo.wav");
  const SoundFileSettings s = settingsOf(audiere::SFT_WAV, audiere::SFE_PCM_16);
  const std::pair<std::string, const char*> cases[] = {
      {dir + "/folder.wav", "Is a directory"},
      {fifo.path(), "Not a regular file"},
      {dir + "/no-such-folder/x.wav", "No such file or directory"},
      {"", "No file name"},
  };
  for (const auto& [path, reason] : cases) {
    FileProblem problem;
    EXPECT_FALSE(SoundFileWriterPtr(audiere::CreateSoundFile(path.c_str(), s, &problem))) << path;
    EXPECT_STREQ(problem.reason, reason) << path;
  }
  const std::string locked = dir + "/locked";
  std::filesystem::create_directories(locked);
  // Both folders above must let the unprivileged user through, so that the locked folder alone
  // decides the outcome.
  for (const std::string& folder : {fixtures::scratchDir(), dir}) ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
  ASSERT_EQ(chmod(locked.c_str(), 0777), 0);
  // The control: the user can create a writer while the folder is writable. It is dropped without
  // a commit, so x.wav does not appear.
  EXPECT_TRUE(asUnprivileged([&] { return static_cast<bool>(SoundFileWriterPtr(audiere::CreateSoundFile((locked + "/x.wav").c_str(), s, nullptr))); }));
  // Mode 0555 still allows entering and listing the folder but not adding a name to it, so the
  // refusal comes at creation, before a sample is written.
  ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
  EXPECT_TRUE(asUnprivileged([&] {
    FileProblem problem;
    SoundFileWriterPtr writer = audiere::CreateSoundFile((locked + "/x.wav").c_str(), s, &problem);
    return !writer && problem.systemError == EACCES && std::string(problem.reason) == "Permission denied";
  }));
}

// --- Writing: replacing a file only when complete --------------------------------------------

TEST(SoundFileWriter, AnExistingFileIsReplacedOnlyOnCommitKeepingItsPermissions) {
  const std::string dir = fixtures::scratchDir() + "/replace";
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/take.wav";
  std::filesystem::copy_file(fixture("short.wav"), path);
  // 0640 differs from the 0644 that a common umask of 022 would give, so the check at the end can
  // tell kept permissions from default ones.
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  const std::uintmax_t oldSize = std::filesystem::file_size(path);

  const std::vector<float> samples = stereoTones(44100, 44100, 16);
  SoundFileWriterPtr writer = audiere::CreateSoundFile(path.c_str(), settingsOf(audiere::SFT_WAV, audiere::SFE_PCM_16), nullptr);
  ASSERT_TRUE(writer);
  ASSERT_TRUE(writer->write(samples.data(), 44100));
  EXPECT_EQ(std::filesystem::file_size(path), oldSize);  // still the old file while writing
  EXPECT_EQ(filesIn(dir).size(), 2u);                     // and the new one beside it
  ASSERT_TRUE(writer->commit()) << writer->getProblem().reason;
  EXPECT_EQ(filesIn(dir), std::vector<std::string>{"take.wav"});
  // Exact equality is possible because the samples lie on the 16-bit grid.
  EXPECT_EQ(readBack(path).samples, samples);
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  // The mask drops the file type bits of st_mode and keeps the permission bits.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_TRUE(writer->commit());               // once is enough
  EXPECT_FALSE(writer->write(samples.data(), 1));  // and nothing more goes in
}

TEST(SoundFileWriter, AWriterGivenUpLeavesTheTargetAsItWasAndNothingBeside) {
  const std::string dir = fixtures::scratchDir() + "/give-up";
  std::filesystem::create_directories(dir);
  const std::string kept = dir + "/kept.flac";
  std::filesystem::copy_file(fixture("tone16.flac"), kept);
  const std::vector<float> samples = stereoTones(4410, 44100, 16);
  {
    // This writer has taken all its samples but is destroyed at the closing brace without a
    // commit; the one in the next block is destroyed before any write.
    SoundFileWriterPtr writer = audiere::CreateSoundFile(kept.c_str(), settingsOf(audiere::SFT_FLAC, audiere::SFE_PCM_16), nullptr);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->write(samples.data(), 4410));
  }
  {
    SoundFileWriterPtr writer =
        audiere::CreateSoundFile((dir + "/new.flac").c_str(), settingsOf(audiere::SFT_FLAC, audiere::SFE_PCM_16), nullptr);
    ASSERT_TRUE(writer);
  }
  EXPECT_EQ(filesIn(dir), std::vector<std::string>{"kept.flac"});
  // The original has 88200 stereo frames; had the abandoned 4410 frames taken its place, the count
  // would be 8820.
  EXPECT_EQ(readBack(kept).samples.size(), 88200u * 2);
}

TEST(SoundFileWriter, ANewFileTakesTheUmasksPermissions) {
  // The umask belongs to the whole process, so it is changed just for the write. The result is
  // kept in a bool and asserted after the restore, since a failing ASSERT returns at once and
  // would leave the mask changed for later tests.
  const mode_t old = umask(027);
  const std::string path = scratch("umask.wav");
  const bool written = writeFile(path, settingsOf(audiere::SFT_WAV, audiere::SFE_PCM_16), stereoTones(10, 44100, 16));
  umask(old);
  ASSERT_TRUE(written);
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  // 0666 with the bits of 027 removed is 0640: the group loses write and others lose everything.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

}  // namespace
