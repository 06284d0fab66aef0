// Loading modules with dlopen: IDL_Load's registrations, failures reported and survived, the
// exit handlers before the unload, and a load, unload, load cycle in one process.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "host_test_support.h"

namespace hosttest {
namespace {

class ModuleLoading : public HostTest {};

int countOf(const char* which) {
  Named name;
  host::setString(name, which);
  Variable* args[] = {name};
  Variable* r = host::call("HOSTTEST_COUNT", true, args);
  const int n = static_cast<int>(IDL_DoubleScalar(r));
  host::freeVariable(r);
  return n;
}

bool mapped(const std::string& path) {
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (h) dlclose(h);
  return h != nullptr;
}

TEST_F(ModuleLoading, LoadRegistersRoutinesStructureAndCallsIdlLoadOnce) {
  ASSERT_TRUE(loadTestModule());
  EXPECT_TRUE(host::moduleLoaded("HOSTTEST"));
  EXPECT_TRUE(host::structureDefined("hosttest"));
  const host::RoutineInfo* init = host::findRoutine("hosttest::init", true);
  ASSERT_NE(init, nullptr);
  EXPECT_EQ(init->name, "HOSTTEST::INIT");
  EXPECT_EQ(init->module, "HOSTTEST");
  EXPECT_EQ(init->flags, IDL_SYSFUN_DEF_F_METHOD | IDL_SYSFUN_DEF_F_KEYWORDS);
  EXPECT_EQ(host::findRoutine("HOSTTEST::INIT", false), nullptr);  // a function, not a procedure
  // Loading the same path again does not run IDL_Load again.
  ASSERT_TRUE(loadTestModule());
  EXPECT_EQ(countOf("loads"), 1);
  EXPECT_EQ(output(), "");
}

TEST_F(ModuleLoading, LoadUnloadLoadRunsAFreshCopyOfTheLibrary) {
  const std::string path = modulePath("hosttest");
  ASSERT_TRUE(loadTestModule());
  EXPECT_EQ(countOf("loads"), 1);
  host::unloadModules();
  EXPECT_FALSE(host::moduleLoaded("HOSTTEST"));
  EXPECT_FALSE(mapped(path)) << "the library stayed mapped after dlclose";
  EXPECT_EQ(host::findRoutine("HOSTTEST_COUNT", true), nullptr);
  ASSERT_TRUE(loadTestModule());
  // Its statics started afresh: the library was really unloaded and loaded again.
  EXPECT_EQ(countOf("loads"), 1);
  EXPECT_TRUE(host::structureDefined("HOSTTEST"));
  EXPECT_EQ(output(), "");
}

TEST_F(ModuleLoading, ExitRunsTheHandlersBeforeUnloading) {
  ASSERT_TRUE(loadTestModule());
  host::exitHost();
  // The handler printed through the module's message block, so the module was still there.
  EXPECT_EQ(lines(), std::vector<std::string>{"% exit handler ran"});
  EXPECT_FALSE(host::moduleLoaded("HOSTTEST"));
  EXPECT_FALSE(mapped(modulePath("hosttest")));
  // Handlers run once: a second exit finds none.
  clearOutput();
  host::exitHost();
  EXPECT_EQ(output(), "");
  ASSERT_TRUE(loadTestModule());
  EXPECT_EQ(countOf("loads"), 1);
}

std::vector<int> ran;
void first() { ran.push_back(1); }
void second() { ran.push_back(2); }

TEST_F(ModuleLoading, ExitHandlersRunInRegistrationOrder) {
  ran.clear();
  IDL_ExitRegister(second);
  ASSERT_TRUE(loadTestModule());  // registers its own between the two
  IDL_ExitRegister(first);
  host::exitHost();
  EXPECT_EQ(ran, (std::vector<int>{2, 1}));
  EXPECT_EQ(lines(), std::vector<std::string>{"% exit handler ran"});
}

TEST_F(ModuleLoading, UnloadWithoutExitRunsNoHandler) {
  ASSERT_TRUE(loadTestModule());
  host::unloadModules();
  host::exitHost();
  EXPECT_EQ(output(), "");
}

struct LoadFailure {
  const char* label;
  std::string path;
  const char* loaderText;  // a piece of the loader's text
};

std::ostream& operator<<(std::ostream& out, const LoadFailure& c) { return out << c.label; }

class LoadFailures : public HostTest, public ::testing::WithParamInterface<LoadFailure> {};

TEST_P(LoadFailures, AreReportedAndLeaveNothingBehind) {
  const LoadFailure& c = GetParam();
  EXPECT_FALSE(host::loadModule(c.path, "broken"));
  const auto printed = lines();
  ASSERT_EQ(printed.size(), 2u) << output();
  EXPECT_EQ(printed[0], "% Error loading sharable executable.");
  EXPECT_NE(printed[1].find(c.loaderText), std::string::npos) << printed[1];
  EXPECT_EQ(printed[1].rfind("%   ", 0), 0u);
  EXPECT_FALSE(host::moduleLoaded("broken"));
  EXPECT_EQ(host::findRoutine("HOSTFAIL_ROUTINE", false), nullptr);
  // What a failed IDL_Load registered is gone, exit handler included.
  clearOutput();
  host::exitHost();
  EXPECT_EQ(output(), "");
}

std::string notALibrary() {
  const std::string path = ::testing::TempDir() + "/host_not_a_library.so";
  std::ofstream(path) << "this is text, not an ELF file\n";
  return path;
}

// A copy of a module cut in half: the loader would map it and fault past its end. One file per
// process: ctest runs the tests of this program in parallel processes, each writing its own.
std::string cutLibrary() {
  const std::string path = ::testing::TempDir() + "/host_cut_in_half." + std::to_string(getpid()) + ".so";
  std::ifstream in(modulePath("hosttest"), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::ofstream(path, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  return path;
}

INSTANTIATE_TEST_SUITE_P(
    Host, LoadFailures,
    ::testing::Values(
        LoadFailure{"missing", "/nonexistent/dir/missing.so", "No such file"},
        LoadFailure{"text", notALibrary(), "host_not_a_library.so"},
        LoadFailure{"cut_short", cutLibrary(), ".so: the file is cut short"},
        LoadFailure{"no_entry", modulePath("hostnoload"), "IDL_Load"},
        LoadFailure{"load_returns_0", modulePath("hostfail"), "IDL_Load"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(ModuleLoading, AnIdlLoadEndingWithAnErrorIsALoadFailure) {
  setenv("HOSTFAIL_MODE", "message", 1);
  EXPECT_FALSE(host::loadModule(modulePath("hostfail"), "hostfail"));
  unsetenv("HOSTFAIL_MODE");
  const auto printed = lines();
  ASSERT_EQ(printed.size(), 3u) << output();
  EXPECT_EQ(printed[0], "% cannot start");
  EXPECT_EQ(printed[1], "% Error loading sharable executable.");
  EXPECT_EQ(host::findRoutine("HOSTFAIL_ROUTINE", false), nullptr);
  // After the failure the host goes on: another module loads.
  EXPECT_TRUE(loadTestModule());
}

}  // namespace
}  // namespace hosttest
