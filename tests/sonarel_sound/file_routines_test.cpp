// SONAREL_READ, SONAREL_QUERY and SONAREL_WRITE through the host's dispatcher: every format of
// the fixture set read with its length, rate and channels (against the library's own decode),
// RANGE= against slices of the whole, round trips through each file type, tags, clipping, and
// every refusal with its text, the session going on after each.
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "analysis.h"
#include "audiere.h"
#include "fixtures.h"
#include "sound_session.h"
#include "special_files.h"
#include "unprivileged.h"

namespace {

using sound_test::SoundSession;

std::string fixture(const std::string& name) { return fixtures::standardDir() + "/" + name; }

// What a READ returned: the array's type, dimensions and values as doubles.
struct ReadResult {
  // Stays 0 after a failed call, as dims and values stay empty, so a test checks error before it
  // uses the others.
  int type = 0;
  // In IDL's order, the fastest-varying dimension first: stereo is {2, frames} and mono is
  // {frames}.
  std::vector<IDL_MEMINT> dims;
  std::vector<double> values;
  std::string error;  // the host's text when the call failed
};

// Wraps the three routines for the tests. read and write turn a refusal into its text, so a test
// can compare it; query lets the exception through, because a file it cannot read is an answer of
// 0 and not a failure.
class FileRoutinesTest : public SoundSession {
 public:
  IDL_VARIABLE* text(const std::string& s) {
    IDL_VARIABLE* v = named();
    host::setString(v, s);
    return v;
  }
  // The bounds pass through double on their way into the LONG64 array, which is exact up to 2^53
  // and so for any frame number used here.
  IDL_VARIABLE* range(std::int64_t first, std::int64_t last) {
    return array(IDL_TYP_LONG64, {static_cast<double>(first), static_cast<double>(last)});
  }

  // The second positional argument is passed along only when rate is given, so both forms of the
  // call can be tested. A keyword whose variable is nullptr is the /KEYWORD form.
  ReadResult read(const std::string& file, const std::vector<host::Keyword>& keywords = {}, IDL_VARIABLE* rate = nullptr) {
    std::vector<IDL_VARIABLE*> args{text(file)};
    if (rate) args.push_back(rate);
    ReadResult r;
    try {
      IDL_VARIABLE* v = host::call("SONAREL_READ", true, args, keywords);
      r.type = v->type;
      // The result is taken to be an array without a check. Its data is read as double for DOUBLE
      // and as float otherwise, which covers the two types the tests expect.
      const IDL_ARRAY* a = v->value.arr;
      r.dims.assign(a->dim, a->dim + a->n_dim);
      for (IDL_MEMINT i = 0; i < a->n_elts; ++i)
        r.values.push_back(v->type == IDL_TYP_DOUBLE ? reinterpret_cast<const double*>(a->data)[i]
                                                      : reinterpret_cast<const float*>(a->data)[i]);
      // The values are copied out by now; the array's data must not be touched after this.
      host::freeVariable(v);
    } catch (const host::CallFailed& failure) {
      // type, dims and values keep their defaults when the call itself throws.
      r.error = failure.what();
    }
    return r;
  }

  // SONAREL_QUERY(file, info): the result, with info left in the variable given.
  int query(const std::string& file, IDL_VARIABLE* info = nullptr) {
    std::vector<IDL_VARIABLE*> args{text(file)};
    if (info) args.push_back(info);
    // Not caught here: a bad argument, such as a number for the file name, leaves as
    // host::CallFailed.
    IDL_VARIABLE* v = host::call("SONAREL_QUERY", true, args);
    const int answer = static_cast<int>(IDL_DoubleScalar(v));
    host::freeVariable(v);
    return answer;
  }

  // SONAREL_WRITE, file, data, rate: the error text, "" when it returned.
  std::string write(const std::string& file, IDL_VARIABLE* data, double rate, const std::vector<host::Keyword>& keywords = {}) {
    // The text and number variables are made anew for each call; data belongs to the caller and
    // can be written several times.
    IDL_VARIABLE* args[] = {text(file), data, number(rate)};
    try {
      host::call("SONAREL_WRITE", false, args, keywords);
    } catch (const host::CallFailed& failure) {
      return failure.what();
    }
    return "";
  }

