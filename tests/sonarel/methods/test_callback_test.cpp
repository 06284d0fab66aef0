// TESTCALLBACK and SONAREL::TESTCALLBACK calling the IDL-language routines "mytest" and
// "sonarel::mytest" that the test registers with the host.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "recorded_calls.h"
#include "sonarel_session.h"

namespace methods_test {
namespace {

// The tests register a user routine that marks its arguments and counts its calls, then let the
// module call it through the host. The marks 1111, 2222 and 4242 identify the first argument, the
// second and the result in the recorded releases. A RecordedCalls object records host operations
// while it is in scope, so the tests copy what they need from it before making host calls of their
// own. The remaining tests cover a missing routine, a refused allocation and repeated calls.
class TestCallback : public SonarelSession {
 protected:
  void TearDown() override {
    // The registered routine captures this fixture, so it must be gone before the fixture is. Both
    // names are removed whichever of them the test defined.
    host::removeUserRoutine("mytest", true);
    host::removeUserRoutine("sonarel::mytest", true);
    SonarelSession::TearDown();
  }

  // "mytest": marks its arguments 1111 and 2222 and returns 4242.
  void defineMyTest(const char* name) {
    host::defineUserRoutine(name, true, [this](std::span<Variable* const> args, std::span<const host::Keyword>) {
      // These are bare pointers to arguments that the module may release after the call, so the
      // tests look only at how many there are.
      seen.assign(args.begin(), args.end());
      // Copies the first argument by value before the next line can overwrite it, and keeps the
      // one from the first call only.
      if (!seenSelf && !args.empty()) seenSelf = *args[0];
      // In the method form the first argument is the object reference itself; writing a number
      // into it would destroy the caller's reference.
      if (args.size() >= 1 && args[0]->type != IDL_TYP_OBJREF) host::setInteger(args[0], IDL_TYP_LONG, 1111);
      if (args.size() >= 2) host::setInteger(args[1], IDL_TYP_LONG, 2222);
      ++made;
      // The result is a temporary that passes to the caller. The tests expect the module to
      // release it, and look for 4242 among the released descriptions.
      Variable* result = host::newTemporary();
      host::setInteger(result, IDL_TYP_LONG, 4242);
      return result;
    });
  }

  // The descriptions of the variables released with DeleteTemp, in order.
  static std::vector<std::string> deleted(const RecordedCalls& calls) {
    std::vector<std::string> texts;
    for (const RecordedCall& c : calls.of("IDL_Deltmp")) {
      texts.push_back(c.arguments.empty() ? "" : c.arguments[0]);
    }
    return texts;
  }

