// A module calling an IDL-language routine by name: FindRoutine's handle, CallRoutine with the
// call block, the result left in the block; an unknown name reported by the host.
#include "host_test_support.h"

namespace hosttest {
namespace {

// Registers a local function, TESTCALLBACK, that plays the module: it looks up a routine by name,
// fills a call block and calls through it. Each test defines the target routine on the host side,
// runs TESTCALLBACK through callTest, and then inspects what the callback recorded in the
// fixture's members. The members `name` and `useSelf` steer the callback and must be set before
// callTest; `passed`, `resultWasTemporary` and `number` carry its observations out. The last test
// skips the callback and hands broken blocks to the host directly.
class RoutineCalls : public HostTest {
 protected:
  // The module's side, as a test routine does it: argument array from HostAlloc, temporaries,
  // FindRoutine with 0, 1, 2, 0, the block, CallRoutine, ToDouble of the result, IDL_Deltmp.
  void SetUp() override {
    HostTest::SetUp();
    registerLocal(0, "TESTCALLBACK", true, 1, 1, 0, [this](int, Variable* argv[], char*) {
      auto** args = static_cast<Variable**>(IDL_MemAlloc(2 * sizeof(Variable*), "", IDL_MSG_RET));
      args[0] = useSelf ? argv[0] : IDL_Gettmp();
      args[1] = IDL_Gettmp();
      DLMHOST_CALL_BLOCK block{};
      block.routine = dlmhost_RoutineFind(name, 0, 1, 2, 0);
      block.kind = 1;
      block.argc = 2;
      block.argv = args;
      // Recorded between the lookup and the call, so the pointers are available even when the call
      // ends with an error.
      passed = {args[0], args[1]};
      dlmhost_RoutineCall(&block);
      resultWasTemporary = block.result && (block.result->flags & IDL_V_TEMP);
      // The value has to be read before the loop below, which may release the result.
      number = IDL_DoubleScalar(block.result);
      // With useSelf, args[0] is the caller's named variable without the temporary flag. The flag
      // test keeps it from being released here, while real temporaries are given back.
      for (Variable* v : {block.result, args[0], args[1]})
        if (v->flags & IDL_V_TEMP) IDL_Deltmp(v);
      IDL_MemFree(args, "", IDL_MSG_RET);
      // The callback's own result is 1 whatever the called routine returned; that routine's value
      // is seen only through `number`.
      return IDL_GettmpInt(1);
    });
  }
  Variable* callTest(Variable* arg) {
    Variable* args[] = {arg};
    return host::call("TESTCALLBACK", true, args);
  }