  // A tag of the QUERY structure in info.
  static const std::uint8_t* tagData(IDL_VARIABLE* info, const char* tag) {
    // Gives the byte offset of the tag within the structure's data, or a negative value for an
    // unknown tag. In that case the check below records the failure and offset 0 is used, so the
    // pointer still lies inside the data.
    const IDL_MEMINT at = IDL_StructTagInfoByName(info->value.s.sdef, tag, IDL_MSG_RET, nullptr);
    EXPECT_GE(at, 0) << tag;
    return info->value.s.arr->data + (at < 0 ? 0 : at);
  }
  static std::string infoText(IDL_VARIABLE* info, const char* tag) {
    // An empty IDL string may carry no usable character pointer, so the length is tested before s
    // is read.
    const auto* s = reinterpret_cast<const IDL_STRING*>(tagData(info, tag));
    return s->slen ? std::string(s->s, static_cast<std::size_t>(s->slen)) : std::string();
  }
  template <class T>
  static T infoNumber(IDL_VARIABLE* info, const char* tag) {
    // T must be the tag's exact type, as nothing checks its size: FRAMES needs IDL_LONG64, RATE
    // and CHANNELS IDL_LONG. Copying the bytes makes no demand on their alignment.
    T x;
    std::memcpy(&x, tagData(info, tag), sizeof x);
    return x;
  }
};

// Every frame of a file as the library itself delivers it, interleaved.
fixtures::Audio libraryDecode(const std::string& path) {
  // A file that does not open gives an Audio without samples, which shows up in the caller as a
  // wrong length.
  fixtures::Audio a;
  audiere::SampleSourcePtr source = audiere::OpenSampleSource(path.c_str());
  if (!source) return a;
  audiere::SampleFormat format{};
  source->getFormat(a.channels, a.rate, format);
  // Room for 4096 frames of float samples, so the reference depends on the source delivering
  // floats.
  std::vector<float> block(4096 * static_cast<std::size_t>(a.channels));
  // read counts frames, not samples, hence the factor of channels when the block is appended. A
  // return of 0 ends the loop, and the last block may be shorter than 4096.
  while (const int got = source->read(4096, block.data()))
    a.samples.insert(a.samples.end(), block.begin(), block.begin() + got * a.channels);
  return a;
}

// --- Reading --------------------------------------------------------------------------------

struct FormatCase {
  const char* file;
  // The exact text expected in the FORMAT tag of SONAREL_QUERY.
  const char* format;
  int rate;
  int channels;
};

// The format names the kind of file and not the codec inside: AAC and ALAC are both MP4, and float
// and ADPCM data are both WAV. Opus and AC-3 come out at 48000 Hz and Speex at 16000, so a rate
// fixed at 44100 would fail here.
const FormatCase kFixtureSet[] = {
    {"tone.wav", "WAV", 44100, 2},         {"tone-id3.wav", "WAV", 44100, 2},      {"tone-float.wav", "WAV", 44100, 2},
    {"tone-adpcm.wav", "WAV", 44100, 2},   {"tone.aiff", "AIFF", 44100, 2},        {"tone16.flac", "FLAC", 44100, 2},
    {"tone24.flac", "FLAC", 44100, 2},     {"tone.ogg", "Ogg Vorbis", 44100, 2},   {"tone.opus", "Opus", 48000, 2},
    {"tone.mp3", "MP3", 44100, 2},         {"tone.mod", "MOD", 44100, 2},          {"tone.s3m", "S3M", 44100, 2},
    {"tone.xm", "XM", 44100, 2},           {"tone.it", "IT", 44100, 2},            {"tone.spx", "Ogg Speex", 16000, 2},
    {"tone-aac.m4a", "MP4", 44100, 2},     {"tone-alac.m4a", "MP4", 44100, 2},     {"tone.wv", "WavPack", 44100, 2},
    {"tone.wma", "WMA", 44100, 2},         {"tone.ac3", "AC-3", 48000, 2},         {"short.wav", "WAV", 44100, 2},
};

TEST_F(FileRoutinesTest, EveryFormatOfTheFixtureSetReadsWithItsLengthRateAndChannels) {
  for (const FormatCase& c : kFixtureSet) {
    const std::string path = fixture(c.file);
    const fixtures::Audio reference = libraryDecode(path);
    // The reference holds interleaved samples, so 176400 of them in a stereo file are 88200
    // frames.
    const std::int64_t frames = static_cast<std::int64_t>(reference.samples.size()) / c.channels;
    IDL_VARIABLE* rate = named();
    const ReadResult r = read(path, {}, rate);
    ASSERT_EQ(r.error, "") << c.file;
    EXPECT_EQ(r.type, IDL_TYP_FLOAT) << c.file;
    EXPECT_EQ(r.dims, (std::vector<IDL_MEMINT>{c.channels, static_cast<IDL_MEMINT>(frames)})) << c.file;
    EXPECT_EQ(rate->type, IDL_TYP_LONG) << c.file;
    EXPECT_EQ(rate->value.l, c.rate) << c.file;
    EXPECT_EQ(reference.rate, c.rate) << c.file;
    // Has to stop the test on a mismatch, because the comparison below walks the reference over
    // the length of r.values without a bound of its own. Exact equality is fair there: widening a
    // float to double loses nothing.
    ASSERT_EQ(r.values.size(), reference.samples.size()) << c.file;
    EXPECT_TRUE(std::equal(r.values.begin(), r.values.end(), reference.samples.begin())) << c.file;
    // Two seconds of tone, give or take what the codec's frames and a module's rows round to.
    EXPECT_NEAR(static_cast<double>(frames) / c.rate, std::string(c.file) == "short.wav" ? 0.3 : 2.0, 0.25) << c.file;

    IDL_VARIABLE* info = named();
    ASSERT_EQ(query(path, info), 1) << c.file;
    EXPECT_EQ(infoText(info, "FILENAME"), path);
    EXPECT_EQ(infoText(info, "FORMAT"), c.format) << c.file;
    EXPECT_EQ(infoNumber<IDL_LONG>(info, "RATE"), c.rate) << c.file;
    EXPECT_EQ(infoNumber<IDL_LONG>(info, "CHANNELS"), c.channels) << c.file;
    // -1 means that the length is not known before the end of the file. DURATION then has to be -1
    // as well, and otherwise FRAMES divided by the rate.
    const auto queried = infoNumber<IDL_LONG64>(info, "FRAMES");
    if (queried >= 0) {
      EXPECT_EQ(queried, frames) << c.file;  // a length told before the end is the one read
    }
    EXPECT_DOUBLE_EQ(infoNumber<double>(info, "DURATION"), queried >= 0 ? static_cast<double>(queried) / c.rate : -1.0);
  }
  // None of the formats may make the routines print anything, even when the read succeeds.
  EXPECT_EQ(messages(), "");
}

TEST_F(FileRoutinesTest, AMonoFileGivesOneDimensionAndDoubleTheSameValues) {
  const std::string path = fixtures::scratchDir() + "/mono.flac";
  // Half a second at 22050 Hz is 11025 frames, the single dimension expected below.
  fixtures::writeSound(path, fixtures::Format::Flac24, fixtures::Signal{{440.0}, 0.5, 22050, 1});
  const ReadResult single = read(path);
  EXPECT_EQ(single.dims, std::vector<IDL_MEMINT>{11025});
  host::Keyword asDouble{"DOUBLE", nullptr};
  // /DOUBLE changes the type of the array and not the decode, so its values equal the widened
  // floats exactly.
  const ReadResult twice = read(path, {asDouble});
  EXPECT_EQ(twice.type, IDL_TYP_DOUBLE);
  EXPECT_EQ(twice.dims, single.dims);
  EXPECT_EQ(twice.values, single.values);
}

TEST_F(FileRoutinesTest, TagsComeBackInOutputVariablesEmptyWhenAbsent) {
  for (const auto& [file, title, artist, album] :
       {std::tuple{"tone.wav", "Sonarel Tone", "Sonarel Project", "Test Fixtures"},
        {"chord.ogg", "A Major Chord", "Sonarel Ensemble", "Demo Sounds"},
        {"tone.mp3", "Sonarel Tone", "Sonarel Project", "Test Fixtures"},
        {"untagged.wav", "", "", ""}}) {
    // Output variables start out fresh for each file, so a tag left over from the file before
    // cannot pass for this one's.
    IDL_VARIABLE* t = named();
    IDL_VARIABLE* a = named();
    IDL_VARIABLE* b = named();
    ASSERT_EQ(read(fixture(file), {{"TITLE", t}, {"ARTIST", a}, {"ALBUM", b}}).error, "") << file;
    EXPECT_EQ(host::stringOf(t), title) << file;
    EXPECT_EQ(host::stringOf(a), artist) << file;
    EXPECT_EQ(host::stringOf(b), album) << file;
    // The same tags have to come by the second way too, as fields of the structure that
    // SONAREL_QUERY fills.
    IDL_VARIABLE* info = named();
    ASSERT_EQ(query(fixture(file), info), 1);
    EXPECT_EQ(infoText(info, "TITLE"), title) << file;
    EXPECT_EQ(infoText(info, "ALBUM"), album) << file;
  }
}

// A RANGE= read is the slice of the whole read: exactly for the formats decoded sample for
// sample after a seek, within the codec's rounding where a decoder starts again before the
// target (AAC, AC-3; MP3 on i386, whose libmpg123 rounds its synthesis differently there). WMA is left out: the library's ASF seek lands about 6000 frames (136 ms)
// past its target in the fixture, a fault of the libav seek path left to the work on seeks.
TEST_F(FileRoutinesTest, RangeReadsTheSliceOfTheWhole) {
  const struct {
    const char* file;
    // The largest difference allowed for any one sample, in units of full scale; 0 demands
    // equality.
    double tolerance;
  } cases[] = {
      {"tone.wav", 0},      {"tone.aiff", 0},      {"tone16.flac", 0},      {"tone24.flac", 0}, {"tone-float.wav", 0},
      {"tone-adpcm.wav", 0}, {"tone.ogg", 0},      {"tone.mp3", 1e-6},         {"tone.opus", 0},   {"tone.spx", 0},
      {"tone-alac.m4a", 0},  {"tone.wv", 0},       {"tone-aac.m4a", 5e-3},  {"tone.ac3", 1e-4},
  };
  for (const auto& c : cases) {
    const ReadResult whole = read(fixture(c.file));
    ASSERT_EQ(whole.error, "") << c.file;
    // The second dimension is the frame count, which holds because each file in this list is
    // stereo.
    const std::int64_t n = whole.dims[1];
    // The very first frame alone, a short piece from the middle, and a long one up to the last
    // frame. For 88200 frames these are [0, 0], [44100, 48510] and [12600, 88199].
    for (const auto& [first, last] : {std::pair<std::int64_t, std::int64_t>{0, 0}, {n / 2, n / 2 + n / 20}, {n / 7, n - 1}}) {
      const ReadResult part = read(fixture(c.file), {{"RANGE", range(first, last)}});
      ASSERT_EQ(part.error, "") << c.file;
      // Both ends of RANGE are included: [0, 0] is one frame and [44100, 48510] is 4411.
      ASSERT_EQ(part.dims, (std::vector<IDL_MEMINT>{2, static_cast<IDL_MEMINT>(last - first + 1)})) << c.file;
      double worst = 0;
      // Sample i of the part lies at first * 2 + i in the whole, two samples to a frame.
      for (std::size_t i = 0; i < part.values.size(); ++i)
        worst = std::max(worst, std::fabs(part.values[i] - whole.values[static_cast<std::size_t>(first) * 2 + i]));
      EXPECT_LE(worst, c.tolerance) << c.file << " [" << first << ", " << last << "]";
    }
  }
}

TEST_F(FileRoutinesTest, AFileWhoseLengthOnlyTheEndTellsReadsWhatItDelivers) {
  const std::string path = fixtures::scratchDir() + "/nolength.mp3";
  fixtures::writeSound(path, fixtures::Format::Mp3, fixtures::Signal{{1000.0}, 1.5}, {}, fixtures::TagStyle::Native, true);
  IDL_VARIABLE* info = named();
  // The query succeeds although the length is unknown; -1 in both fields says so, where 0 would
  // read as an empty file.
  ASSERT_EQ(query(path, info), 1);
  EXPECT_EQ(infoNumber<IDL_LONG64>(info, "FRAMES"), -1);
  EXPECT_EQ(infoNumber<double>(info, "DURATION"), -1.0);
  const fixtures::Audio reference = libraryDecode(path);
  const ReadResult r = read(path);
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.values.size(), reference.samples.size());
  // 1.5 s would be 66150 frames; the 0.05 s allowed, 2205 frames, leaves room for what the MP3
  // encoder adds at the ends.
  EXPECT_NEAR(static_cast<double>(r.dims[1]) / 44100, 1.5, 0.05);
  // Ends on the last frame the full read delivered, so the range is still valid although its end
  // could not be checked beforehand.
  const ReadResult tail = read(path, {{"RANGE", range(44100, r.dims[1] - 1)}});
  EXPECT_EQ(tail.error, "");
  // Starts inside the sound and ends 11 frames after its last one. With no length to check
  // against, this comes out while decoding, so the text says "goes past the end" and gives no
  // frame count.
  const ReadResult beyond = read(path, {{"RANGE", range(44100, r.dims[1] + 10)}});
  EXPECT_EQ(beyond.error, "SONAREL_READ: RANGE [44100, " + std::to_string(r.dims[1] + 10) + "] goes past the end of " +
                              path + ".");
  // Here even the first frame lies after the end, so there is no partial data at all; the text is
  // the same.
  const ReadResult past = read(path, {{"RANGE", range(r.dims[1] + 5, r.dims[1] + 9)}});
  EXPECT_EQ(past.error, "SONAREL_READ: RANGE [" + std::to_string(r.dims[1] + 5) + ", " + std::to_string(r.dims[1] + 9) +
                            "] goes past the end of " + path + ".");
}

