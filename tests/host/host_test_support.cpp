/*
 * Gives each test a reset host with captured messages, and lets callables with captures serve as
 * host routines. The host takes plain function pointers, which cannot carry captures, so fixed
 * template functions forward to the callable stored in their slot. registerLocal() fills a slot
 * and registers its forwarder; TearDown() empties the slots.
 */
#include "host_test_support.h"

#include <array>

namespace hosttest {
namespace {

// Functions and procedures share these slots, so a slot serves one routine at a time.
std::array<Body, 4> bodies;

template <int N>
Variable* asFunction(int argc, Variable* argv[], char* argk) {
  return bodies[N](argc, argv, argk);
}
template <int N>
void asProcedure(int argc, Variable* argv[], char* argk) {
  // The body's result is dropped, as a procedure has none.
  bodies[N](argc, argv, argk);
}

// Position N must hold the forwarder for slot N.
constexpr std::array<IDL_SYSRTN_FUN, 4> kFunctions{asFunction<0>, asFunction<1>, asFunction<2>,
                                                       asFunction<3>};
constexpr std::array<IDL_SYSRTN_PRO, 4> kProcedures{asProcedure<0>, asProcedure<1>,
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
  // The stream belongs to the fixture, so the host must let go of it before the fixture is
  // destroyed.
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
  // at() throws std::out_of_range for a slot outside 0 to 3.
  bodies.at(static_cast<std::size_t>(slot)) = std::move(body);
  IDL_SYSFUN_DEF2 entry{};
  if (function)
    entry.funct_addr.fun = kFunctions.at(static_cast<std::size_t>(slot));
  else
    entry.funct_addr.pro = kProcedures.at(static_cast<std::size_t>(slot));
  entry.name = name;
  entry.arg_min = static_cast<std::uint16_t>(minArgs);
  entry.arg_max = static_cast<std::uint16_t>(maxArgs);
  entry.flags = flags;
  // A failed ASSERT leaves only this function; the calling test continues.
  ASSERT_EQ(IDL_SysRtnAdd(&entry, function ? IDL_TRUE : IDL_FALSE, 1), 1);
}

}  // namespace hosttest
