// The routines the module registers with the host: 3 functions and 12 procedures.
#include <string>
#include <vector>

#include "sonarel_session.h"

namespace methods_test {
namespace {

TEST(RoutineTable, ThreeFunctionsAndTwelveProceduresWithTheirLimitsAndFlags) {
  loadSonarel();
  struct Expected {
    const char* name;
    bool function;
    int min, max;
    std::int32_t flags;
  };
  // Row order is part of the check: row i is compared with the i-th registered routine, so the
  // functions must be registered ahead of the procedures. A routine added to the module needs its
  // row at the same position here.
  const std::vector<Expected> expected = {
      {"TESTCALLBACK", true, 1, 1, 0},
      {"SONAREL::INIT", true, 2, 2, 0x22},
      {"SONAREL::ISPLAYING", true, 1, 1, 0x20},
      {"SONAREL::CLEANUP", false, 1, 1, 0x20},
      {"SONAREL::GETPROPERTY", false, 1, 1, 0x22},
      {"SONAREL::LOADFILE", false, 2, 2, 0x22},
      {"SONAREL::PAUSE", false, 1, 1, 0x20},
      {"SONAREL::PAN", false, 2, 2, 0x20},
      {"SONAREL::PLAY", false, 1, 4, 0x20},
      {"SONAREL::RESUME", false, 1, 1, 0x20},
      {"SONAREL::REWIND", false, 1, 1, 0x20},
      {"SONAREL::PITCHSHIFT", false, 2, 2, 0x20},
      {"SONAREL::SETPROPERTY", false, 1, 1, 0x22},
      {"SONAREL::STOP", false, 1, 1, 0x20},
      {"SONAREL::TESTCALLBACK", false, 2, 2, 0x20},
  };
  std::vector<host::RoutineInfo> registered;
  for (const host::RoutineInfo& r : host::routines()) {
    // Entries with an empty module name are skipped, so the list compared below holds only
    // routines that carry one.
    if (!r.module.empty()) registered.push_back(r);
  }
  // Has to end the test on a mismatch: the loop indexes registered by positions of expected and
  // would run past the end of a shorter list.
  ASSERT_EQ(registered.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(registered[i].name, expected[i].name);
    EXPECT_EQ(registered[i].function, expected[i].function);
    EXPECT_EQ(registered[i].min_args, expected[i].min);
    EXPECT_EQ(registered[i].max_args, expected[i].max);
    EXPECT_EQ(registered[i].flags, expected[i].flags);
  }
}

}  // namespace
}  // namespace methods_test