TEST_F(FileRoutinesTest, ReadRefusesWhatHoldsNoSoundNamingTheFileAndTheReason) {
  const std::string dir = fixtures::scratchDir() + "/refusals";
  std::filesystem::create_directories(dir);
  // Nothing writes to this pipe, so a plain open for reading would wait for a writer. The refusal
  // has to come from the kind of file, before such an open.
  fixtures::UnwrittenFifo fifo(dir + "/fifo.wav");
  const std::pair<std::string, std::string> cases[] = {
      {dir + "/missing.wav", "No such file or directory"},
      {dir, "Is a directory"},
      {fifo.path(), "Not a regular file"},
      {fixture("empty.wav"), "Empty file"},
      {fixture("notaudio.txt"), "Holds no sound the library reads"},
      {fixture("truncated.flac"), "Holds no sound the library reads"},
  };
  // Both routines get each path: READ fails with the reason, while QUERY answers 0 and leaves info
  // undefined instead of half filled.
  for (const auto& [path, reason] : cases) {
    EXPECT_EQ(read(path).error, "SONAREL_READ: Unable to read sound file " + path + ": " + reason + ".");
    IDL_VARIABLE* info = named();
    EXPECT_EQ(query(path, info), 0) << path;  // a question, not an error
    EXPECT_EQ(info->type, IDL_TYP_UNDEF) << path;
  }
  // The session goes on.
  EXPECT_EQ(read(fixture("short.wav")).error, "");
}

