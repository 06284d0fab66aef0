// Messages as IDL prints them: "% " in front, "%N" as the running routine's name, and the
// action codes 0 (print, go on), 2 (print, end the routine) and 4 (quiet).
#include "host_test_support.h"

namespace hosttest {
namespace {

class Messages : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    ASSERT_TRUE(loadTestModule());
  }
  int returns() {
    Named which;
    host::setString(which, "returns");
    Variable* args[] = {which};
    Variable* r = host::call("HOSTTEST_COUNT", true, args);
    const int n = static_cast<int>(IDL_DoubleScalar(r));
    host::freeVariable(r);
    return n;
  }
  // HOSTTEST_MESSAGE, action, text [, number]
  void message(int action, const char* text, int number = 0) {
    Named a, t, n;
    host::setInteger(a, IDL_TYP_INT, action);
    host::setString(t, text);
    host::setInteger(n, IDL_TYP_LONG, number);
    Variable* args[] = {a, t, n};
    host::call("HOSTTEST_MESSAGE", false, args);
  }
  void error(int action) {
    Named a;
    host::setInteger(a, IDL_TYP_INT, action);
    Variable* args[] = {a};
    host::call("HOSTTEST_ERROR", false, args);
  }
};

TEST_F(Messages, ActionZeroPrintsWithTheRoutineNameAndReturns) {
  message(IDL_MSG_RET, "it went wrong");
  EXPECT_EQ(lines(), std::vector<std::string>{"% HOSTTEST_MESSAGE: Error: it went wrong."});
  EXPECT_EQ(returns(), 1);
}

TEST_F(Messages, ActionTwoPrintsAndEndsTheRoutine) {
  try {
    error(IDL_MSG_LONGJMP);
    FAIL() << "the call should have failed";
  } catch (const host::CallFailed& e) {
    EXPECT_STREQ(e.what(), "HOSTTEST_ERROR: File does not exist!");
  }
  EXPECT_EQ(lines(), std::vector<std::string>{"% HOSTTEST_ERROR: File does not exist!"});
  EXPECT_EQ(returns(), 0) << "the routine went on after an action-2 message";
}

// Informational, as IDL prints it: the line, and the routine goes on.
TEST_F(Messages, ActionFourPrintsAndReturns) {
  error(IDL_MSG_INFO);
  message(IDL_MSG_INFO, "for your information");
  EXPECT_EQ(lines(), (std::vector<std::string>{"% HOSTTEST_ERROR: File does not exist!",
                                                "% HOSTTEST_MESSAGE: Error: for your information."}));
  EXPECT_EQ(returns(), 2);
}

TEST_F(Messages, PlainFormatsAndEveryLineGetTheirPrefix) {
  message(IDL_MSG_RET, "first\nsecond", 1);
  EXPECT_EQ(lines(), (std::vector<std::string>{"% first", "% second"}));
}

TEST_F(Messages, AMessageNumberOutsideTheBlockIsAHostError) {
  message(IDL_MSG_RET, "x", 2);
  message(IDL_MSG_RET, "x", -1);
  const auto printed = lines();
  ASSERT_EQ(printed.size(), 2u);
  EXPECT_EQ(printed[0],
            "% HOSTTEST_MESSAGE: IDL_MessageFromBlock: message number 2 is outside block HostTest (2 "
            "messages).");
  EXPECT_EQ(returns(), 2);
  // With action 2 the routine still ends, as it asked.
  EXPECT_THROW(message(IDL_MSG_LONGJMP, "x", 7), host::CallFailed);
  EXPECT_EQ(returns(), 2);
}

TEST_F(Messages, HostLevelMessagesHaveNoRoutineName) {
  IDL_Message(IDL_M_NAMED_GENERIC, IDL_MSG_RET, "plain");
  IDL_MessageFromBlock(nullptr, 0, IDL_MSG_RET, "x");
  IDL_Message(17, IDL_MSG_RET, "x");
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "% plain",
                         "% IDL_MessageFromBlock: not a message block of this host.",
                         "% IDL_Message: unknown message code 17.",
                     }));
}

TEST_F(Messages, GuardedTurnsAnActionTwoIntoCallFailed) {
  EXPECT_THROW(host::guarded("SONAREL::INIT",
                             [] { IDL_Message(IDL_M_NAMED_GENERIC, IDL_MSG_LONGJMP, "File does not exist!"); }),
               host::CallFailed);
  EXPECT_EQ(lines(), std::vector<std::string>{"% SONAREL::INIT: File does not exist!"});
}

TEST_F(Messages, TheCallersTextIsPrintedAsItIs) {
  host::guarded("R", [] { IDL_Message(IDL_M_NAMED_GENERIC, IDL_MSG_RET, "100%s done %N"); });
  EXPECT_EQ(lines(), std::vector<std::string>{"% R: 100%s done %N"});
}

struct ArgumentErrorCase {
  void (*operation)(Variable*, int);
  const char* expected;
};

TEST_F(Messages, ArgumentErrorsNameTheVariableOrDescribeTheExpression) {
  Named named, number;
  host::nameVariable(named, "file");
  host::setInteger(named, IDL_TYP_LONG, 3);
  host::setInteger(number, IDL_TYP_INT, 1);
  const ArgumentErrorCase cases[] = {
      {IDL_MessageVE_REQSTR, "% R: String expression required in this context: FILE."},
      {IDL_MessageVE_NOTSCALAR, "% R: Expression must be a scalar in this context: FILE."},
      {IDL_MessageVE_REQOBJREF, "% R: Object reference required in this context: FILE."},
  };
  for (const auto& c : cases) {
    clearOutput();
    EXPECT_THROW(host::guarded("R", [&] { c.operation(named, IDL_MSG_LONGJMP); }), host::CallFailed);
    EXPECT_EQ(lines(), std::vector<std::string>{c.expected});
  }
  clearOutput();
  host::guarded("R", [&] { IDL_MessageVE_REQSTR(number, IDL_MSG_RET); });
  EXPECT_EQ(lines(), std::vector<std::string>{
                         "% R: String expression required in this context: <INT      (       1)>."});
}

}  // namespace
}  // namespace hosttest
