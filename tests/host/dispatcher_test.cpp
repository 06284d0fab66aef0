// The dispatcher calls routines as the interpreter does: argument counts, keywords only for
// routines that take them, the object as argument 0 of a method, results as temporaries.
#include "host_test_support.h"

namespace hosttest {
namespace {

// Each test starts with a fresh host, the test module loaded and a HOSTTEST object in self.
class Dispatcher : public HostTest {
 protected:
  void SetUp() override {
    // The base class resets the host, so it must run before the module is loaded; afterwards the
    // reset would undo the setup.
    HostTest::SetUp();
    ASSERT_TRUE(loadTestModule());
    Variable* obj = host::newObject("HOSTTEST", {});
    // self gets the value by copy, so the variable returned by newObject is freed here.
    host::copyValue(obj, self);
    host::freeVariable(obj);
  }
  // Returns the text of a CallFailed, which lacks the "% " that starts the printed line. A call
  // that succeeds yields a marker that matches no expected message, and other exceptions pass
  // through to fail the test.
  std::string failure(const std::function<void()>& call) {
    try {
      call();
    } catch (const host::CallFailed& e) {
      return e.what();
    }
    return "(no failure)";
  }
  Named self;
};

TEST_F(Dispatcher, ArgumentCountsOutsideTheLimitsAreRefused) {
  Named a, b, c;
  for (auto args : {std::vector<Variable*>{self}, std::vector<Variable*>{self, a, b}}) {
    // Output accumulates within a test; without this the second round would also see the line of
    // the first.
    clearOutput();
    // host::call adds no object, so self is passed by hand and counts: the lists hold one and
    // three arguments.
    EXPECT_EQ(failure([&] { host::call("HOSTTEST::PAN", false, args); }),
              "HOSTTEST::PAN: Incorrect number of arguments.");
    EXPECT_EQ(lines(), std::vector<std::string>{"% HOSTTEST::PAN: Incorrect number of arguments."});
  }
  clearOutput();
  Variable* four[] = {self, a, b, c};
  host::call("HOSTTEST::PLAY", false, four);  // 1 to 4 arguments, self included
  EXPECT_EQ(output(), "");
}

TEST_F(Dispatcher, KeywordsAreRefusedForARoutineThatTakesNone) {
  Named volume;
  host::setInteger(volume, IDL_TYP_INT, 5);
  const host::Keyword kw[] = {{"volume", volume}};
  // The keyword is given in lower case and reported in upper case. The refusal has to show both in
  // the exception and in the printed output.
  EXPECT_EQ(failure([&] { host::callMethod(self, "play", false, {}, kw); }),
            "Keyword VOLUME not allowed in call to: HOSTTEST::PLAY");
  EXPECT_EQ(lines(), std::vector<std::string>{"% Keyword VOLUME not allowed in call to: HOSTTEST::PLAY"});
}

TEST_F(Dispatcher, AMethodGetsItsObjectAsArgumentZero) {
  Variable* seen = nullptr;
  int argc = -1;
  // The body writes to locals by reference, so it may run only while this test's variables exist.
  registerLocal(0, "HOSTTEST::PEEK", false, 1, 2, IDL_SYSFUN_DEF_F_METHOD,
                [&](int n, Variable* argv[], char*) -> Variable* {
                  argc = n;
                  seen = argv[0];
                  return nullptr;
                });
  Named extra;
  Variable* args[] = {extra};
  host::callMethod(self, "Peek", false, args);
  // One argument was passed and two arrive, because callMethod puts the object in front.
  EXPECT_EQ(argc, 2);
  // Pointers are compared: the routine must get the caller's own variable, not a copy.
  EXPECT_EQ(seen, self.get());
}

TEST_F(Dispatcher, UnknownRoutinesAndUnusableObjectsAreReported) {
  Named nullObject, number;
  host::setObject(nullObject, 0);
  host::setInteger(number, IDL_TYP_INT, 1);
  // The expected texts include the padding of formatted values, so their blanks count. The same
  // missing name is reported as a procedure or a function depending on the second argument of
  // host::call.
  const struct {
    std::function<void()> call;
    const char* printed;
  } cases[] = {
      {[] { host::call("nothere", false, {}); }, "% Attempt to call undefined procedure: 'NOTHERE'."},
      {[] { host::call("nothere", true, {}); }, "% Attempt to call undefined function: 'NOTHERE'."},
      {[&] { host::callMethod(self, "fly", false, {}); }, "% Attempt to call undefined method: 'HOSTTEST::FLY'."},
      {[&] { host::callMethod(nullObject, "play", false, {}); },
       "% Unable to invoke method on NULL object reference: <OBJREF   (<NullObject>)>."},
      {[&] { host::callMethod(number, "play", false, {}); },
       "% Object reference required in this context: <INT      (       1)>."},
  };
  for (const auto& c : cases) {
    clearOutput();
    EXPECT_THROW(c.call(), host::CallFailed) << c.printed;
    EXPECT_EQ(lines(), std::vector<std::string>{c.printed});
  }
}

TEST_F(Dispatcher, AnExceptionLeavingAModuleRoutineIsReportedNotFatal) {
  // The text of the escaped exception is carried inside the CallFailed, after the routine's name.
  EXPECT_EQ(failure([] { host::call("HOSTTEST_THROW", false, {}); }),
            "HOSTTEST_THROW: An exception left the routine: escaped.");
  // The host goes on.
  host::callMethod(self, "play", false, {});
}

TEST_F(Dispatcher, FunctionResultsComeBackAsTemporaries) {
  Named kept;
  host::setInteger(kept, IDL_TYP_LONG, 42);
  registerLocal(0, "GIVE_NAMED", true, 0, 0, 0,
                [&](int, Variable*[], char*) { return kept.get(); });
  // A second slot is needed: reusing slot 0 would replace the first body, and both names would run
  // this one.
  registerLocal(1, "GIVE_NOTHING", true, 0, 0, 0,
                [](int, Variable*[], char*) -> Variable* { return nullptr; });
  Variable* r = host::call("give_named", true, {});
  ASSERT_NE(r, kept.get());  // a copy: the named variable stays the caller's
  EXPECT_TRUE(r->flags & IDL_V_TEMP);
  EXPECT_EQ(r->value.l, 42);
  // The caller owns the returned temporary and has to free it.
  host::freeVariable(r);
  // A null result is an error for a function, while the procedure in the PEEK test returns null
  // without harm.
  EXPECT_EQ(failure([] { host::call("GIVE_NOTHING", true, {}); }),
            "GIVE_NOTHING: Function returned no usable result.");
}

TEST_F(Dispatcher, IdlLanguageRoutinesRunWithArgumentsAndKeywords) {
  std::vector<std::string> seen;
  host::defineUserRoutine("hosttest::mytest", true,
                          [&](std::span<Variable* const> args, std::span<const host::Keyword> kws) {
                            seen.push_back(std::to_string(args.size()));
                            // The name arrives as the caller wrote it. A keyword passed with a
                            // null variable shows up here as the integer 1, padded to eight
                            // characters.
                            for (const auto& k : kws) seen.push_back(k.name + "=" + host::formatValue(k.variable));
                            Variable* r = host::newTemporary();
                            host::setInteger(r, IDL_TYP_INT, 7);
                            return r;
                          });
  const host::RoutineInfo* info = host::findRoutine("HOSTTEST::MYTEST", true);
  ASSERT_NE(info, nullptr);
  // defineUserRoutine was given no flags, yet the routine is marked as a method; its module name
  // is empty.
  EXPECT_TRUE(info->flags & IDL_SYSFUN_DEF_F_METHOD);
  EXPECT_EQ(info->module, "");
  const host::Keyword kw[] = {{"flag", nullptr}};  // /FLAG
  Variable* r = host::callMethod(self, "MYTEST", true, {}, kw);
  // The "1" is the argument count: no arguments were passed, so it is the object alone.
  EXPECT_EQ(seen, (std::vector<std::string>{"1", "flag=       1"}));
  EXPECT_EQ(host::formatValue(r), "       7");
  host::freeVariable(r);
  // Definition, lookup and removal each spell the name in a different case and must still mean the
  // same routine.
  host::removeUserRoutine("HostTest::MyTest", true);
  EXPECT_EQ(host::findRoutine("HOSTTEST::MYTEST", true), nullptr);
}

}  // namespace
}  // namespace hosttest