TEST_F(FileRoutinesTest, AnUnreadableFileIsRefusedWithPermissionDenied) {
  const std::string path = fixtures::scratchDir() + "/locked.wav";
  std::filesystem::copy_file(fixture("short.wav"), path);
  // The folder must be open to other users, or the refusal would come from the folder and not from
  // the file's own mode.
  ASSERT_EQ(chmod(fixtures::scratchDir().c_str(), 0755), 0);
  ASSERT_EQ(chmod(path.c_str(), 0), 0);
  // Root may read a file of mode 0, so the call runs without privileges. The comparison happens
  // inside the callable, which hands back just true or false.
  EXPECT_TRUE(fixtures::asUnprivileged(
      [&] { return read(path).error == "SONAREL_READ: Unable to read sound file " + path + ": Permission denied."; }));
}

TEST_F(FileRoutinesTest, RangeOutsideTheFileOrMalformedIsRefused) {
  const std::string path = fixture("tone.wav");
  // tone.wav has 88200 frames, so 88199 is the last valid number and [0, 88200] is one too far.
  const std::string outside = " lies outside the 88200 frames of " + path + ".";
  // The form is judged apart from the file: reversed, negative and fractional bounds, a wrong
  // element count and a string each get a text that does not mention the file's length.
  const std::pair<IDL_VARIABLE*, std::string> cases[] = {
      {range(0, 88200), "RANGE [0, 88200]" + outside},
      {range(90000, 90001), "RANGE [90000, 90001]" + outside},
      {range(5, 2), "RANGE must be [first, last] with whole numbers 0 <= first <= last, not [5, 2]."},
      {range(-1, 2), "RANGE must be [first, last] with whole numbers 0 <= first <= last, not [-1, 2]."},
      {array(IDL_TYP_LONG, {1, 2, 3}), "RANGE must be [first, last], not 3 elements."},
      {array(IDL_TYP_DOUBLE, {0.5, 2}), "RANGE must be [first, last] with whole numbers 0 <= first <= last, not [0.5, 2]."},
      {text("0, 1"), "RANGE must be [first, last], two frame numbers."},
  };
  for (const auto& [given, error] : cases) EXPECT_EQ(read(path, {{"RANGE", given}}).error, "SONAREL_READ: " + error);
  // The last frame alone is accepted, and a single stereo frame keeps its second dimension: {2,
  // 1}, not {2}.
  EXPECT_EQ(read(path, {{"RANGE", range(88199, 88199)}}).dims, (std::vector<IDL_MEMINT>{2, 1}));
}

