// RegisterRoutines checks the whole table before it registers anything, reads only `count`
// entries, and refuses a bad table with a host error instead of crashing.
#include <cstring>
#include <memory>

#include "host_test_support.h"

namespace hosttest {
namespace {

// Does nothing; it supplies a non-null address so that an entry passes the address check. The
// tests here register and look up routines but don't call them.
void procedure(int, Variable*[], idl::KeywordList*) {}

// Builds an entry that is valid by default for a plain upper-case name: 0 to 1 arguments and no
// flags. Each case can then break a single rule. The limits are narrowed to 16 bits, so pass
// values from 0 to 65535.
idl::RoutineEntry entry(const char* name, int minArgs = 0, int maxArgs = 1, std::int32_t flags = 0) {
  // The empty braces zero whatever is not set below, so no field reaches the host uninitialized.
  idl::RoutineEntry e{};
  e.entry.procedure = procedure;
  e.name = name;
  e.min_args = static_cast<std::uint16_t>(minArgs);
  e.max_args = static_cast<std::uint16_t>(maxArgs);
  e.flags = flags;
  return e;
}

class RoutineTables : public HostTest {};

TEST_F(RoutineTables, OnlyCountEntriesAreRead) {
  // Exactly two entries on the heap and no terminator: reading a third would be caught.
  auto table = std::make_unique<idl::RoutineEntry[]>(2);
  table[0] = entry("FIRST");
  // A method entry needs its flag, a CLASS::METHOD name and a minimum of at least 1, because the
  // object counts as an argument.
  table[1] = entry("SECOND::GO", 1, 1, idl::ROUTINE_METHOD);
  // The result is a success flag and not a count: two entries still give 1.
  EXPECT_EQ(idl::RegisterRoutines(table.get(), idl::KIND_PROCEDURES, 2), 1);
  // The entries are stored in upper case and found here in lower and mixed case, so the lookup
  // ignores case.
  EXPECT_NE(host::findRoutine("first", false), nullptr);
  EXPECT_NE(host::findRoutine("Second::Go", false), nullptr);
  EXPECT_EQ(output(), "");
}

// The registration is kept as a callable so that it runs inside the test body, after the fixture
// is set up, and not while the parameter list is being built.
struct BadTable {
  const char* label;
  std::function<int()> registerIt;
  const char* printed;
};

// GoogleTest uses this to show the parameter when a case fails; otherwise it would print the raw
// bytes of the struct.
std::ostream& operator<<(std::ostream& out, const BadTable& c) { return out << c.label; }

class BadTables : public HostTest, public ::testing::WithParamInterface<BadTable> {};

TEST_P(BadTables, AreRefusedWholeWithAHostError) {
  EXPECT_EQ(GetParam().registerIt(), 0);
  // Comparing the whole list also proves that one message is printed and that checking stops at
  // the first fault.
  EXPECT_EQ(lines(), std::vector<std::string>{GetParam().printed});
  EXPECT_EQ(host::findRoutine("GOOD", false), nullptr) << "part of a refused table was registered";
}

// GOOD comes first so that a host registering entries while it checks them would leave GOOD
// behind. The bad entry therefore has index 1, which is the number the messages show. In the
// duplicate case it is the second GOOD that clashes.
int withBad(idl::RoutineEntry bad) {
  idl::RoutineEntry table[] = {entry("GOOD"), bad};
  return idl::RegisterRoutines(table, idl::KIND_PROCEDURES, 2);
}

// Static storage, because the entry keeps a bare pointer to these bytes until the registration has
// finished.
char unterminated[300];

INSTANTIATE_TEST_SUITE_P(
    Host, BadTables,
    ::testing::Values(
        BadTable{"null_table", [] { return idl::RegisterRoutines(nullptr, idl::KIND_FUNCTIONS, 3); },
                 "% RegisterRoutines: the routine table is null."},
        BadTable{"zero_count",
                 [] {
                   // The entry itself is valid, so the count alone can cause the refusal.
                   idl::RoutineEntry t[] = {entry("GOOD")};
                   return idl::RegisterRoutines(t, idl::KIND_PROCEDURES, 0);
                 },
                 "% RegisterRoutines: unusable count 0."},
        BadTable{"unknown_kind",
                 [] {
                   idl::RoutineEntry t[] = {entry("GOOD")};
                   return idl::RegisterRoutines(t, 7, 1);
                 },
                 "% RegisterRoutines: unknown kind 7."},
        BadTable{"null_name", [] { return withBad(entry(nullptr)); },
                 "% RegisterRoutines: entry 1 has a null or unterminated name."},
        BadTable{"unterminated_name",
                 [] {
                   // Static memory starts as zeros, which would read as an empty name. Filling all
                   // 300 bytes leaves no terminator inside the array.
                   std::memset(unterminated, 'A', sizeof unterminated);
                   return withBad(entry(unterminated));
                 },
                 "% RegisterRoutines: entry 1 has a null or unterminated name."},
        BadTable{"lower_case", [] { return withBad(entry("lower")); },
                 "% RegisterRoutines: entry 1 (lower) is not an upper-case IDL routine name."},
        BadTable{"no_address",
                 [] {
                   // entry() sets an address in each entry it builds, so it has to be cleared
                   // afterwards.
                   idl::RoutineEntry e = entry("NOWHERE");
                   e.entry.procedure = nullptr;
                   return withBad(e);
                 },
                 "% RegisterRoutines: entry 1 (NOWHERE) has no address."},
        BadTable{"min_over_max", [] { return withBad(entry("LIMITS", 3, 2)); },
                 "% RegisterRoutines: entry 1 (LIMITS) has more minimum than maximum arguments."},
        BadTable{"method_without_class", [] { return withBad(entry("PLAIN", 1, 1, idl::ROUTINE_METHOD)); },
                 "% RegisterRoutines: entry 1 (PLAIN) must have the method flag exactly when its name "
                 "is CLASS::METHOD."},
        BadTable{"method_without_self", [] { return withBad(entry("A::B", 0, 1, idl::ROUTINE_METHOD)); },
                 "% RegisterRoutines: entry 1 (A::B) is a method and needs at least its object."},
        BadTable{"unknown_flags", [] { return withBad(entry("FLAGGED", 0, 1, 0x1000)); },
                 "% RegisterRoutines: entry 1 (FLAGGED) has unknown flags."},
        BadTable{"duplicate", [] { return withBad(entry("GOOD")); },
                 "% RegisterRoutines: GOOD appears twice."}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(RoutineTables, ALaterRegistrationReplacesTheEarlierOne) {
  idl::RoutineEntry first[] = {entry("SAME", 0, 1)};
  idl::RoutineEntry second[] = {entry("SAME", 2, 3)};
  ASSERT_EQ(idl::RegisterRoutines(first, idl::KIND_PROCEDURES, 1), 1);
  ASSERT_EQ(idl::RegisterRoutines(second, idl::KIND_PROCEDURES, 1), 1);
  int n = 0;
  // The comparison adds 1 per match. A sum of 2 would mean that the second registration was
  // appended beside the first; the minimum of 2 below then shows which one stayed.
  for (const auto& r : host::routines()) n += r.name == "SAME";
  EXPECT_EQ(n, 1);
  EXPECT_EQ(host::findRoutine("SAME", false)->min_args, 2);
}

}  // namespace
}  // namespace hosttest
