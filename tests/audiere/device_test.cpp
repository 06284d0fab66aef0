// Devices: names, parameters, the AUDIERE_DEVICE setting, the fallback to "null" and the
// real-time "wav" device whose file is valid at any moment.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "audio_test_support.h"
#include "fixtures.h"

namespace {

using audiere::AudioDevicePtr;
using audiere::OutputStreamPtr;
using audiere::StopEvent;
using audiotest::fixture;
using audiotest::kRate;

// Sets AUDIERE_DEVICE for one test.
class DeviceSetting {
 public:
  // A null value unsets the variable for the object's lifetime. The object must exist before the
  // device is opened, since the setting is read from the environment of this very process.
  explicit DeviceSetting(const char* value) {
    if (const char* old = std::getenv("AUDIERE_DEVICE")) old_ = old;
    if (value)
      setenv("AUDIERE_DEVICE", value, 1);
    else
      unsetenv("AUDIERE_DEVICE");
  }
  ~DeviceSetting() {
    if (old_.empty())
      unsetenv("AUDIERE_DEVICE");
    else
      setenv("AUDIERE_DEVICE", old_.c_str(), 1);
  }

 private:
  // Empty stands for "was not set": a variable that was set to an empty string is unset
  // afterwards.
  std::string old_;
};

// An "@" in parameters stands for a file in the scratch directory, whose path the table cannot
// spell out.
struct NameCase {
  const char* name;
  const char* parameters;
  const char* expected;  // null: no device
};

// GoogleTest calls this to show a case. Null pointers are replaced first, because streaming a null
// char pointer is undefined.
void PrintTo(const NameCase& c, std::ostream* os) { *os << (c.name ? c.name : "(null)") << " " << (c.parameters ? c.parameters : ""); }

class DeviceNames : public testing::TestWithParam<NameCase> {};

TEST_P(DeviceNames, OpenByName) {
  const NameCase& c = GetParam();
  // Clears any AUDIERE_DEVICE of the surrounding environment, so that the result depends on the
  // table's row alone.
  DeviceSetting setting(nullptr);
  std::string parameters = c.parameters ? c.parameters : "";
  const std::string file = fixtures::scratchDir() + "/names.wav";
  // Replaces the one character "@" with the path, so "file=@" names names.wav in the scratch
  // directory; rows without it pass unchanged.
  if (const auto at = parameters.find("@"); at != std::string::npos) parameters.replace(at, 1, file);
  AudioDevicePtr device = audiere::OpenDevice(c.name, parameters.c_str());
  if (!c.expected) {
    EXPECT_FALSE(device);
    return;
  }
  ASSERT_TRUE(device);
  EXPECT_STREQ(device->getName(), c.expected);
  device->update();
}

// The rows expecting null cover an unknown name, a "wav" without a file or with a directory that
// does not exist, and a rate out of range. "NULL" shows that case does not matter in the name,
// while getName still gives lower case.
INSTANTIATE_TEST_SUITE_P(Table, DeviceNames,
                         testing::Values(NameCase{"null", nullptr, "null"}, NameCase{"NULL", "clock=manual", "null"},
                                         NameCase{"wav", "file=@", "wav"}, NameCase{"wav", nullptr, nullptr},
                                         NameCase{"wav", "file=/no/such/dir/out.wav", nullptr},
                                         NameCase{"bogus", nullptr, nullptr}, NameCase{"null", "rate=1", nullptr},
                                         NameCase{"null", "rate=48000", "null"}));

TEST(Device, RateParameterSetsTheMixRate) {
  AudioDevicePtr device = audiotest::manualDevice("rate=48000");
  ASSERT_TRUE(device);
  EXPECT_EQ(audiere::GetDeviceRate(device.get()), 48000);
  OutputStreamPtr stream = audiotest::openStream(device, fixture("tone.wav"));
  stream->play();
  // Half a second at 48000 Hz. The measurement leaves out the first 4800 frames, 0.1 s, and the
  // 1000 Hz tone must keep its pitch at the changed mix rate.
  fixtures::Audio out = audiotest::renderFrames(device, 24000);
  EXPECT_NEAR(fixtures::dominantFrequency(out, 0, 4800, 24000), 1000.0, 5.0);
}

TEST(Device, SettingNamesTheDefaultDevice) {
  {
    // Each block has its own setting, undone at the closing brace, so the settings do not mix. The
    // devices are declared after it and so are released first.
    DeviceSetting setting("null");
    AudioDevicePtr device = audiere::OpenDevice();
    ASSERT_TRUE(device);
    EXPECT_STREQ(device->getName(), "null");
    // Asking for "autodetect" follows the setting just as giving no name does; the next block
    // shows the same for an empty name.
    AudioDevicePtr named = audiere::OpenDevice("autodetect");
    ASSERT_TRUE(named);
    EXPECT_STREQ(named->getName(), "null");
  }
  {
    const std::string file = fixtures::scratchDir() + "/setting.wav";
    const std::string value = "wav:" + file;
    DeviceSetting setting(value.c_str());
    AudioDevicePtr device = audiere::OpenDevice("");
    ASSERT_TRUE(device);
    EXPECT_STREQ(device->getName(), "wav");
    // Nothing has been played yet: opening the device is enough to create the file.
    EXPECT_TRUE(std::filesystem::exists(file));
  }
  {
    DeviceSetting setting("fail");  // always fails to open, for tests
    EXPECT_FALSE(AudioDevicePtr(audiere::OpenDevice()));
  }
  {
    DeviceSetting setting("null");
    // Had the setting been followed, "null" would have opened; getting no device shows that the
    // name "wav" was used.
    AudioDevicePtr explicitName = audiere::OpenDevice("wav");  // a name wins over the setting
    EXPECT_FALSE(explicitName) << "wav without a file";
  }
}

// Runs the probe program with AUDIERE_DEVICE set to setting (unset when null) and
// AUDIERE_PARAMETERS to parameters; returns its exit status, with stdout and stderr.
int runProbe(const std::vector<std::string>& args, std::string& out, std::string& err, const char* setting,
             const char* parameters = nullptr) {
  // A separate process gives each case a fresh environment and a fresh count of messages that are
  // said once. The output files have fixed names, so probes sharing a scratch directory must run
  // one after another.
  const std::string dir = fixtures::scratchDir();
  const std::string outFile = dir + "/probe.out";
  const std::string errFile = dir + "/probe.err";
  // Both variables are removed first, so a null argument really means unset, whatever the test
  // itself was started with.
  std::string command = "env -u AUDIERE_DEVICE -u AUDIERE_PARAMETERS ";
  // The single quotes keep spaces, as in "openal:no such output", and semicolons from the shell. A
  // value must not contain a single quote itself.
  if (setting) command += std::string("AUDIERE_DEVICE='") + setting + "' ";
  if (parameters) command += std::string("AUDIERE_PARAMETERS='") + parameters + "' ";
  // A probe that hangs is ended after 60 seconds, and timeout's nonzero status then fails the
  // caller's check. AUDIERE_PROBE is a string literal joined to its neighbours at compile time.
  command += "timeout 60 '" AUDIERE_PROBE "'";
  for (const auto& a : args) command += " '" + a + "'";
  command += " >'" + outFile + "' 2>'" + errFile + "'";
  const int status = std::system(command.c_str());
  std::stringstream o;
  // Streaming an empty file sets the fail bit of the stringstream, but str() still gives the empty
  // string that the callers compare with.
  o << std::ifstream(outFile).rdbuf();
  out = o.str();
  std::stringstream e;
  e << std::ifstream(errFile).rdbuf();
  err = e.str();
  // A command that did not exit normally gives -1, which cannot be mistaken for the success value
  // 0.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Device, AutodetectFallsBackToNullAndSaysSoOnce) {
  std::string out;
  std::string err;
  ASSERT_EQ(runProbe({"autodetect"}, out, err, nullptr), 0) << err;
  // The fallback can be seen only where no output exists, so a machine on which openal opened
  // skips the rest.
  if (out.rfind("openal", 0) == 0) GTEST_SKIP() << "this machine has a sound output";
  EXPECT_EQ(out, "null 44100\nnull 44100\n");
  // The probe opens the device twice, as its two output lines show, so a single newline on stderr
  // proves that the second open stayed silent.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("sound is discarded"), std::string::npos) << err;
  EXPECT_NE(err.find("start a sound server"), std::string::npos) << "what would give sound: " << err;
  EXPECT_NE(err.find("AUDIERE_DEVICE=wav:PATH"), std::string::npos) << err;
}

TEST(Device, OpenalNameWithoutOutputGivesNoDevice) {
  std::string out;
  std::string err;
  ASSERT_EQ(runProbe({"openal"}, out, err, nullptr), 0) << err;
  if (out == "openal\n") GTEST_SKIP() << "this machine has a sound output";
  // Unlike "autodetect", a device asked for by name has no fallback: the probe prints "none" and
  // still exits with 0.
  EXPECT_EQ(out, "none\n");
  EXPECT_EQ(err, "") << "alsa-lib and OpenAL stay quiet";
}

struct SettingCase {
  const char* device;      // AUDIERE_DEVICE, null: unset
  const char* parameters;  // AUDIERE_PARAMETERS, null: unset
  const char* opened;      // what the probe prints for each of its two opens ("null 44100")
  std::vector<const char*> said;  // what the one line on stderr names; empty: nothing said
};

void PrintTo(const SettingCase& c, std::ostream* os) {
  *os << "AUDIERE_DEVICE=" << (c.device ? c.device : "(unset)") << " AUDIERE_PARAMETERS=" << (c.parameters ? c.parameters : "(unset)");
}

class DeviceSettings : public testing::TestWithParam<SettingCase> {};

// A value the library cannot honour is named once, with what it accepts, and the program
// still gets a device (the system output, else null).
TEST_P(DeviceSettings, ChooseTheDeviceOrSayWhyNotOnce) {
  const SettingCase& c = GetParam();
  std::string out;
  std::string err;
  ASSERT_EQ(runProbe({"autodetect"}, out, err, c.device, c.parameters), 0) << err;
  if (out.rfind("openal", 0) == 0) GTEST_SKIP() << "this machine has a sound output";
  // Both opens must give the same result, so the expected line is doubled: "null 48000" becomes
  // "null 48000\nnull 48000\n".
  EXPECT_EQ(out, std::string(c.opened) + "\n" + c.opened + "\n");
  // Covers the values that are honoured and "fail" too, which yields "none" without a word on
  // stderr.
  if (c.said.empty()) {
    EXPECT_EQ(err, "");
    return;
  }
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  for (const char* word : c.said) EXPECT_NE(err.find(word), std::string::npos) << "no \"" << word << "\" in " << err;
}

// A bad item costs only itself: "speed=2,rate=32000" complains of speed and still mixes at 32000,
// and "rate=22050,=" keeps 22050. With ';' the whole text is one item, so its rate is lost and
// 44100 stays. Blank items, as in "rate=22050, ,", are passed over silently, while "=" is reported
// as having no key. Spaces and case around keys and values do not matter.
INSTANTIATE_TEST_SUITE_P(
    Table, DeviceSettings,
    testing::Values(
        SettingCase{"null", nullptr, "null 44100", {}},
        SettingCase{"fail", nullptr, "none", {}},
        SettingCase{"null", "rate=48000", "null 48000", {}},
        SettingCase{"null", " RATE = 22050 ", "null 22050", {}},
        SettingCase{"bogus", nullptr, "null 44100", {"AUDIERE_DEVICE=bogus", "null, openal, openal:NAME, wav:PATH"}},
        SettingCase{"wav", nullptr, "null 44100", {"AUDIERE_DEVICE=wav", "path", "wav:PATH"}},
        SettingCase{"wav:/no/such/dir/out.wav", nullptr, "null 44100",
                    {"/no/such/dir/out.wav", "No such file or directory"}},
        SettingCase{"openal:no such output", nullptr, "null 44100", {"no such output", "openal:NAME"}},
        SettingCase{"null", "rate=12", "null 44100", {"rate=12", "rate=8000..192000"}},
        SettingCase{"null", "speed=2,rate=32000", "null 32000", {"unknown key \"speed\"", "rate=", "resampler="}},
        SettingCase{"null", "resampler=CUBIC,rate=32000", "null 32000", {}},
        SettingCase{"null", "resampler=sinc,rate=32000", "null 32000", {"\"resampler=sinc\" is not one of its values", "bsinc24"}},
        SettingCase{"null", "rate=abc", "null 44100", {"\"rate=abc\" is not a whole number", "rate=8000..192000"}},
        SettingCase{"null", "rate=96", "null 44100", {"\"rate=96\" is out of range"}},
        SettingCase{"null", "latency=soon", "null 44100", {"\"latency=soon\" is neither a whole number nor system"}},
        SettingCase{"null", "rate=22050;latency=20", "null 44100", {"\"rate=22050;latency=20\" holds ';'", "with ','"}},
        SettingCase{"null", "=22050", "null 44100", {"\"=22050\" has no key"}},
        SettingCase{"null", "rate=22050,=", "null 22050", {"\"=\" has no key"}},
        SettingCase{"null", "rate", "null 44100", {"\"rate\" has no value"}},
        SettingCase{"null", "rate=22050, ,", "null 22050", {}}));

// Reads the file the "wav" device is writing; it must parse at any moment.
fixtures::Audio readWhileWriting(const std::string& path) { return fixtures::readAudio(path); }

TEST(WavDevice, WritesTheMixInRealTimeAsAValidFile) {
  const std::string file = fixtures::scratchDir() + "/realtime.wav";
  AudioDevicePtr device = audiere::OpenDevice("wav", ("file=" + file).c_str());
  ASSERT_TRUE(device);
  audiere::RefPtr<audiotest::RecordingCallback> callback = new audiotest::RecordingCallback();
  // Registered before play, so that the end of a short sound cannot be missed.
  device->registerCallback(callback.get());
  OutputStreamPtr stream = audiotest::openStream(device, fixture("short.wav"));
  ASSERT_TRUE(stream);
  stream->play();
  // Valid while the device writes.
  for (int i = 0; i < 5; ++i) {
    // Five reads, 30 ms apart, look at the file at different stages of its growth; rate and
    // channel count must be right in each.
    const fixtures::Audio now = readWhileWriting(file);
    EXPECT_EQ(now.rate, kRate);
    EXPECT_EQ(now.channels, 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  // The end is reported while the mix runs by itself in real time, so the test polls for it and
  // does not render.
  ASSERT_TRUE(audiotest::waitFor([&] { return callback->count(StopEvent::STREAM_ENDED) == 1; }));
  // Gives the device time to write past the end of the sound; the checks below need frames after
  // the tone.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const fixtures::Audio written = fixtures::readAudio(file);
  const std::size_t frames = written.samples.size() / 2;
  // The device writes in real time, so silence may precede the sound. All later positions are
  // counted from this frame.
  const std::size_t start = fixtures::firstNonSilent(written, 1e-3f);
  ASSERT_NE(start, fixtures::npos);
  EXPECT_LT(start, static_cast<std::size_t>(kRate)) << "the sound starts within a second";
  // 0.3 * 44100 is 13230 frames. The measurements below drop 1000 at each end, which leaves 11230
  // frames clear of the tone's edges.
  const std::size_t toneFrames = static_cast<std::size_t>(0.3 * kRate);
  ASSERT_GT(frames, start + toneFrames);
  EXPECT_NEAR(fixtures::dominantFrequency(written, 0, start + 1000, start + toneFrames - 1000), 1000.0, 5.0);
  // A sine of amplitude 0.5 has an RMS of 0.5 / sqrt(2), about 0.354.
  EXPECT_NEAR(fixtures::rms(written, 1, start + 1000, start + toneFrames - 1000), 0.5 / std::sqrt(2.0), 0.01);
  // Allows 256 frames for the sound to die away; from there to the end of the file nothing may
  // exceed 1e-4, a stricter limit than the one that found the start.
  EXPECT_EQ(fixtures::firstNonSilent(written, 1e-4f, start + toneFrames + 256), fixtures::npos);
}

TEST(WavDevice, DevicesOnOnePathShareOneFile) {
  const std::string file = fixtures::scratchDir() + "/shared.wav";
  const std::string parameters = "file=" + file;
  AudioDevicePtr first = audiere::OpenDevice("wav", parameters.c_str());
  ASSERT_TRUE(first);
  OutputStreamPtr a = audiotest::openStream(first, fixture("tone.wav"));
  // Each stream is panned fully to its own side, so that the two can be told apart in the one
  // file.
  a->setPan(-1.0f);
  a->play();
  AudioDevicePtr second = audiere::OpenDevice("wav", parameters.c_str());
  ASSERT_TRUE(second);
  first = nullptr;  // the stream keeps the mix going
  OutputStreamPtr b = audiotest::openStream(second, fixture("tone.wav"));
  b->setPan(1.0f);
  b->play();
  // Both must have ended before the file is read, since the levels are measured up to 40000 frames
  // after each start.
  ASSERT_TRUE(audiotest::waitFor([&] { return !a->isPlaying() && !b->isPlaying(); }));
  const fixtures::Audio written = fixtures::readAudio(file);
  // Looks at both channels, and the left stream was started first, so this is taken as its start.
  const std::size_t left = fixtures::firstNonSilent(written, 1e-3f);
  ASSERT_NE(left, fixtures::npos);
  // Full pan puts both channels of the (identical-channel) tone on one side: twice the level.
  EXPECT_NEAR(fixtures::rms(written, 0, left + 2000, left + 40000), std::sqrt(2.0) / 2 * 2 * 0.5, 0.02);
  // The second stream started later on the right channel of the same file.
  fixtures::Audio right = written;
  // Samples are interleaved with left at the even indices. Zeroing those in a copy makes the next
  // search find the right channel's start alone.
  for (std::size_t f = 0; f < right.samples.size() / 2; ++f) right.samples[2 * f] = 0;
  const std::size_t rightStart = fixtures::firstNonSilent(right, 1e-3f);
  ASSERT_NE(rightStart, fixtures::npos);
  // Equality is allowed, as both streams may enter the mix at the same frame.
  EXPECT_GE(rightStart, left);
  // Measured in the untouched file: the level is sqrt(2) / 2 * 2 * 0.5, about 0.707, as on the
  // left.
  EXPECT_NEAR(fixtures::rms(written, 1, rightStart + 2000, rightStart + 40000), std::sqrt(2.0) / 2 * 2 * 0.5, 0.02);
}

TEST(WavDevice, ManualClockWritesExactlyWhatIsRendered) {
  const std::string file = fixtures::scratchDir() + "/manual.wav";
  AudioDevicePtr device = audiere::OpenDevice("wav", ("clock=manual,file=" + file).c_str());
  ASSERT_TRUE(device);
  OutputStreamPtr stream = audiotest::openStream(device, fixture("tone.wav"));
  stream->play();
  const fixtures::Audio rendered = audiotest::renderFrames(device, 10000);
  // Read while the device is still open, so the file must already hold everything rendered.
  const fixtures::Audio written = fixtures::readAudio(file);
  // Comparing the whole vectors checks the length as well: 10000 frames and no others, each sample
  // equal without any tolerance.
  EXPECT_EQ(written.samples, rendered.samples);
}

}  // namespace