TEST_F(FileRoutinesTest, AFileNameMustBeAScalarString) {
  // An empty name has to be refused too; its text is left open here.
  EXPECT_NE(read("").error, "");
  IDL_VARIABLE* args[] = {number(3)};
  EXPECT_THROW(host::call("SONAREL_READ", true, args), host::CallFailed);
  EXPECT_THROW(host::call("SONAREL_QUERY", true, args), host::CallFailed);
  // Fails on both counts, being an array and not a string.
  IDL_VARIABLE* names[] = {array(IDL_TYP_LONG, {1, 2})};
  EXPECT_THROW(host::call("SONAREL_READ", true, names), host::CallFailed);
}

// --- Writing --------------------------------------------------------------------------------

class FileWriteTest : public FileRoutinesTest {
 public:
  std::string out(const std::string& name) { return fixtures::scratchDir() + "/" + name; }
  // 2 x frames: 1 kHz on the left, 1.5 kHz on the right, on the grid of bits (0: any float).
  IDL_VARIABLE* stereo(int frames, int rate, int bits, IdlTypeCode type = IDL_TYP_FLOAT) {
    std::vector<double> v(static_cast<std::size_t>(frames) * 2);
    // The steps per unit at this depth: 16 bits give 2^15 = 32768 and 24 bits give 2^23. With bits
    // 0 the rounding below is skipped.
    const double step = bits ? std::ldexp(1.0, bits - 1) : 0;
    for (int i = 0; i < frames; ++i)
      for (int c = 0; c < 2; ++c) {
        double x = 0.6 * std::sin(2 * M_PI * (1000.0 + 500 * c) * i / rate);
        // Moves the sample to a value the file can hold exactly: at 16 bits 0.3 becomes 9830 /
        // 32768. Without this an integer file could not give back equal samples.
        if (step) x = std::nearbyint(x * step) / step;
        // The cast keeps grid values intact, since a float's 24-bit significand holds every step
        // of a 24-bit sample. Channel c sits beside its neighbour, which gives interleaved data.
        v[static_cast<std::size_t>(i) * 2 + c] = static_cast<float>(x);
      }
    return array(type, v, {2, frames});
  }
  // Reads the data as float, so it fits the arrays that stereo makes with its default type and not
  // DOUBLE or INT ones.
  static std::vector<double> valuesOf(IDL_VARIABLE* v) {
    std::vector<double> out;
    for (IDL_MEMINT i = 0; i < v->value.arr->n_elts; ++i) out.push_back(reinterpret_cast<const float*>(v->value.arr->data)[i]);
    return out;
  }
};

