// The null and wav devices open no system sound backend: no connection to a PulseAudio or JACK
// server (seen with strace) and nothing on stderr, also where no folder can be made under HOME
// (libpulse prints when it cannot make its own). A system output asked for later in such a
// process does not open: OpenAL Soft chooses its backends once per process.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "audio_test_support.h"
#include "fixtures.h"

namespace {

std::string slurp(const std::string& path) {
  std::stringstream s;
  s << std::ifstream(path).rdbuf();
  return s.str();
}

struct QuietCase {
  const char* setting;  // AUDIERE_DEVICE; "wav:" gets a scratch path
  const char* device;   // what the probe opens by name, "" for the default
  const char* opened;   // what the probe prints
};

void PrintTo(const QuietCase& c, std::ostream* os) { *os << "AUDIERE_DEVICE=" << c.setting << " open \"" << c.device << '"'; }

class QuietOutputs : public testing::TestWithParam<QuietCase> {};

TEST_P(QuietOutputs, ConnectToNoSoundServerAndPrintNothing) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed (scripts/install-deps)";
  const QuietCase& c = GetParam();
  const std::string dir = fixtures::scratchDir();
  std::ofstream(dir + "/file") << "a regular file: no folder can be made below it";
  std::string setting = c.setting;
  if (setting == "wav:") setting += dir + "/session.wav";
  // LeakSanitizer cannot run under ptrace: the sanitizer build's probe leaves it off.
  const std::string command = "env -u AUDIERE_PARAMETERS -u ALSOFT_DRIVERS ASAN_OPTIONS=detect_leaks=0 HOME='" + dir + "/file/home' AUDIERE_DEVICE='" +
                              setting + "' timeout 60 strace -f -qq -e trace=connect -o '" + dir + "/trace' '" AUDIERE_PROBE
                              "' play '" + c.device + "' '" + audiotest::fixture("tone.wav") + "' >'" + dir + "/out' 2>'" +
                              dir + "/err'";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << slurp(dir + "/err");
  EXPECT_EQ(slurp(dir + "/out"), std::string(c.opened) + " none\n");
  EXPECT_EQ(slurp(dir + "/err"), "");
  const std::string trace = slurp(dir + "/trace");
  for (const char* server : {"pulse", "jack", "pipewire", "esound"})
    EXPECT_EQ(trace.find(server), std::string::npos) << "a connection to " << server << ":\n" << trace;
}

INSTANTIATE_TEST_SUITE_P(Devices, QuietOutputs,
                         testing::Values(QuietCase{"null", "", "null"}, QuietCase{"wav:", "", "wav"},
                                         QuietCase{"openal", "null", "null"}));

}  // namespace