  const char* name = "mytest";
  bool useSelf = false;
  std::vector<Variable*> passed;
  bool resultWasTemporary = false;
  double number = 0;
};

TEST_F(RoutineCalls, TheRoutineRunsWithTheBlocksArgumentsAndLeavesItsResult) {
  std::vector<Variable*> received;
  host::defineUserRoutine("MYTEST", true, [&](std::span<Variable* const> args, std::span<const host::Keyword>) {
    received.assign(args.begin(), args.end());
    Variable* r = host::newVariable();  // the host takes it over
    host::setFloat(r, IDL_TYP_DOUBLE, 2.5);
    return r;
  });
  Named ignored;
  Variable* r = callTest(ignored);
  // This compares pointers, so the routine must receive the very variables placed in the block and
  // not copies of them.
  EXPECT_EQ(received, passed);
  // The routine returned a variable from newVariable, yet the block must hold it with the
  // temporary flag set, so that the callback's loop releases it.
  EXPECT_TRUE(resultWasTemporary);
  EXPECT_EQ(number, 2.5);
  EXPECT_EQ(host::formatValue(r), "       1");
  host::freeVariable(r);
  EXPECT_EQ(output(), "");
}

TEST_F(RoutineCalls, AMethodRoutineGetsTheObjectUnchangedAsItsFirstArgument) {
  // The module's load defines the HOSTTEST structure, which newObject needs further down.
  ASSERT_TRUE(loadTestModule());
  // Lower case on purpose: the routine is defined as HOSTTEST::MYTEST, and the lookup has to find
  // it all the same.
  name = "hosttest::mytest";
  useSelf = true;
  Variable* selfSeen = nullptr;
  host::defineUserRoutine("HOSTTEST::MYTEST", true, [&](std::span<Variable* const> args, std::span<const host::Keyword>) {
    selfSeen = args[0];
    Variable* r = host::newTemporary();
    host::setInteger(r, IDL_TYP_INT, 1);
    return r;
  });
  Named self;
  Variable* obj = host::newObject("HOSTTEST", {});
  host::copyValue(obj, self);
  host::freeVariable(obj);
  host::freeVariable(callTest(self));
  EXPECT_EQ(selfSeen, self.get());
  EXPECT_EQ(self.get()->type, IDL_TYP_OBJREF);  // a named object reference is not released
}

TEST_F(RoutineCalls, AnUnknownNameIsReportedByTheHostAndEndsTheCaller) {
  Named ignored;
  EXPECT_THROW(callTest(ignored), host::CallFailed);
  EXPECT_EQ(lines(), std::vector<std::string>{"% Attempt to call undefined function: 'MYTEST'."});
  // Two entries show that the lookup returned and that the caller was ended only after the block
  // had been filled.
  EXPECT_TRUE(passed.size() == 2);
}

TEST_F(RoutineCalls, AFailingRoutineEndsTheCallerWithItsOneMessage) {
  host::defineUserRoutine("MYTEST", true, [](std::span<Variable* const>, std::span<const host::Keyword>) -> Variable* {
    // This throws before the return below is reached. The one expected line names NOTDEFINED, so
    // neither MYTEST nor TESTCALLBACK may add a message of its own.
    host::call("NOTDEFINED", false, {});
    return nullptr;
  });
  Named ignored;
  EXPECT_THROW(callTest(ignored), host::CallFailed);
  EXPECT_EQ(lines(), std::vector<std::string>{"% Attempt to call undefined procedure: 'NOTDEFINED'."});
}

TEST_F(RoutineCalls, ManyCallsLeaveNothingBehind) {
  host::defineUserRoutine("MYTEST", true, [](std::span<Variable* const>, std::span<const host::Keyword>) {
    return IDL_GettmpInt(3);
  });
  Named ignored;
  // One call runs before the baseline is taken, so anything set up once on first use does not
  // count as growth over the 10000 calls.
  host::freeVariable(callTest(ignored));
  const std::size_t temporaries = host::liveTemporaries();
  const std::size_t allocations = host::hostAllocations();
  for (int i = 0; i < 10000; ++i) host::freeVariable(callTest(ignored));
  EXPECT_EQ(host::liveTemporaries(), temporaries);
  EXPECT_EQ(host::hostAllocations(), allocations);
  EXPECT_EQ(number, 3.0);
}

TEST_F(RoutineCalls, MalformedBlocksAreHostErrors) {
  host::defineUserRoutine("MYTEST", true, [](std::span<Variable* const>, std::span<const host::Keyword>) {
    return IDL_GettmpInt(3);
  });
  // The mixed-case name finds the routine defined as MYTEST. The handle is valid, so the first two
  // cases fail for their arguments alone.
  DlmhostRoutine* handle = dlmhost_RoutineFind("MyTest", 0, 1, 2, 0);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(dlmhost_RoutineFind("MYTEST", 1, 0, 2, 0), nullptr);  // no procedure of that name
  // A zeroed local that the host did not create. It serves both as a foreign argument and, through
  // a cast, as a foreign routine handle.
  IDL_VARIABLE stranger{};
  Variable* args[] = {&stranger};
  const struct {
    DLMHOST_CALL_BLOCK block;
    const char* printed;
  } cases[] = {
      {{1, 2, 0, handle, 0, nullptr, 0, nullptr, 0}, "% R: dlmhost_RoutineCall: the call block is malformed."},
      {{1, 1, 0, handle, 0, args, 0, nullptr, 0}, "% R: dlmhost_RoutineCall: argument 0 is not a variable of this host."},
      {{1, 0, 0, reinterpret_cast<DlmhostRoutine*>(&stranger), 0, nullptr, 0, nullptr, 0},
       "% R: dlmhost_RoutineCall: the routine handle does not come from dlmhost_RoutineFind."},
  };
  for (const auto& c : cases) {
    clearOutput();
    // The cases are const and dlmhost_RoutineCall takes a block it can write to, so each round
    // works on a copy.
    DLMHOST_CALL_BLOCK block = c.block;
    // The name given to guarded becomes the prefix of the message, hence "% R:" in the expected
    // lines.
    EXPECT_THROW(host::guarded("R", [&] { dlmhost_RoutineCall(&block); }), host::CallFailed);
    EXPECT_EQ(lines(), std::vector<std::string>{c.printed});
  }
}

}  // namespace
}  // namespace hosttest