TEST_F(FileWriteTest, FloatWavAnd24BitFlacComeBackSampleExact) {
  // Not on any integer grid; a float file must still return it bit for bit.
  IDL_VARIABLE* anyFloat = stereo(22050, 44100, 0);
  ASSERT_EQ(write(out("exact.wav"), anyFloat, 44100, {{"FLOAT", nullptr}}), "");
  const ReadResult wav = read(out("exact.wav"));
  EXPECT_EQ(wav.values, valuesOf(anyFloat));

  IDL_VARIABLE* on24 = stereo(22050, 44100, 24);
  ASSERT_EQ(write(out("exact24.flac"), on24, 44100, {{"BITS", number(24)}}), "");
  EXPECT_EQ(read(out("exact24.flac")).values, valuesOf(on24));
  // Any float at 24 bits: within one step.
  ASSERT_EQ(write(out("any24.flac"), anyFloat, 44100, {{"BITS", number(24)}}), "");
  const ReadResult flac = read(out("any24.flac"));
  const std::vector<double> written = valuesOf(anyFloat);
  ASSERT_EQ(flac.values.size(), written.size());
  // These samples lie between the 24-bit steps, so they are compared by their largest error; one
  // step is 2^-23, about 1.2e-7.
  double worst = 0;
  for (std::size_t i = 0; i < flac.values.size(); ++i) worst = std::max(worst, std::fabs(flac.values[i] - written[i]));
  EXPECT_LE(worst, std::ldexp(1.0, -23));
  IDL_VARIABLE* info = named();
  ASSERT_EQ(query(out("any24.flac"), info), 1);
  EXPECT_EQ(infoText(info, "FORMAT"), "FLAC");
  EXPECT_EQ(infoNumber<IDL_LONG64>(info, "FRAMES"), 22050);
}

TEST_F(FileWriteTest, OggVorbisComesBackWithTheSameLengthAndASinadAbove40dB) {
  IDL_VARIABLE* tones = stereo(44100, 44100, 0);
  ASSERT_EQ(write(out("tones.ogg"), tones, 44100), "");
  const ReadResult r = read(out("tones.ogg"));
  // The codec is lossy in its values but not in its length: no padding may show at the start or
  // the end.
  ASSERT_EQ(r.dims, (std::vector<IDL_MEMINT>{2, 44100}));
  fixtures::Audio audio{44100, 2, std::vector<float>(r.values.begin(), r.values.end())};
  // Sample equality means nothing after a lossy codec, so each channel is judged by its noise and
  // its frequency. 1000 Hz on the left and 1500 on the right would also show swapped channels.
  for (int c = 0; c < 2; ++c) {
    EXPECT_GT(fixtures::sinad(audio, c, 2048, 42000), 40.0) << c;
    EXPECT_NEAR(fixtures::dominantFrequency(audio, c, 2048, 42000), 1000.0 + 500 * c, 5.0) << c;
  }
}

TEST_F(FileWriteTest, DataIsTakenAsSonarelSoundTakesIt) {
  // INT by its full range, exactly at 16 bits; planar [n, 2] stereo; /SCALE to full scale.
  IDL_VARIABLE* ints = array(IDL_TYP_INT, {-32768, 16384, 0, 32767, -1, 1}, {2, 3});
  ASSERT_EQ(write(out("ints.wav"), ints, 8000), "");
  EXPECT_EQ(read(out("ints.wav")).values, (std::vector<double>{-1.0, 0.5, 0.0, 32767.0 / 32768, -1.0 / 32768, 1.0 / 32768}));
  // Dimensions {3, 2} are three left samples followed by three right ones; the file holds them as
  // pairs, so 0.25 is followed by -0.25.
  IDL_VARIABLE* planar = array(IDL_TYP_FLOAT, {0.25, 0.5, 0.75, -0.25, -0.5, -0.75}, {3, 2});
  ASSERT_EQ(write(out("planar.wav"), planar, 8000, {{"FLOAT", nullptr}}), "");
  EXPECT_EQ(read(out("planar.wav")).values, (std::vector<double>{0.25, -0.25, 0.5, -0.5, 0.75, -0.75}));
  // /SCALE takes the range 0.001..0.003 to -1..1, so the middle value 0.002 lands on 0. That it
  // comes out exact is part of what is checked.
  IDL_VARIABLE* quiet = array(IDL_TYP_DOUBLE, {0.001, 0.003, 0.002});
  ASSERT_EQ(write(out("scaled.wav"), quiet, 8000, {{"FLOAT", nullptr}, {"SCALE", nullptr}}), "");
  EXPECT_EQ(read(out("scaled.wav")).values, (std::vector<double>{-1.0, 1.0, 0.0}));
  IDL_VARIABLE* bytes = array(IDL_TYP_BYTE, {0, 128, 255});
  ASSERT_EQ(write(out("bytes.flac"), bytes, 8000), "");
  EXPECT_EQ(read(out("bytes.flac")).values, (std::vector<double>{-1.0, 0.0, 127.0 / 128}));
  // Values that reach exactly -1 or 1 are not clipped, so no line is printed for any of these
  // writes.
  EXPECT_EQ(messages(), "");
}

