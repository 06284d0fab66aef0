// A module calling an IDL-language routine by name: FindRoutine's handle, CallRoutine with the
// call block, the result left in the block; an unknown name reported by the host.
#include "host_test_support.h"

namespace hosttest {
namespace {

// Exercises a call from module-style code back into a routine defined on the host side. SetUp
// registers TESTCALLBACK, which looks up the routine in `name`, calls it through a call block and
// records what it saw in the fixture's fields. A test defines the target routine, sets `name` and
// `useSelf` if needed, runs callTest and then checks those fields. The last test skips
// TESTCALLBACK and hands malformed blocks straight to CallRoutine.
class RoutineCalls : public HostTest {
 protected:
  // The module's side, as a test routine does it: argument array from HostAlloc, temporaries,
  // FindRoutine with 0, 1, 2, 0, the block, CallRoutine, ToDouble of the result, DeleteTemp.
  void SetUp() override {
    HostTest::SetUp();
    // The lambda captures the fixture by pointer, so `name` and `useSelf` are read when the call
    // runs, not when it is registered; tests may change them up to callTest.
    registerLocal(0, "TESTCALLBACK", true, 1, 1, 0, [this](int, Variable* argv[], idl::KeywordList*) {
      auto** args = static_cast<Variable**>(idl::HostAlloc(2 * sizeof(Variable*), "", idl::MSG_RET));
      // With useSelf the caller's own variable goes into the block, so the routine can be checked
      // to receive that very variable; otherwise a fresh temporary is used.
      args[0] = useSelf ? argv[0] : idl::TempVariable();
      args[1] = idl::TempVariable();
      idl::CallBlock block{};
      block.routine = idl::FindRoutine(name, 0, 1, 2, 0);
      block.kind = 1;
      block.argc = 2;
      block.argv = args;
      // Recorded before CallRoutine, because an error there ends this routine and nothing below it
      // runs.
      passed = {args[0], args[1]};
      idl::CallRoutine(&block);
      // The flag and the number have to be taken before the loop below deletes the result.
      resultWasTemporary = block.result && (block.result->flags & idl::V_TEMP);
      number = idl::ToDouble(block.result);
      // Only temporaries may be deleted here: with useSelf, args[0] is the caller's named variable
      // and must survive.
      for (Variable* v : {block.result, args[0], args[1]})
        if (v->flags & idl::V_TEMP) idl::DeleteTemp(v);
      idl::HostFree(args, "", idl::MSG_RET);
      return idl::TempInteger(1);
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
    // Keeps the pointers themselves, so the comparison with `passed` proves that the same
    // variables arrived, in the same order, and not copies.
    received.assign(args.begin(), args.end());
    // Made with newVariable, not as a temporary, yet the block's result must carry V_TEMP, so the
    // host has to convert it when taking it over.
    Variable* r = host::newVariable();  // the host takes it over
    host::setFloat(r, idl::TYP_DOUBLE, 2.5);
    return r;
  });
  Named ignored;
  Variable* r = callTest(ignored);
  EXPECT_EQ(received, passed);
  EXPECT_TRUE(resultWasTemporary);
  EXPECT_EQ(number, 2.5);
  // This is TESTCALLBACK's own INT 1, right-aligned in eight characters; the routine's 2.5 was
  // seen only through `number`.
  EXPECT_EQ(host::formatValue(r), "       1");
  host::freeVariable(r);
  EXPECT_EQ(output(), "");
}

TEST_F(RoutineCalls, AMethodRoutineGetsTheObjectUnchangedAsItsFirstArgument) {
  ASSERT_TRUE(loadTestModule());
  // Given in lower case while the routine is defined in upper case, so the lookup must ignore
  // case.
  name = "hosttest::mytest";
  useSelf = true;
  Variable* selfSeen = nullptr;
  host::defineUserRoutine("HOSTTEST::MYTEST", true, [&](std::span<Variable* const> args, std::span<const host::Keyword>) {
    selfSeen = args[0];
    Variable* r = host::newTemporary();
    host::setInteger(r, idl::TYP_INT, 1);
    return r;
  });
  Named self;
  Variable* obj = host::newObject("HOSTTEST", {});
  // The reference moves from a temporary into a named variable, because the test needs one that
  // outlives the call.
  host::copyValue(obj, self);
  host::freeVariable(obj);
  host::freeVariable(callTest(self));
  // Compares addresses: an equal copy of the reference would not pass.
  EXPECT_EQ(selfSeen, self.get());
  EXPECT_EQ(self.get()->type, idl::TYP_OBJREF);  // a named object reference is not released
}

TEST_F(RoutineCalls, AnUnknownNameIsReportedByTheHostAndEndsTheCaller) {
  Named ignored;
  EXPECT_THROW(callTest(ignored), host::CallFailed);
  EXPECT_EQ(lines(), std::vector<std::string>{"% Attempt to call undefined function: 'MYTEST'."});
  // Both arguments were recorded, so FindRoutine came back for the unknown name and the caller was
  // ended only at CallRoutine.
  EXPECT_TRUE(passed.size() == 2);
}

TEST_F(RoutineCalls, AFailingRoutineEndsTheCallerWithItsOneMessage) {
  host::defineUserRoutine("MYTEST", true, [](std::span<Variable* const>, std::span<const host::Keyword>) -> Variable* {
    // The undefined procedure throws CallFailed, so the return below is not reached. The failure
    // then passes through both MYTEST and TESTCALLBACK, and must not be printed again at either
    // level.
    host::call("NOTDEFINED", false, {});
    return nullptr;
  });
  Named ignored;
  EXPECT_THROW(callTest(ignored), host::CallFailed);
  EXPECT_EQ(lines(), std::vector<std::string>{"% Attempt to call undefined procedure: 'NOTDEFINED'."});
}

TEST_F(RoutineCalls, ManyCallsLeaveNothingBehind) {
  host::defineUserRoutine("MYTEST", true, [](std::span<Variable* const>, std::span<const host::Keyword>) {
    return idl::TempInteger(3);
  });
  Named ignored;
  // One call runs before the counts are taken, so anything the host sets up once and keeps does
  // not look like a leak.
  host::freeVariable(callTest(ignored));
  const std::size_t temporaries = host::liveTemporaries();
  const std::size_t allocations = host::hostAllocations();
  // Each round allocates an argument array, two argument temporaries and two results; even one
  // left behind per call would raise a count by 10000.
  for (int i = 0; i < 10000; ++i) host::freeVariable(callTest(ignored));
  EXPECT_EQ(host::liveTemporaries(), temporaries);
  EXPECT_EQ(host::hostAllocations(), allocations);
  EXPECT_EQ(number, 3.0);
}

TEST_F(RoutineCalls, MalformedBlocksAreHostErrors) {
  host::defineUserRoutine("MYTEST", true, [](std::span<Variable* const>, std::span<const host::Keyword>) {
    return idl::TempInteger(3);
  });
  idl::RoutineHandle* handle = idl::FindRoutine("MyTest", 0, 1, 2, 0);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(idl::FindRoutine("MYTEST", 1, 0, 2, 0), nullptr);  // no procedure of that name
  // Lives on the test's stack, so the host never created it; it serves both as a foreign argument
  // and, through a cast, as a false routine handle.
  idl::Variable stranger{};
  Variable* args[] = {&stranger};
  // The first case claims two arguments with a null argv, the second passes a variable unknown to
  // the host, and the third has no arguments but a handle that FindRoutine never gave out.
  const struct {
    idl::CallBlock block;
    const char* printed;
  } cases[] = {
      {{1, 2, 0, handle, 0, nullptr, 0, nullptr, 0}, "% R: CallRoutine: the call block is malformed."},
      {{1, 1, 0, handle, 0, args, 0, nullptr, 0}, "% R: CallRoutine: argument 0 is not a variable of this host."},
      {{1, 0, 0, reinterpret_cast<idl::RoutineHandle*>(&stranger), 0, nullptr, 0, nullptr, 0},
       "% R: CallRoutine: the routine handle does not come from FindRoutine."},
  };
  for (const auto& c : cases) {
    clearOutput();
    // CallRoutine takes a writable block, where it leaves the result, so each const case is copied
    // first.
    idl::CallBlock block = c.block;
    EXPECT_THROW(host::guarded("R", [&] { idl::CallRoutine(&block); }), host::CallFailed);
    EXPECT_EQ(lines(), std::vector<std::string>{c.printed});
  }
}

}  // namespace
}  // namespace hosttest
