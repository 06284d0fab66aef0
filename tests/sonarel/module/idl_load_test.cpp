// IDL_Load as the host sees it: the calls it makes and their order, what it does when the host
// refuses the message block or a routine table, and the tables and structure it hands over.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "host/session.h"
#include "module_path.h"
#include "host/testing/fault_plan.h"
#include "host/testing/recorder.h"

namespace {

using host::testing::FaultPlan;
using host::testing::Recorder;
using Strings = std::vector<std::string>;

const Strings kMessageBlock = {"\"Sonarel\"", "1"};
const Strings kFunctionTable = {"1", "3", "TESTCALLBACK 1 1 0x0", "SONAREL::INIT 2 2 0x22",
                                "SONAREL::ISPLAYING 1 1 0x20"};
const Strings kProcedureTable = {"0",
                                 "12",
                                 "SONAREL::CLEANUP 1 1 0x20",
                                 "SONAREL::GETPROPERTY 1 1 0x22",
                                 "SONAREL::LOADFILE 2 2 0x22",
                                 "SONAREL::PAUSE 1 1 0x20",
                                 "SONAREL::PAN 2 2 0x20",
                                 "SONAREL::PLAY 1 4 0x20",
                                 "SONAREL::RESUME 1 1 0x20",
                                 "SONAREL::REWIND 1 1 0x20",
                                 "SONAREL::PITCHSHIFT 2 2 0x20",
                                 "SONAREL::SETPROPERTY 1 1 0x22",
                                 "SONAREL::STOP 1 1 0x20",
                                 "SONAREL::TESTCALLBACK 2 2 0x20"};
// Five tags, the byte array the only one with a dimension list, then the all-zero entry.
const Strings kStructure = {"\"SONAREL\"",      "\"AUDIEREOBJECT\" 1 {1,4}", "\"ARTIST\" 7", "\"FILENAME\" 7",
                            "\"TITLE\" 7",      "\"ALBUM\" 7",               "(end)"};
const std::string kLoadFailure = "\"Unable to initialize Sonarel dll\"";

struct Scenario {
  const char* name;
  std::optional<std::pair<const char*, int>> refuse;  // operation, nth call
  Strings operations;                                 // every host call IDL_Load makes, in order
  std::int32_t result;
};

std::ostream& operator<<(std::ostream& out, const Scenario& s) { return out << s.name; }

const Scenario kScenarios[] = {
    {"Accepted",
     std::nullopt,
     {"IDL_MessageDefineBlock", "IDL_SysRtnAdd", "IDL_SysRtnAdd", "IDL_ExitRegister", "IDL_MakeStruct"},
     1},
    {"MessageBlockRefused", std::make_pair("IDL_MessageDefineBlock", 1), {"IDL_MessageDefineBlock"}, 0},
    {"FunctionTableRefused",
     std::make_pair("IDL_SysRtnAdd", 1),
     {"IDL_MessageDefineBlock", "IDL_SysRtnAdd", "IDL_MessageFromBlock", "IDL_MakeStruct"},
     1},
    {"ProcedureTableRefused",
     std::make_pair("IDL_SysRtnAdd", 2),
     {"IDL_MessageDefineBlock", "IDL_SysRtnAdd", "IDL_SysRtnAdd", "IDL_MessageFromBlock", "IDL_MakeStruct"},
     1},
};

class IdlLoad : public testing::TestWithParam<Scenario> {
 protected:
  void SetUp() override {
    host::resetHost();
    host::setMessageStream(&printed);
    if (GetParam().refuse) plan.refuse(GetParam().refuse->first, GetParam().refuse->second);
  }
  void TearDown() override {
    host::resetHost();
    host::setMessageStream(nullptr);
  }

  std::ostringstream printed;
  FaultPlan plan;
};

TEST_P(IdlLoad, CallsTheHostInOrder) {
  const Scenario& s = GetParam();
  Recorder recorder;
  EXPECT_EQ(host::loadModule(sonarel_test::modulePath(), "sonarel"), s.result == 1) << printed.str();
  ASSERT_EQ(recorder.operations(), s.operations);

  EXPECT_EQ(recorder.calls()[0].arguments, kMessageBlock);
  const auto tables = recorder.callsOf("IDL_SysRtnAdd");
  if (tables.size() >= 1) {
    EXPECT_EQ(tables[0].arguments, kFunctionTable);
  }
  if (tables.size() >= 2) {
    EXPECT_EQ(tables[1].arguments, kProcedureTable);
  }
  for (const auto& call : recorder.callsOf("IDL_MakeStruct")) EXPECT_EQ(call.arguments, kStructure);

  const auto messages = recorder.callsOf("IDL_MessageFromBlock");
  for (const auto& call : messages) {
    // Message 0 of the module's own block, action 0 (print and return), the failure text.
    ASSERT_EQ(call.arguments.size(), 4u);
    EXPECT_EQ(call.arguments[0], "Sonarel");
    EXPECT_EQ(call.arguments[1], "0");
    EXPECT_EQ(call.arguments[2], "0");
    EXPECT_EQ(call.arguments[3], kLoadFailure);
  }
  if (!messages.empty()) {
    // The block's message 0 is "%NError: %s.".
    EXPECT_NE(printed.str().find("Error: Unable to initialize Sonarel dll.\n"), std::string::npos)
        << printed.str();
  }
  EXPECT_EQ(host::structureDefined("SONAREL"), s.result == 1);
}

// The entry point itself, found by its plain name: exactly 1 or 0.
TEST_P(IdlLoad, ReturnsOneOrZero) {
  void* handle = dlopen(sonarel_test::modulePath().c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  void* symbol = dlsym(handle, "IDL_Load");
  ASSERT_NE(symbol, nullptr) << dlerror();
  std::int32_t (*load)() = nullptr;
  std::memcpy(&load, &symbol, sizeof load);
  std::int32_t result = -1;
  host::guarded("", [&] { result = load(); });
  EXPECT_EQ(result, GetParam().result);
  host::resetHost();  // forget the routines before their code goes
  dlclose(handle);
}

INSTANTIATE_TEST_SUITE_P(Host, IdlLoad, testing::ValuesIn(kScenarios),
                         [](const testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

TEST(IdlLoadSymbols, OnlyTheEntryPointIsExported) {
  void* handle = dlopen(sonarel_test::modulePath().c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  void* entry = dlsym(handle, "IDL_Load");
  ASSERT_NE(entry, nullptr);
  // Module internals stay hidden.
  EXPECT_EQ(dlsym(handle, "_ZN7sonarel13functionTableE"), nullptr);
  EXPECT_EQ(dlsym(handle, "_ZN7sonarel12messageBlockE"), nullptr);
  // The audio library's interface comes from its own shared library, never from the module:
  // libraries loaded beside the module would bind to it and keep the module after dlclose.
  Dl_info module{};
  ASSERT_NE(dladdr(entry, &module), 0);
  if (void* open = dlsym(handle, "_ZN7audiere10OpenDeviceEPKcS1_")) {
    Dl_info library{};
    ASSERT_NE(dladdr(open, &library), 0);
    EXPECT_NE(library.dli_fbase, module.dli_fbase) << "exported by the module";
  }
  dlclose(handle);
}

}  // namespace
