// Ogg Speex and the containers read through libavformat (AAC and ALAC in M4A, WavPack, WMA,
// AC-3): detected from their content, decoded to the encoder's length, seekable, with the tags
// TagLib reads, played to one stop event; damaged copies end cleanly and quietly.
#include <gtest/gtest.h>
#include <taglib/fileref.h>
#include <taglib/tpropertymap.h>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "audio_test_support.h"
#include "fixtures.h"

namespace {

using audiere::SampleSourcePtr;
using audiotest::fixture;

// One table of two-second 1000 Hz tones drives the parameterised tests, each row carrying the rate
// and the tolerances its codec needs, so a further format is a fixture file and a row. The tests
// work upwards from the source: decode it whole, seek and compare with a straight decode, compare
// the tags, then play it through a manual device. Four channels and long Speex seeks have sounds
// of their own, written to the scratch directory. The damage tests spoil copies of the same
// fixtures and take their length limits from the rows.
struct NewFormat {
  const char* file;
  int rate;
  int block;             // the codec's frame: the length may be off by less than one
  double levelTolerance;  // fraction of the tone's RMS level
  double seekTolerance;   // largest sample difference after a seek, against a straight decode
  int seekLag;            // frames a seek may land off: ASF stamps its packets in milliseconds
  // False means that the source must report no tags at all, not that its tags go unchecked.
  bool tagged;
};

// GoogleTest finds this by argument-dependent lookup and names the row by its file in messages;
// otherwise it would print the bytes of the struct.
void PrintTo(const NewFormat& c, std::ostream* os) { *os << c.file; }

// A seek tolerance of 0.0, in the ALAC and WavPack rows, demands the very samples of the straight
// decode. WavPack's block of 1 likewise leaves no room in the length. The lag of 44 for WMA is one
// millisecond at 44100 Hz, rounded down.
const NewFormat kNewFormats[] = {
    {"tone.spx", 16000, 320, 0.15, 0.3, 0, true},     {"tone-aac.m4a", 44100, 1024, 0.05, 0.02, 0, true},
    {"tone-alac.m4a", 44100, 4096, 0.01, 0.0, 0, true}, {"tone.wv", 44100, 1, 0.01, 0.0, 0, true},
    {"tone.wma", 44100, 2048, 0.05, 0.05, 44, true},  {"tone.ac3", 48000, 1536, 0.05, 0.05, 0, false},
};

// The limit stops a source that never ends. It is tested after a block is added, so the result may
// pass it by up to 4096 frames. The channel count must be the source's own, since it sizes the
// block that read() fills.
std::vector<float> decodeAll(audiere::SampleSource* source, int channels, std::size_t limitFrames) {
  std::vector<float> samples;
  std::vector<float> block(4096 * static_cast<std::size_t>(channels));
  while (int got = source->read(4096, block.data())) {
    samples.insert(samples.end(), block.begin(), block.begin() + got * channels);
    if (samples.size() > limitFrames * static_cast<std::size_t>(channels)) break;
  }
  return samples;
}

fixtures::Audio audioOf(std::vector<float> samples, int rate, int channels) {
  fixtures::Audio a;
  a.rate = rate;
  a.channels = channels;
  a.samples = std::move(samples);
  return a;
}

class NewFormats : public testing::TestWithParam<NewFormat> {};

TEST_P(NewFormats, DetectedFromContentAndDecodedToTheEncodersLength) {
  const NewFormat& c = GetParam();
  // Without an extension only the content can tell the format.
  const std::string path = audiotest::copyWithoutExtension(c.file);
  // Capturing starts before the open, so whatever the decoding libraries print while opening,
  // reading or ending makes the last check fail.
  testing::internal::CaptureStderr();
  SampleSourcePtr source = audiere::OpenSampleSource(path.c_str());
  ASSERT_TRUE(source) << path;
  int channels = 0, rate = 0;
  audiere::SampleFormat format;
  source->getFormat(channels, rate, format);
  EXPECT_EQ(channels, 2);
  EXPECT_EQ(rate, c.rate);
  EXPECT_EQ(format, audiere::SF_FLOAT);
  EXPECT_TRUE(source->isSeekable());
  // The fixtures last two seconds. For AAC that is 88200 frames, give or take 1023; for WavPack
  // the margin is 0.
  const double wanted = 2.0 * c.rate;
  EXPECT_NEAR(source->getLength(), wanted, c.block - 1) << "length before reading";
  // Four times the wanted length is enough for an overlong decode to show as a wrong count and not
  // as an endless loop.
  const std::vector<float> samples = decodeAll(source.get(), 2, static_cast<std::size_t>(4 * wanted));
  const double frames = static_cast<double>(samples.size()) / 2;
  EXPECT_NEAR(frames, wanted, c.block - 1) << "decoded frames";
  EXPECT_NEAR(source->getLength(), wanted, c.block - 1) << "length";
  float none[64];
  EXPECT_EQ(source->read(32, none), 0) << "stays at the end";

  const fixtures::Audio a = audioOf(samples, c.rate, 2);
  // Leaves out 0.2 s at either end, where the start and stop of the tone would disturb the level.
  // At 44100 Hz this is frames 8820 to 79380.
  const auto from = static_cast<std::size_t>(0.2 * c.rate), to = static_cast<std::size_t>(1.8 * c.rate);
  // The RMS of a sine with peak 0.5, about 0.354. With Speex's tolerance of 0.15, levels from
  // about 0.30 to 0.41 pass.
  const double level = 0.5 / std::sqrt(2.0);
  for (int channel = 0; channel < 2; ++channel) {
    EXPECT_NEAR(fixtures::dominantFrequency(a, channel, from, to), 1000.0, 5.0) << "channel " << channel;
    EXPECT_NEAR(fixtures::rms(a, channel, from, to), level, level * c.levelTolerance) << "channel " << channel;
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_P(NewFormats, SeeksByTimeToTheSamplesOfAStraightDecode) {
  const NewFormat& c = GetParam();
  SampleSourcePtr straight = audiere::OpenSampleSource(fixture(c.file).c_str());
  ASSERT_TRUE(straight);
  const std::vector<float> all = decodeAll(straight.get(), 2, static_cast<std::size_t>(8 * c.rate));
  SampleSourcePtr source = audiere::OpenSampleSource(fixture(c.file).c_str());
  ASSERT_TRUE(source);
  // One source makes all four seeks, so each starts from the state the last one left: forwards,
  // back, to the very start, and far forwards. At 44100 Hz the targets are 22127, 4410, 0 and
  // 66150; the first lies inside an AAC frame, not at its edge.
  for (const int at : {c.rate / 2 + 77, c.rate / 10, 0, 3 * c.rate / 2}) {
    SCOPED_TRACE("seek to " + std::to_string(at));
    source->setPosition(at);
    EXPECT_EQ(source->getPosition(), at);
    std::vector<float> got(2 * 2048);
    // The whole block must be filled, since the comparison below goes through all of it.
    ASSERT_EQ(source->read(2048, got.data()), 2048);
    // The largest difference from the straight decode, at the best lag the format allows.
    double best = 1e9;
    // Each lag is judged by its worst sample and the best lag wins, so a single shift has to fit
    // the whole block. WMA tries 89 lags, the others just 0.
    for (int lag = -c.seekLag; lag <= c.seekLag; ++lag) {
      // At target 0 a negative lag would index before the first sample.
      if (at + lag < 0) continue;
      double worst = 0.0;
      // The index i runs over interleaved samples of both channels, so frame at + lag begins at
      // twice that number in the straight decode.
      for (std::size_t i = 0; i < got.size(); ++i)
        worst = std::max(worst, std::abs(static_cast<double>(got[i]) - all[2 * static_cast<std::size_t>(at + lag) + i]));
      best = std::min(best, worst);
    }
    EXPECT_LE(best, c.seekTolerance);
  }
  // A position beyond the end must read as the end, neither wrapping nor repeating the last
  // samples.
  source->setPosition(source->getLength() + 1000);
  std::vector<float> tail(2 * 4096);
  EXPECT_EQ(source->read(4096, tail.data()), 0) << "past the end";
}

// A four-channel file gives its four channels; the device mixes them down to stereo as for
// every source.
TEST(NewFormatsChannels, FourChannelWavPackPlaysOnBothSides) {
  const std::string path = fixtures::scratchDir() + "/quad.wv";
  fixtures::writeSound(path, fixtures::Format::WavPack, fixtures::Signal{{1000.0}, 1.0, 44100, 4});
  SampleSourcePtr source = audiere::OpenSampleSource(path.c_str());
  ASSERT_TRUE(source);
  int channels = 0, rate = 0;
  audiere::SampleFormat format;
  source->getFormat(channels, rate, format);
  EXPECT_EQ(channels, 4);
  EXPECT_EQ(source->getLength(), 44100);
  audiere::AudioDevicePtr device = audiotest::manualDevice();
  audiere::OutputStreamPtr stream = audiere::OpenSound(device, source, true);
  ASSERT_TRUE(stream);
  stream->play();
  // Rendering 1.2 s takes in the whole second of sound; the window below, frames 4410 to 39690,
  // stays inside it. Channels summed and not averaged would double the level and miss the 1%
  // tolerance.
  const fixtures::Audio out = audiotest::render(device, 1.2);
  const double level = 0.5 / std::sqrt(2.0);
  for (int channel = 0; channel < 2; ++channel) {
    EXPECT_NEAR(fixtures::dominantFrequency(out, channel, 4410, 39690), 1000.0, 5.0);
    // Each side the average of its two channels: the tone's level, as from a stereo file.
    EXPECT_NEAR(fixtures::rms(out, channel, 4410, 39690), level, level * 0.01);
  }
}

// Far from the start a Speex seek walks the pages and resumes decoding seconds early: by the
// target the decoder has settled on the straight decode's samples.
TEST(SpeexSeek, FarFromTheStartResumesOnTheStraightDecode) {
  const std::string path = fixtures::scratchDir() + "/long.spx";
  fixtures::Signal signal{{440.0, 1000.0}, 14.0, 16000, 2, 0.5, 0.05};
  fixtures::writeSound(path, fixtures::Format::Speex, signal);
  SampleSourcePtr straight = audiere::OpenSampleSource(path.c_str());
  ASSERT_TRUE(straight);
  const std::vector<float> all = decodeAll(straight.get(), 2, 20 * 16000);
  // The exact length, 224000 frames, also keeps the comparisons below in range: the farthest ends
  // at 192123 + 4096.
  ASSERT_EQ(all.size(), 2u * 14 * 16000);
  SampleSourcePtr source = audiere::OpenSampleSource(path.c_str());
  ASSERT_TRUE(source);
  // Far forwards, back, then forwards again on one source, so a seek cannot lean on decoding that
  // just passed the target.
  for (const int at : {12 * 16000 + 123, 7 * 16000, 11 * 16000}) {
    SCOPED_TRACE("seek to " + std::to_string(at));
    source->setPosition(at);
    std::vector<float> got(2 * 4096);
    ASSERT_EQ(source->read(4096, got.data()), 4096);
    double worst = 0.0;
    for (std::size_t i = 0; i < got.size(); ++i)
      worst = std::max(worst, std::abs(static_cast<double>(got[i]) - all[2 * static_cast<std::size_t>(at) + i]));
    // Speex predicts from earlier frames, so a resumed decoder comes close but need not match
    // exactly. The bound is tighter than the 0.3 allowed in the table.
    EXPECT_LE(worst, 0.05);
  }
}

// A key with several values gives one entry for each. Comparing two such maps ignores the order of
// the keys but not the order of values under the same key.
std::multimap<std::string, std::string> lowerCased(const TagLib::PropertyMap& map) {
  std::multimap<std::string, std::string> tags;
  for (const auto& [key, values] : map) {
    std::string k = key.to8Bit(true);
    // The cast to unsigned char matters: tolower is undefined for the negative values that UTF-8
    // bytes have where char is signed.
    for (char& ch : k) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    for (const auto& v : values) tags.emplace(k, v.to8Bit(true));
  }
  return tags;
}

TEST_P(NewFormats, TagsAreWhatTagLibReadsWithLowerCaseKeys) {
  const NewFormat& c = GetParam();
  SampleSourcePtr source = audiere::OpenSampleSource(audiotest::copyWithoutExtension(c.file).c_str());
  ASSERT_TRUE(source);
  std::multimap<std::string, std::string> tags;
  for (int i = 0; i < source->getTagCount(); ++i) tags.emplace(source->getTagKey(i), source->getTagValue(i));
  if (!c.tagged) {
    EXPECT_TRUE(tags.empty());
    return;
  }
  // TagLib gets the fixture under its full name, since it goes by the extension first; the source
  // above had to do without one.
  TagLib::FileRef ref(fixture(c.file).c_str(), false);
  ASSERT_FALSE(ref.isNull());
  EXPECT_EQ(tags, lowerCased(ref.file()->properties()));
  // Agreement with TagLib alone would also hold if both found nothing, so these three are required
  // by value, each exactly once.
  const std::multimap<std::string, std::string> wanted{
      {"album", "Test Fixtures"}, {"artist", "Sonarel Project"}, {"title", "Sonarel Tone"}};
  for (const auto& [key, value] : wanted) {
    ASSERT_EQ(tags.count(key), 1u) << key;
    EXPECT_EQ(tags.find(key)->second, value);
  }
}

TEST_P(NewFormats, PlaysThroughTheDeviceAndEndsWithOneStopEvent) {
  const NewFormat& c = GetParam();
  audiere::AudioDevicePtr device = audiotest::manualDevice();
  audiere::RefPtr<audiotest::RecordingCallback> callback = new audiotest::RecordingCallback();
  device->registerCallback(callback.get());
  audiere::OutputStreamPtr stream = audiotest::openStream(device, fixture(c.file));
  ASSERT_TRUE(stream);
  stream->play();
  // Half a second more than the sound, so that its end and the stop event fall within the render.
  const fixtures::Audio out = audiotest::render(device, 2.5);
  ASSERT_TRUE(audiere::WaitForEvents(device.get(), 20000));
  const auto got = callback->received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].reason, audiere::StopEvent::STREAM_ENDED);
  EXPECT_FALSE(stream->isPlaying());
  // Counted at the mix's rate, not the file's: the output has already been converted.
  const auto from = static_cast<std::size_t>(0.3 * audiotest::kRate), to = static_cast<std::size_t>(1.7 * audiotest::kRate);
  for (int channel = 0; channel < 2; ++channel) {
    EXPECT_NEAR(fixtures::dominantFrequency(out, channel, from, to), 1000.0, 5.0);
    EXPECT_GT(fixtures::rms(out, channel, from, to), 0.2);
  }
  // Allows 2048 frames past the two seconds for the codec's padding and the end of a block before
  // silence is required.
  const std::size_t end = static_cast<std::size_t>(2.0 * audiotest::kRate) + 2048;
  EXPECT_EQ(fixtures::firstNonSilent(out, 1e-3f, end), fixtures::npos) << "silence after the end";
}

INSTANTIATE_TEST_SUITE_P(Formats, NewFormats, testing::ValuesIn(kNewFormats),
                         [](const testing::TestParamInfo<NewFormat>& info) {
                           std::string name = info.param.file;
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names: "tone-aac.m4a" becomes "tone_aac_m4a".
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

// Damaged copies: cut short, with flipped bytes, with garbage after the header.
enum class Damage { CutInHalf, CutAfterHeader, FlippedBytes, GarbageAfterHeader };

// Works on a scratch copy, so the fixture stays whole. The damage's number is in the name, as in
// "damaged-2-tone.wv" for flipped bytes, so the kinds do not overwrite one another.
std::string damaged(const std::string& name, Damage damage) {
  const std::string path = fixtures::scratchDir() + "/damaged-" + std::to_string(static_cast<int>(damage)) + "-" + name;
  std::filesystem::copy_file(fixture(name), path, std::filesystem::copy_options::overwrite_existing);
  const auto size = std::filesystem::file_size(path);
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  // A fixed seed gives the same garbage in every run, so a failure can be repeated.
  std::mt19937 random(7);
  switch (damage) {
    case Damage::CutInHalf: std::filesystem::resize_file(path, size / 2); break;
    // The minimum keeps a file under 300 bytes from being lengthened, as resize_file would do with
    // zeros.
    case Damage::CutAfterHeader: std::filesystem::resize_file(path, std::min<std::uintmax_t>(size, 300)); break;
    case Damage::FlippedBytes:
      for (std::uintmax_t at = 400; at < size; at += 97) {
        f.seekg(static_cast<std::streamoff>(at));
        const int byte = f.get();
        // A file stream has one position for reading and writing. get() moved it on by one, and
        // going from reading to writing needs a seek in any case.
        f.seekp(static_cast<std::streamoff>(at));
        // XOR with a non-zero value changes every byte it touches, so none of the hits is without
        // effect.
        f.put(static_cast<char>(byte ^ 0x5a));
      }
      break;
    case Damage::GarbageAfterHeader:
      f.seekp(200);
      for (std::uintmax_t at = 200; at < size; ++at) f.put(static_cast<char>(random() & 0xff));
      break;
  }
  // The stream is flushed and closed as the function returns, so the caller opens a finished file.
  return path;
}

TEST(NewFormatsDamaged, EndCleanlyQuietlyAndWithoutNoise) {
  for (const NewFormat& c : kNewFormats)
    for (Damage damage : {Damage::CutInHalf, Damage::CutAfterHeader, Damage::FlippedBytes, Damage::GarbageAfterHeader}) {
      const std::string path = damaged(c.file, damage);
      SCOPED_TRACE(path);
      testing::internal::CaptureStderr();
      SampleSourcePtr source = audiere::OpenSampleSource(path.c_str());
      // Refusing a damaged file is a valid outcome; the limits below apply to what does open.
      if (source) {
        int channels = 0, rate = 0;
        audiere::SampleFormat format;
        source->getFormat(channels, rate, format);
        // Zero channels would give an empty block and a division by zero below.
        if (channels > 0) {
          // Never longer than the sound was, never beyond full scale, never a NaN.
          const std::vector<float> samples = decodeAll(source.get(), channels, static_cast<std::size_t>(4 * c.rate));
          // Two seconds and two codec frames, for WMA 92296 frames. The decode limit of four
          // seconds lies above this, so an overlong result is seen.
          EXPECT_LE(samples.size() / static_cast<std::size_t>(channels), static_cast<std::size_t>(2 * c.rate + 2 * c.block));
          for (float s : samples) {
            ASSERT_TRUE(std::isfinite(s));
            ASSERT_LE(std::abs(s), 2.0f);
          }
          // The result of this seek and read is discarded: they may fail, but must not crash or
          // print anything.
          source->setPosition(c.rate / 2);
          std::vector<float> block(4096 * static_cast<std::size_t>(channels));
          (void)source->read(4096, block.data());
        }
      }
      EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
}

// A container cut in half still states the whole length: it is not believed, the length is
// where decoding ended, and a seek into what decoded lands on the tone.
TEST(NewFormatsDamaged, CutInHalfStatesNoLengthItDoesNotHold) {
  for (const char* file : {"tone.wv", "tone.wma"}) {
    const std::string path = damaged(file, Damage::CutInHalf);
    SCOPED_TRACE(path);
    SampleSourcePtr source = audiere::OpenSampleSource(path.c_str());
    ASSERT_TRUE(source);
    int channels = 0, rate = 0;
    audiere::SampleFormat format;
    source->getFormat(channels, rate, format);
    ASSERT_EQ(channels, 2);
    // -1 stands for a length that is not known, until decoding has reached the end.
    EXPECT_EQ(source->getLength(), -1) << "length before reading";
    const std::vector<float> samples = decodeAll(source.get(), 2, static_cast<std::size_t>(4 * rate));
    const auto frames = static_cast<int>(samples.size() / 2);
    // Half the bytes hold about half the two seconds. At 44100 Hz, 35280 to 52920 frames pass, as
    // the data need not be spread evenly over the file.
    EXPECT_NEAR(frames, rate, 0.2 * rate) << "decoded frames";
    EXPECT_EQ(source->getLength(), frames) << "length at the end";
    // The middle of what decoded, about 0.5 s in, is well clear of the cut. 2048 frames hold some
    // 46 periods of the tone, enough for a steady level.
    source->setPosition(frames / 2);
    std::vector<float> got(2 * 2048);
    ASSERT_EQ(source->read(2048, got.data()), 2048);
    const fixtures::Audio a = audioOf(got, rate, 2);
    EXPECT_NEAR(fixtures::rms(a, 0, 0, 2048), 0.5 / std::sqrt(2.0), 0.05) << "the tone after the seek";
  }
}

}  // namespace