TEST_F(FileWriteTest, ClippedAndNanSamplesAreCountedInOneLineEach) {
  // 2.0, -3.0 and INFINITY make the three clipped samples, and the two NAN are counted apart. 1.0
  // lies on the limit and counts as neither.
  IDL_VARIABLE* wild = array(IDL_TYP_DOUBLE, {2.0, -3.0, NAN, 0.5, INFINITY, NAN, 1.0});
  ASSERT_EQ(write(out("wild.wav"), wild, 8000, {{"FLOAT", nullptr}}), "");
  EXPECT_EQ(read(out("wild.wav")).values, (std::vector<double>{1.0, -1.0, 0.0, 0.5, 1.0, 0.0, 1.0}));
  EXPECT_EQ(messages(), "% SONAREL_WRITE: 3 samples outside -1..1 were clipped.\n"
                        "% SONAREL_WRITE: 2 NaN samples were written as 0.\n");
  // A count of one changes the wording to "1 sample ... was".
  IDL_VARIABLE* one = array(IDL_TYP_FLOAT, {0.0, 1.5, 0.0});
  ASSERT_EQ(write(out("one.wav"), one, 8000), "");
  EXPECT_NE(messages().find("% SONAREL_WRITE: 1 sample outside -1..1 was clipped.\n"), std::string::npos);
}

TEST_F(FileWriteTest, TagsAreWrittenWhereEachTypeHoldsThemAndReadBackByEveryReader) {
  IDL_VARIABLE* tones = stereo(4410, 44100, 16);
  for (const char* name : {"tagged.wav", "tagged.flac", "tagged.ogg"}) {
    ASSERT_EQ(write(out(name), tones, 44100,
                    {{"TITLE", text("Birdsong at Dawn")}, {"ARTIST", text("Field Recorder")}, {"ALBUM", text("Sonarel Files")}}),
              "")
        << name;
    IDL_VARIABLE* title = named();
    IDL_VARIABLE* album = named();
    // SONAREL_READ returns the tags of each type through the same keywords, however the file
    // stores them.
    ASSERT_EQ(read(out(name), {{"TITLE", title}, {"ALBUM", album}}).error, "");
    EXPECT_EQ(host::stringOf(title), "Birdsong at Dawn") << name;
    EXPECT_EQ(host::stringOf(album), "Sonarel Files") << name;
    // And SONAREL's OBJ_NEW sees them too.
    IDL_VARIABLE* artist = named();
    IDL_VARIABLE* args[] = {text(out(name))};
    const host::Keyword keywords[] = {{"ARTIST", artist}};
    IDL_VARIABLE* object = host::newObject("SONAREL", args, keywords);
    EXPECT_EQ(host::stringOf(artist), "Field Recorder") << name;
    // The object and the variable that refers to it are released separately, the object first
    // while its handle can still be read from the variable.
    host::destroyObject(object->value.hvid);
    host::freeVariable(object);
  }
}

TEST_F(FileWriteTest, AnExistingFileIsReplacedWholeAndAFailedWriteLeavesItAsItWas) {
  const std::string path = out("replace.wav");
  ASSERT_EQ(write(path, stereo(4410, 44100, 16), 44100), "");
  // Twice as long as the first, so an append or a partial overwrite would show in the frame count.
  ASSERT_EQ(write(path, stereo(8820, 44100, 16), 44100), "");
  EXPECT_EQ(read(path).dims, (std::vector<IDL_MEMINT>{2, 8820}));
  // The size stands in for the content: the refused writes would leave a file of another length.
  const auto before = std::filesystem::file_size(path);
  // Refused before anything is written, and refused by the encoder: the old file stays.
  EXPECT_NE(write(path, stereo(10, 44100, 16), 44100, {{"BITS", number(8)}}), "");
  const std::string ogg = out("replace.ogg");
  ASSERT_EQ(write(ogg, stereo(4410, 44100, 0), 44100), "");
  const auto oggBefore = std::filesystem::file_size(ogg);
  // 384000 Hz is the highest rate the argument check lets through, so this write gets as far as
  // the Vorbis encoder before it fails.
  const std::string refused = write(ogg, stereo(4410, 384000, 0), 384000);
  // rfind with position 0 tests for a prefix; the reason after the file name is the encoder's and
  // is not fixed here.
  EXPECT_EQ(refused.rfind("SONAREL_WRITE: Unable to write sound file " + ogg + ": ", 0), 0u) << refused;
  EXPECT_EQ(std::filesystem::file_size(path), before);
  EXPECT_EQ(std::filesystem::file_size(ogg), oggBefore);
  // Neither the writes that succeeded nor those that failed may leave a partial file beside the
  // target.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(fixtures::scratchDir())) names.push_back(e.path().filename());
  for (const std::string& n : names) EXPECT_EQ(n.find(".part"), std::string::npos) << n;
}

