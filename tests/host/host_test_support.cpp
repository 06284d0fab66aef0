/*
 * Lets a test register a std::function, which may capture test state, where the host's routine
 * table takes plain function pointers. Each of four slots has a function and a procedure
 * trampoline with the slot number compiled in; registerLocal stores the body in that slot and
 * registers the matching trampoline, which looks the body up at each call. The fixture resets the
 * host around every test and captures its messages.
 */
#include "host_test_support.h"

#include <array>

namespace hosttest {
namespace {

// Shared by both kinds of trampoline, so using a slot again also changes what a routine registered
// earlier on that slot runs.
std::array<Body, 4> bodies;

template <int N>
Variable* asFunction(int argc, Variable* argv[], idl::KeywordList* argk) {
  return bodies[N](argc, argv, argk);
}
template <int N>
void asProcedure(int argc, Variable* argv[], idl::KeywordList* argk) {
  bodies[N](argc, argv, argk);
}

constexpr std::array<idl::FunctionEntry, 4> kFunctions{asFunction<0>, asFunction<1>, asFunction<2>,
                                                       asFunction<3>};
constexpr std::array<idl::ProcedureEntry, 4> kProcedures{asProcedure<0>, asProcedure<1>,
                                                         asProcedure<2>, asProcedure<3>};

}  // namespace

std::string modulePath(const std::string& name) {
  return std::string(HOST_TEST_MODULE_DIR) + "/" + name + ".so";
}

void HostTest::SetUp() {
  host::resetHost();
  host::setMessageStream(&out_);
}

void HostTest::TearDown() {
  host::resetHost();
  // The stream is a member of the fixture and is about to be destroyed, so the host must let go of
  // it. The bodies are emptied too, because they may hold references to the finished test's
  // variables.
  host::setMessageStream(nullptr);
  for (auto& b : bodies) b = nullptr;
}

std::vector<std::string> HostTest::lines() const {
  std::vector<std::string> out;
  std::istringstream in(out_.str());
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

void registerLocal(int slot, const char* name, bool function, int minArgs, int maxArgs,
                   std::int32_t flags, Body body) {
  // at() throws for a slot outside 0..3; a negative slot becomes a huge index in the cast and
  // throws as well.
  bodies.at(static_cast<std::size_t>(slot)) = std::move(body);
  idl::RoutineEntry entry{};
  if (function)
    entry.entry.function = kFunctions.at(static_cast<std::size_t>(slot));
  else
    entry.entry.procedure = kProcedures.at(static_cast<std::size_t>(slot));
  entry.name = name;
  entry.min_args = static_cast<std::uint16_t>(minArgs);
  entry.max_args = static_cast<std::uint16_t>(maxArgs);
  entry.flags = flags;
  // A failure here returns from registerLocal only; the calling test is marked as failed but goes
  // on.
  ASSERT_EQ(idl::RegisterRoutines(&entry, function ? idl::KIND_FUNCTIONS : idl::KIND_PROCEDURES, 1), 1);
}

}  // namespace hosttest
