// The recorder sees every host operation with its salient arguments, in order; the fault plan
// makes the n-th call of a named operation refuse as the operation table says.
#include "host/testing/fault_plan.h"
#include "host/testing/recorder.h"
#include "host/operations.h"
#include "host_test_support.h"

namespace hosttest {
namespace {

using host::testing::FaultPlan;
using host::testing::Recorder;

class TestingSupport : public HostTest {};

TEST_F(TestingSupport, TheRecorderSeesAModuleLoadInOrder) {
  Recorder recorder;
  ASSERT_TRUE(loadTestModule());
  EXPECT_EQ(recorder.operations(),
            (std::vector<std::string>{"IDL_MessageDefineBlock", "IDL_SysRtnAdd", "IDL_SysRtnAdd",
                                      "IDL_ExitRegister", "IDL_MakeStruct"}));
  const auto& calls = recorder.calls();
  EXPECT_EQ(calls[0].arguments, (std::vector<std::string>{"\"HostTest\"", "2"}));
  EXPECT_EQ(calls[1].arguments[0], "1");  // functions
  EXPECT_EQ(calls[1].arguments[2], "HOSTTEST::INIT 1 2 0x22");
  // The tag table as it was during the call, with its terminating entry.
  EXPECT_EQ(calls[4].arguments, (std::vector<std::string>{"\"HOSTTEST\"", "\"BYTES\" 1 {1,4}",
                                                          "\"NAME\" 7", "\"COUNT\" 3", "(end)"}));
}

TEST_F(TestingSupport, AFaultPlanRefusesTheNthCall) {
  Recorder recorder;
  FaultPlan plan;
  plan.refuse("IDL_SysRtnAdd", 2);
  ASSERT_TRUE(loadTestModule());
  EXPECT_EQ(plan.refusals(), 1);
  EXPECT_EQ(recorder.count("IDL_SysRtnAdd"), 2u);
  EXPECT_TRUE(recorder.callsOf("IDL_SysRtnAdd")[1].refused);
  EXPECT_FALSE(recorder.callsOf("IDL_SysRtnAdd")[0].refused);
  EXPECT_NE(host::findRoutine("HOSTTEST_COUNT", true), nullptr);   // the first table went in
  EXPECT_EQ(host::findRoutine("HOSTTEST_ERROR", false), nullptr);  // the second was refused
  const auto messages = recorder.callsOf("IDL_MessageFromBlock");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].arguments,
            (std::vector<std::string>{"HostTest", "0", "0", "\"Unable to initialize HostTest\""}));
  EXPECT_EQ(lines(), std::vector<std::string>{"% Error: Unable to initialize HostTest."});
}

TEST_F(TestingSupport, ARefusedMessageBlockFailsTheLoad) {
  FaultPlan plan;
  plan.refuse("IDL_MessageDefineBlock");
  Recorder recorder;
  EXPECT_FALSE(loadTestModule());
  EXPECT_EQ(recorder.operations(), std::vector<std::string>{"IDL_MessageDefineBlock"});
}

// The console's Ctrl-C flag as a module polls it; a reset of the host clears it.
TEST_F(TestingSupport, InterruptPendingReportsTheFlagTheConsoleSets) {
  Recorder recorder;
  EXPECT_EQ(IDL_BailOut(0), 0);
  host::setInterruptPending(true);
  EXPECT_EQ(IDL_BailOut(0), 1);
  {
    FaultPlan plan;
    plan.refuse("IDL_BailOut");
    EXPECT_EQ(IDL_BailOut(0), 0) << "a refusal reports no interrupt";
  }
  EXPECT_EQ(recorder.count("IDL_BailOut"), 3u);
  host::resetHost();
  EXPECT_FALSE(host::interruptPending());
  EXPECT_EQ(IDL_BailOut(0), 0);
}

// The other host types cross as IDL lays them out; a COMPLEX scalar fits the variable.
TEST_F(TestingSupport, SixtyFourBitAndComplexTypesHaveTheirSizes) {
  EXPECT_EQ(host::elementSize(IDL_TYP_LONG64), 8u);
  EXPECT_EQ(host::elementSize(IDL_TYP_ULONG64), 8u);
  EXPECT_EQ(host::elementSize(IDL_TYP_COMPLEX), 8u);
  EXPECT_EQ(host::elementSize(IDL_TYP_DCOMPLEX), 16u);
  EXPECT_EQ(host::elementSize(IDL_TYP_PTR), 4u);
  Named big;
  host::setInteger(big, IDL_TYP_LONG64, -(std::int64_t{1} << 40));
  EXPECT_EQ(IDL_DoubleScalar(big), -1099511627776.0);
  EXPECT_EQ(host::describeVariable(big), "<LONG64   (        -1099511627776)>");
  host::setArray(big, IDL_TYP_DCOMPLEX, 3);
  EXPECT_EQ(host::describeVariable(big), "<DCOMPLEX Array[3]>");
}

TEST_F(TestingSupport, RefusalsFollowTheOperationTable) {
  FaultPlan plan;
  plan.refuseAll("IDL_MemAlloc").refuseAll("IDL_StructTagInfoByName").refuseAll("IDL_GettmpInt").refuseAll("dlmhost_RoutineCall");
  EXPECT_EQ(IDL_MemAlloc(8, "", 0), nullptr);
  DLMHOST_CALL_BLOCK block{};
  EXPECT_EQ(dlmhost_RoutineCall(&block), 0);
  EXPECT_EQ(IDL_StructTagInfoByName(nullptr, "X", IDL_MSG_INFO, nullptr), -1);
  EXPECT_THROW(host::guarded("R", [] { IDL_GettmpInt(1); }), host::CallFailed);
  EXPECT_EQ(lines(), std::vector<std::string>{"% R: Operation refused: IDL_GettmpInt."});
  EXPECT_EQ(plan.refusals(), 4);
  EXPECT_THROW(plan.refuse("NoSuchOperation"), std::invalid_argument);
  EXPECT_THROW(plan.refuse("IDL_MemAlloc", 0), std::invalid_argument);
}

TEST_F(TestingSupport, TheTableListsEveryOperationOnce) {
  const auto table = host::operationTable();
  EXPECT_EQ(table.size(), 30u);
  for (const auto& op : table) EXPECT_EQ(host::findOperation(op.name), &op);
}

TEST_F(TestingSupport, WithoutRecorderOrPlanTheHookIsGone) {
  { Recorder r; EXPECT_TRUE(host::operationHookSet()); }
  EXPECT_FALSE(host::operationHookSet());
}

}  // namespace
}  // namespace hosttest