  using Variable = IDL_VARIABLE;
  std::vector<Variable*> seen;
  std::optional<Variable> seenSelf;
  std::size_t made = 0;  // results handed to the host by "mytest"
};

bool mentions(const std::string& text, const char* value) { return text.find(value) != std::string::npos; }

TEST_F(TestCallback, FunctionCallsMyTestAndReleasesItsTemporariesInOrder) {
  defineMyTest("mytest");
  IDL_VARIABLE* args[] = {text("ignored")};
  RecordedCalls calls;
  IDL_VARIABLE* result = host::call("TESTCALLBACK", true, args);
  // Releases and counts are taken now because the checks below call IDL_DoubleScalar themselves,
  // which would raise the count of 1 expected from the module.
  const std::vector<std::string> released = deleted(calls);
  const std::vector<RecordedCall> lookups = calls.of("dlmhost_RoutineFind");
  const std::size_t findRoutine = lookups.size();
  const std::size_t callRoutine = calls.count("dlmhost_RoutineCall");
  const std::size_t toDouble = calls.count("IDL_DoubleScalar");
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(IDL_DoubleScalar(result), 1.0);
  host::freeVariable(result);

  // The caller gave one argument but the routine receives two. Both are the module's own
  // variables, which is why the caller's "ignored" is still intact at the end.
  EXPECT_EQ(seen.size(), 2u);
  ASSERT_EQ(findRoutine, 1u);
  // By name, as a function, for a call with two arguments.
  const std::vector<std::string> lookup = lookups[0].arguments;
  ASSERT_EQ(lookup.size(), 5u);
  EXPECT_TRUE(mentions(lookup[0], "mytest")) << lookup[0];
  EXPECT_EQ(std::vector<std::string>(lookup.begin() + 1, lookup.end()),
            (std::vector<std::string>{"0", "1", "2", "0"}));
  EXPECT_EQ(callRoutine, 1u);
  EXPECT_EQ(toDouble, 1u);
  ASSERT_EQ(released.size(), 3u);
  // The result goes first, then the arguments in the order they were passed.
  EXPECT_TRUE(mentions(released[0], "4242")) << released[0];
  EXPECT_TRUE(mentions(released[1], "1111")) << released[1];
  EXPECT_TRUE(mentions(released[2], "2222")) << released[2];
  EXPECT_EQ(host::stringOf(args[0]), "ignored");
}

TEST_F(TestCallback, MethodPassesItsObjectUnchangedAndReleasesOnlyTemporaries) {
  defineMyTest("sonarel::mytest");
  IDL_VARIABLE* self = object(fixture("tone.wav"));
  RecordedCalls calls;
  call(self, "TESTCALLBACK", {number(5)});
  const std::vector<std::string> released = deleted(calls);

  ASSERT_EQ(seen.size(), 2u);
  ASSERT_TRUE(seenSelf.has_value());
  EXPECT_EQ(seenSelf->type, IDL_TYP_OBJREF);
  // The copy taken inside the routine must hold the same heap id as the caller's reference, so the
  // routine got this very object.
  EXPECT_EQ(seenSelf->value.hvid, heapId(self));
  EXPECT_EQ(self->type, IDL_TYP_OBJREF);
  EXPECT_TRUE(host::objectValid(heapId(self)));
  // The object reference is no temporary: only the result and the second argument go.
  ASSERT_EQ(released.size(), 2u);
  EXPECT_TRUE(mentions(released[0], "4242")) << released[0];
  EXPECT_TRUE(mentions(released[1], "2222")) << released[1];
  EXPECT_EQ(property(self, "TITLE"), "Sonarel Tone");
}

// The host ends the call by a longjmp, as IDL does: it takes the call's temporaries back, and the
// module keeps its argument array only until its next call.
TEST_F(TestCallback, AMissingRoutineIsReportedByTheHost) {
  IDL_VARIABLE* args[] = {number(0)};
  // Baselines are taken after the argument exists, so that only what the failing call leaves
  // behind shows up as a difference.
  const std::size_t temporaries = host::liveTemporaries();
  const std::size_t allocations = host::hostAllocations();
  std::string failure;
  {
    RecordedCalls calls;
    try {
      IDL_VARIABLE* result = host::call("TESTCALLBACK", true, args);
      if (result) host::freeVariable(result);
    } catch (const host::CallFailed& e) {
      failure = e.what();
    }
    // The argument array is allocated before the routine is looked up, and the jump out of the
    // call skips its release: one allocation, no free.
    EXPECT_EQ(calls.count("IDL_MemAlloc"), 1u);
    EXPECT_EQ(calls.count("IDL_MemFree"), 0u);
  }
  EXPECT_NE(failure.find("MYTEST"), std::string::npos) << failure;
  EXPECT_EQ(host::liveTemporaries(), temporaries);
  // One more than before is the array still held by the module.
  EXPECT_EQ(host::hostAllocations(), allocations + 1);
  IDL_VARIABLE* self = object(fixture("tone.wav"));
  const std::string methodFailure = failureOf(self, "TESTCALLBACK", {number(0)});
  EXPECT_NE(methodFailure.find("SONAREL::MYTEST"), std::string::npos) << methodFailure;
  EXPECT_EQ(host::liveTemporaries(), temporaries);
  // The second failing call frees the first array and leaves its own, so the total stays at one
  // above the baseline instead of reaching two.
  EXPECT_EQ(host::hostAllocations(), allocations + 1) << "the first call's array went at the second";
  EXPECT_EQ(property(self, "TITLE"), "Sonarel Tone");
}

TEST_F(TestCallback, NoArgumentArrayMeansNoCall) {
  defineMyTest("mytest");
  IDL_VARIABLE* args[] = {number(0)};
  RecordedCalls calls;
  // With the allocation refused the module has no array to pass, so it must skip lookup, call and
  // free, and still return a result.
  calls.refuse("IDL_MemAlloc");
  IDL_VARIABLE* result = host::call("TESTCALLBACK", true, args);
  ASSERT_NE(result, nullptr);
  host::freeVariable(result);
  EXPECT_EQ(calls.count("dlmhost_RoutineFind"), 0u);
  EXPECT_EQ(calls.count("dlmhost_RoutineCall"), 0u);
  EXPECT_EQ(calls.count("IDL_MemFree"), 0u);
  EXPECT_TRUE(seen.empty());
}

// Every call gives back the host memory and the temporaries it took.
TEST_F(TestCallback, TenThousandCallsLeaveNothingBehind) {
  defineMyTest("mytest");
  defineMyTest("sonarel::mytest");
  IDL_VARIABLE* self = object(fixture("tone.wav"));
  // The arguments are made once, before the baselines. Made inside the loop, they would pile up as
  // named variables until TearDown.
  IDL_VARIABLE* args[] = {number(0)};
  const std::vector<IDL_VARIABLE*> methodArgs = {number(0)};
  const std::size_t temporaries = host::liveTemporaries();
  const std::size_t allocations = host::hostAllocations();
  // Each round makes one function call and one method call, and both routines raise the same
  // counter: 5000 rounds give 10000. A single variable or array kept per call would show as
  // thousands in the totals.
  for (int i = 0; i < 5000; ++i) {
    IDL_VARIABLE* result = host::call("TESTCALLBACK", true, args);
    host::freeVariable(result);
    host::callMethod(self, "TESTCALLBACK", false, methodArgs);
  }
  EXPECT_EQ(host::liveTemporaries(), temporaries);
  EXPECT_EQ(host::hostAllocations(), allocations);
  EXPECT_EQ(made, 10000u);
}

}  // namespace
}  // namespace methods_test
