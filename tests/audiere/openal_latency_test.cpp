// The latency setting of the system output, seen from OpenAL Soft itself: a probe process
// opens the "openal" device on a private PulseAudio server under each setting and reports the
// period OpenAL Soft chose and what is left of ALSOFT_CONF. Skipped where no server can start.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "fixtures.h"
#include "outputs/openal_latency.h"
#include "pulse_server.h"

namespace {

using pulsetest::PulseServer;

struct PeriodCase {
  const char* setting;
  int frames;  // 0: none (OpenAL Soft's own settings)
  int periods;
};

TEST(OpenAlLatency, SettingGivesThePeriod) {
  for (const PeriodCase& c : {PeriodCase{"", 176, 3}, PeriodCase{"12", 176, 3}, PeriodCase{"30", 441, 3},
                              PeriodCase{"5", 74, 3}, PeriodCase{"500", 7350, 3}, PeriodCase{"4", 176, 3},
                              PeriodCase{"501", 176, 3}, PeriodCase{"20ms", 176, 3}, PeriodCase{"-8", 176, 3},
                              PeriodCase{"system", 0, 0}}) {
    const auto period = audiere::openAlPeriodFor(c.setting);
    const bool valid = std::string(c.setting) == "system" || std::string(c.setting) == "12" ||
                       std::string(c.setting) == "30" || std::string(c.setting) == "5" || std::string(c.setting) == "500";
    EXPECT_EQ(audiere::isOpenAlLatency(c.setting), valid) << c.setting;
    if (c.frames == 0) {
      EXPECT_FALSE(period) << c.setting;
      continue;
    }
    ASSERT_TRUE(period) << c.setting;
    EXPECT_EQ(period->frames, c.frames) << c.setting;
    EXPECT_EQ(period->periods, c.periods) << c.setting;
  }
}

struct ProbeCase {
  const char* label;
  const char* parameters;  // AUDIERE_PARAMETERS
  int userPeriod;          // > 0: the user's own ALSOFT_CONF file with this period_size
  int expectedPeriod;      // the period OpenAL Soft ends up with
};

void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.label; }

class OpenAlLatencyProbe : public testing::TestWithParam<ProbeCase> {
 protected:
  static void SetUpTestSuite() { server_ = PulseServer::start(why_); }
  static void TearDownTestSuite() { server_.reset(); }
  static std::unique_ptr<PulseServer> server_;
  static std::string why_;
};

std::unique_ptr<PulseServer> OpenAlLatencyProbe::server_;
std::string OpenAlLatencyProbe::why_;

TEST_P(OpenAlLatencyProbe, OpenAlSoftTakesThePeriod) {
  if (!server_) GTEST_SKIP() << why_;
  const ProbeCase& c = GetParam();
  const std::string scratch = fixtures::scratchDir() + "/" + c.label;
  const std::string tmp = scratch + "/tmp";
  std::filesystem::create_directories(tmp);
  std::string command = "env -u ALSOFT_CONF ALSOFT_DRIVERS=pulse TMPDIR=" + tmp + " AUDIERE_PARAMETERS='" +
                        c.parameters + "'";
  std::string userFile;
  if (c.userPeriod > 0) {
    userFile = scratch + "/alsoft.conf";
    std::ofstream(userFile) << "[general]\nperiod_size = " << c.userPeriod << "\nperiods = 3\n";
    command += " ALSOFT_CONF=" + userFile;
  }
  command += std::string(" ") + AUDIERE_LATENCY_PROBE;
  FILE* out = popen(command.c_str(), "r");
  ASSERT_TRUE(out);
  int refresh = 0;
  char conf[4096] = "";
  const int fields = std::fscanf(out, "refresh %d\nconf %4095s", &refresh, conf);
  ASSERT_EQ(pclose(out), 0) << "the probe found no openal device on the test server";
  ASSERT_EQ(fields, 2);
  // OpenAL Soft rounds the period to its mixing granularity: within 5 %.
  EXPECT_NEAR(refresh, 44100.0 / c.expectedPeriod, 44100.0 / c.expectedPeriod * 0.05);
  EXPECT_EQ(std::string(conf), c.userPeriod > 0 ? userFile : "(unset)") << "ALSOFT_CONF afterwards";
  EXPECT_TRUE(std::filesystem::is_empty(tmp)) << "the library's configuration file is left behind";
}

INSTANTIATE_TEST_SUITE_P(Cases, OpenAlLatencyProbe,
                         testing::Values(ProbeCase{"Default", "", 0, 176},
                                         ProbeCase{"FortyMs", "latency=40", 0, 588},
                                         ProbeCase{"System", "latency=system", 0, 1024},
                                         ProbeCase{"UsersOwnFile", "latency=40", 512, 512},
                                         ProbeCase{"NotANumber", "latency=soon", 0, 176}),
                         [](const testing::TestParamInfo<ProbeCase>& info) { return std::string(info.param.label); });

}  // namespace