TEST_F(FileWriteTest, RefusalsNameWhatIsWrong) {
  IDL_VARIABLE* tones = stereo(100, 8000, 16);
  const std::string dir = fixtures::scratchDir() + "/write-refusals";
  // A folder whose name ends in .wav passes the check of the file type, so the refusal has to come
  // from what the path is.
  std::filesystem::create_directories(dir + "/folder.wav");
  fixtures::UnwrittenFifo fifo(dir + "/fifo.wav");
  const std::string unable = "Unable to write sound file ";
  // Each case breaks one rule and keeps the rest valid, so the text expected does not depend on
  // which check runs first.
  const struct {
    std::string file;
    IDL_VARIABLE* data;
    double rate;
    std::vector<host::Keyword> keywords;
    std::string error;
  } cases[] = {
      {dir + "/x.mp3", tones, 8000, {}, "Unknown sound file type: " + dir + "/x.mp3 (SONAREL_WRITE writes .wav, .flac and .ogg files)."},
      {dir + "/x", tones, 8000, {}, "Unknown sound file type: " + dir + "/x (SONAREL_WRITE writes .wav, .flac and .ogg files)."},
      {dir + "/x.wav", tones, 100, {}, "RATE must be 1000 to 384000 Hz, not 100."},
      {dir + "/x.wav", tones, 500000, {}, "RATE must be 1000 to 384000 Hz, not 500000."},
      {dir + "/x.wav", array(IDL_TYP_FLOAT, std::vector<double>(8, 0.1), {2, 2, 2}), 8000, {},
       "DATA must have 1 dimension (mono) or 2 (stereo), not 3."},
      {dir + "/x.wav", text("samples"), 8000, {}, "String expression not allowed in this context: DATA."},
      {dir + "/x.wav", tones, 8000, {{"BITS", number(8)}}, "BITS must be 16 or 24, not 8."},
      {dir + "/x.wav", tones, 8000, {{"BITS", number(16)}, {"FLOAT", nullptr}}, "Conflicting keywords: FLOAT and BITS."},
      {dir + "/x.flac", tones, 8000, {{"FLOAT", nullptr}}, "FLOAT writes WAV files only, not FLAC."},
      {dir + "/x.ogg", tones, 8000, {{"BITS", number(24)}}, "BITS is for WAV and FLAC files, not Ogg Vorbis."},
      {dir + "/x.wav", tones, 8000, {{"QUALITY", number(0.5)}}, "QUALITY is for Ogg Vorbis files only, not WAV."},
      {dir + "/x.ogg", tones, 8000, {{"QUALITY", number(2)}}, "QUALITY must be 0 to 1, not 2."},
      {dir + "/folder.wav", tones, 8000, {}, unable + dir + "/folder.wav: Is a directory."},
      {fifo.path(), tones, 8000, {}, unable + fifo.path() + ": Not a regular file."},
      {dir + "/none/x.wav", tones, 8000, {}, unable + dir + "/none/x.wav: No such file or directory."},
  };
  for (const auto& c : cases) EXPECT_EQ(write(c.file, c.data, c.rate, c.keywords), "SONAREL_WRITE: " + c.error) << c.file;
  // Most of the refused calls named this path, so it shows that they were turned down before any
  // file was made.
  EXPECT_FALSE(std::filesystem::exists(dir + "/x.wav"));
  EXPECT_EQ(write(dir + "/x.wav", tones, 8000), "");  // the session goes on
}

TEST_F(FileWriteTest, AnUnwritableFolderIsRefusedWithPermissionDenied) {
  const std::string dir = fixtures::scratchDir() + "/readonly";
  std::filesystem::create_directories(dir);
  ASSERT_EQ(chmod(fixtures::scratchDir().c_str(), 0755), 0);
  // Mode 0555 lets others enter and list the folder but not create a file in it.
  ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
  IDL_VARIABLE* tones = stereo(100, 8000, 16);
  // Root would be allowed to write here whatever the mode, so the call runs without privileges and
  // reports its comparison as true or false.
  EXPECT_TRUE(fixtures::asUnprivileged([&] {
    return write(dir + "/x.wav", tones, 8000) == "SONAREL_WRITE: Unable to write sound file " + dir + "/x.wav: Permission denied.";
  }));
}

}  // namespace
