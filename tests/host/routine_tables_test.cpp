// RegisterRoutines checks the whole table before it registers anything, reads only `count`
// entries, and refuses a bad table with a host error instead of crashing.
#include <cstring>
#include <memory>

#include "host_test_support.h"

namespace hosttest {
namespace {

// Feeds routine tables to IDL_SysRtnAdd and checks its return value, the printed line and which
// routines can be found afterwards. The entries come from a helper that builds a valid entry by
// default, so a case changes just the field it is about. The refusal cases are parameters of one
// test, and most pair a valid GOOD entry with a bad one to show that nothing of a refused table
// stays behind. The remaining tests cover an accepted table and the replacement of a routine by a
// later one.
void procedure(int, Variable*[], char*) {}

IDL_SYSFUN_DEF2 entry(const char* name, int minArgs = 0, int maxArgs = 1, std::int32_t flags = 0) {
  IDL_SYSFUN_DEF2 e{};
  e.funct_addr.pro = procedure;
  e.name = name;
  e.arg_min = static_cast<std::uint16_t>(minArgs);
  e.arg_max = static_cast<std::uint16_t>(maxArgs);
  e.flags = flags;
  return e;
}

class RoutineTables : public HostTest {};

TEST_F(RoutineTables, OnlyCountEntriesAreRead) {
  // Exactly two entries on the heap and no terminator: reading a third would be caught.
  auto table = std::make_unique<IDL_SYSFUN_DEF2[]>(2);
  table[0] = entry("FIRST");
  // A method needs a minimum of 1 because its object counts as an argument; the A::B case below is
  // refused for having 0.
  table[1] = entry("SECOND::GO", 1, 1, IDL_SYSFUN_DEF_F_METHOD);
  EXPECT_EQ(IDL_SysRtnAdd(table.get(), IDL_FALSE, 2), 1);
  EXPECT_NE(host::findRoutine("first", false), nullptr);
  EXPECT_NE(host::findRoutine("Second::Go", false), nullptr);
  EXPECT_EQ(output(), "");
}

struct BadTable {
  const char* label;
  // Runs the registration inside the test body, after the fixture's SetUp, and returns what
  // IDL_SysRtnAdd returned.
  std::function<int()> registerIt;
  const char* printed;
};

// GoogleTest prints a parameter with this operator, so a failure shows the label.
std::ostream& operator<<(std::ostream& out, const BadTable& c) { return out << c.label; }

class BadTables : public HostTest, public ::testing::WithParamInterface<BadTable> {};

TEST_P(BadTables, AreRefusedWholeWithAHostError) {
  EXPECT_EQ(GetParam().registerIt(), 0);
  EXPECT_EQ(lines(), std::vector<std::string>{GetParam().printed});
  // GOOD stands before the bad entry, so a host that registered entries while still checking them
  // would leave it findable.
  EXPECT_EQ(host::findRoutine("GOOD", false), nullptr) << "part of a refused table was registered";
}

int withBad(IDL_SYSFUN_DEF2 bad) {
  // The bad entry sits at index 1, which is why the expected messages speak of entry 1.
  IDL_SYSFUN_DEF2 table[] = {entry("GOOD"), bad};
  return IDL_SysRtnAdd(table, IDL_FALSE, 2);
}

// Has static storage, so the lambda that uses it needs no capture. It is filled completely with
// 'A' before use and then holds no terminating zero.
char unterminated[300];

// The label also becomes the last part of the test name, so labels must be unique and consist of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Host, BadTables,
    ::testing::Values(
        BadTable{"null_table", [] { return IDL_SysRtnAdd(nullptr, IDL_TRUE, 3); },
                 "% IDL_SysRtnAdd: the routine table is null."},
        BadTable{"zero_count",
                 [] {
                   IDL_SYSFUN_DEF2 t[] = {entry("GOOD")};
                   return IDL_SysRtnAdd(t, IDL_FALSE, 0);
                 },
                 "% IDL_SysRtnAdd: unusable count 0."},
        BadTable{"unknown_kind",
                 [] {
                   // The table itself is valid here, so only the kind, which is neither IDL_TRUE
                   // nor IDL_FALSE, can cause the refusal.
                   IDL_SYSFUN_DEF2 t[] = {entry("GOOD")};
                   return IDL_SysRtnAdd(t, 7, 1);
                 },
                 "% IDL_SysRtnAdd: unknown kind 7."},
        BadTable{"null_name", [] { return withBad(entry(nullptr)); },
                 "% IDL_SysRtnAdd: entry 1 has a null or unterminated name."},
        BadTable{"unterminated_name",
                 [] {
                   std::memset(unterminated, 'A', sizeof unterminated);
                   return withBad(entry(unterminated));
                 },
                 "% IDL_SysRtnAdd: entry 1 has a null or unterminated name."},
        BadTable{"lower_case", [] { return withBad(entry("lower")); },
                 "% IDL_SysRtnAdd: entry 1 (lower) is not an upper-case IDL routine name."},
        BadTable{"no_address",
                 [] {
                   IDL_SYSFUN_DEF2 e = entry("NOWHERE");
                   // entry() always sets an address, so it has to be removed again for this case.
                   e.funct_addr.pro = nullptr;
                   return withBad(e);
                 },
                 "% IDL_SysRtnAdd: entry 1 (NOWHERE) has no address."},
        BadTable{"min_over_max", [] { return withBad(entry("LIMITS", 3, 2)); },
                 "% IDL_SysRtnAdd: entry 1 (LIMITS) has more minimum than maximum arguments."},
        BadTable{"method_without_class", [] { return withBad(entry("PLAIN", 1, 1, IDL_SYSFUN_DEF_F_METHOD)); },
                 "% IDL_SysRtnAdd: entry 1 (PLAIN) must have the method flag exactly when its name "
                 "is CLASS::METHOD."},
        BadTable{"method_without_self", [] { return withBad(entry("A::B", 0, 1, IDL_SYSFUN_DEF_F_METHOD)); },
                 "% IDL_SysRtnAdd: entry 1 (A::B) is a method and needs at least its object."},
        BadTable{"unknown_flags", [] { return withBad(entry("FLAGGED", 0, 1, 0x1000)); },
                 "% IDL_SysRtnAdd: entry 1 (FLAGGED) has unknown flags."},
        BadTable{"duplicate", [] { return withBad(entry("GOOD")); },
                 "% IDL_SysRtnAdd: GOOD appears twice."}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(RoutineTables, ALaterRegistrationReplacesTheEarlierOne) {
  IDL_SYSFUN_DEF2 first[] = {entry("SAME", 0, 1)};
  IDL_SYSFUN_DEF2 second[] = {entry("SAME", 2, 3)};
  ASSERT_EQ(IDL_SysRtnAdd(first, IDL_FALSE, 1), 1);
  ASSERT_EQ(IDL_SysRtnAdd(second, IDL_FALSE, 1), 1);
  int n = 0;
  // The comparison adds 1 for a match and 0 otherwise; a host that appended the second SAME
  // instead of replacing the first would give 2.
  for (const auto& r : host::routines()) n += r.name == "SAME";
  EXPECT_EQ(n, 1);
  // The minimum of 2 comes from the second table; the first had 0.
  EXPECT_EQ(host::findRoutine("SAME", false)->min_args, 2);
}

}  // namespace
}  // namespace hosttest
