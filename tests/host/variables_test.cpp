// Variables, temporaries and the value operations modules rely on.
#include <cmath>
#include <cstring>

#include "host_test_support.h"

namespace hosttest {
namespace {

// Exercises the host's variable, string, temporary and memory calls as a module would use them.
// Each test fills a Named variable or a temporary through the host:: setters, runs one of the IDL_
// calls on it, and reads back the type, flags and text or a live count. A call that must fail runs
// inside host::guarded, where the failure arrives as host::CallFailed and the printed line carries
// the name given there, "R". Printed text gathers during a test, so tests with several messages
// clear it between cases.
class Variables : public HostTest {};

TEST_F(Variables, CopyVariableConsumesATemporaryAndReplacesTheOldValue) {
  Named out;
  host::setString(out, "old text");
  // Counted before the temporary exists, so an equal count after the copy means that the copy gave
  // it back.
  const std::size_t before = host::liveTemporaries();
  Variable* t = IDL_Gettmp();
  t->type = IDL_TYP_STRING;
  // The record must be a valid empty string first, because IDL_StrStore releases the text it finds
  // there.
  t->value.str = IDL_STRING{0, 0, nullptr};
  IDL_StrStore(&t->value.str, "Unknown");
  IDL_VarCopy(t, out);
  EXPECT_EQ(host::liveTemporaries(), before);
  EXPECT_EQ(host::stringOf(out), "Unknown");
  // The destination takes the source's value but not its temporary mark; out stays a named
  // variable.
  EXPECT_FALSE(out.get()->flags & IDL_V_TEMP);
  // A number over a string, an array over a number: each time the old value goes.
  Variable* n = IDL_GettmpInt(1);
  IDL_VarCopy(n, out);
  EXPECT_EQ(out.get()->type, IDL_TYP_INT);
  Named arr;
  host::setArray(arr, IDL_TYP_STRING, 3);
  IDL_VarCopy(arr, out);  // a named source is copied, not consumed
  EXPECT_TRUE(out.get()->flags & IDL_V_ARR);
  // Each variable needs its own array block, or a write through one would show in the other.
  EXPECT_NE(out.get()->value.arr, arr.get()->value.arr);
  EXPECT_EQ(host::describeVariable(arr), "<STRING   Array[3]>");
}

TEST_F(Variables, CopyVariableRefusesWhatItCannotUse) {
  Named out;
  Variable* t = IDL_Gettmp();
  t->type = 99;
  EXPECT_THROW(host::guarded("R", [&] { IDL_VarCopy(t, out); }), host::CallFailed);
  EXPECT_EQ(lines(), std::vector<std::string>{"% R: IDL_VarCopy: the source has the unknown type code 99."});
  // The refusal comes before out is changed, so a failed copy leaves the destination as it was.
  EXPECT_EQ(out.get()->type, IDL_TYP_UNDEF);
  // A bare record on the stack, obtained from neither Named nor IDL_Gettmp, is refused as a
  // destination.
  IDL_VARIABLE stranger{};
  EXPECT_THROW(host::guarded("R", [&] { IDL_VarCopy(IDL_GettmpInt(1), &stranger); }),
               host::CallFailed);
}

TEST_F(Variables, StoreStringKeepsItsOwnCopy) {
  IDL_STRING s{0, 0, nullptr};
  {
    std::string text = "temporary text";
    IDL_StrStore(&s, text.c_str());
    // Overwrites the caller's text at the same length, so a store that kept only the pointer would
    // now read x's.
    text.assign(text.size(), 'x');
  }
  EXPECT_EQ(std::string(s.s, static_cast<std::size_t>(s.slen)), "temporary text");
  IDL_StrStore(&s, "");
  EXPECT_EQ(s.slen, 0);  // empty: length 0, and the old text released
  Named holder;
  // IDL_StrStore receives only the string record and cannot set the variable's type, so the caller
  // does.
  holder.get()->type = IDL_TYP_STRING;
  IDL_StrStore(&holder.get()->value.str, "held");
  EXPECT_EQ(host::stringOf(holder), "held");
}

TEST_F(Variables, StoreStringLeavesAForeignTextAlone) {
  char foreign[] = "module text";
  // The text is a stack array that no allocator gave out, so releasing it on the word of this
  // field would corrupt memory.
  IDL_STRING s{static_cast<std::int32_t>(std::strlen(foreign)), 1, foreign};  // kind claims ownership
  IDL_StrStore(&s, "new");
  EXPECT_STREQ(foreign, "module text");
  EXPECT_EQ(std::string(s.s, 3), "new");
  IDL_StrStore(&s, "");
}

TEST_F(Variables, ToDoubleReadsEveryScalarNumberAndNumericText) {
  Named v;
  // The setters are lambdas because all cases share v and each must change it only at its turn.
  // Several values catch a wrong signedness: 65535 read as a signed 16-bit number would be -1, and
  // 200 as a signed byte -56.
  const struct {
    std::function<void()> set;
    double expected;
  } cases[] = {
      {[&] { host::setInteger(v, IDL_TYP_BYTE, 200); }, 200},
      {[&] { host::setInteger(v, IDL_TYP_INT, -3); }, -3},
      {[&] { host::setInteger(v, IDL_TYP_LONG, 100000); }, 100000},
      {[&] { host::setInteger(v, IDL_TYP_UINT, 65535); }, 65535},
      {[&] { host::setInteger(v, IDL_TYP_ULONG, 4000000000LL); }, 4000000000.0},
      {[&] { host::setFloat(v, IDL_TYP_FLOAT, 0.5); }, 0.5},
      {[&] { host::setFloat(v, IDL_TYP_DOUBLE, -1.25); }, -1.25},
      {[&] { host::setString(v, " 2.5 "); }, 2.5},
      {[&] { host::setString(v, ""); }, 0},
  };
  for (const auto& c : cases) {
    c.set();
    EXPECT_EQ(IDL_DoubleScalar(v), c.expected) << host::describeVariable(v);
  }
  // Nothing was cleared in the loop, so this covers every case: even the empty string becomes 0
  // without a conversion message.
  EXPECT_EQ(output(), "");
}

TEST_F(Variables, ToDoubleRefusesWhatIsNoNumber) {
  Named v;
  const struct {
    std::function<void()> set;
    const char* printed;
  } cases[] = {
      {[&] { host::clearVariable(v); }, "% R: Variable is undefined: <UNDEFINED>."},
      {[&] { host::setArray(v, IDL_TYP_INT, 3); }, "% R: Expression must be a scalar in this context: <INT      Array[3]>."},
      {[&] { host::setObject(v, 0); }, "% R: Object reference type not allowed in this context: <OBJREF   (<NullObject>)>."},
  };
  for (const auto& c : cases) {
    c.set();
    // Leaves only this case's message for the comparison with lines().
    clearOutput();
    EXPECT_THROW(host::guarded("R", [&] { IDL_DoubleScalar(v); }), host::CallFailed);
    EXPECT_EQ(lines(), std::vector<std::string>{c.printed});
  }
  host::setString(v, "abc");
  clearOutput();
  // Text that is no number is milder than the cases above: the message is printed, the call
  // returns 0 and nothing is thrown.
  host::guarded("R", [&] { EXPECT_EQ(IDL_DoubleScalar(v), 0.0); });
  EXPECT_EQ(lines(), std::vector<std::string>{"% R: Type conversion error: Unable to convert given STRING to Double."});
}

TEST_F(Variables, DeleteTempReleasesOnlyTemporaries) {
  Named named;
  host::setString(named, "stays");
  // A named variable is turned down with a printed line, not an exception, and keeps its value.
  IDL_Deltmp(named);
  EXPECT_EQ(lines(), std::vector<std::string>{"% IDL_Deltmp: the variable is not a temporary of this host."});
  EXPECT_EQ(host::stringOf(named), "stays");
  const std::size_t before = host::liveTemporaries();
  Variable* t = IDL_GettmpInt(1);
  EXPECT_EQ(t->type, IDL_TYP_INT);
  EXPECT_TRUE(t->flags & IDL_V_TEMP);
  EXPECT_EQ(host::liveTemporaries(), before + 1);
  IDL_Deltmp(t);
  EXPECT_EQ(host::liveTemporaries(), before);
}

TEST_F(Variables, PrintFormatsAndDescriptionsFollowIdl) {
  Named v;
  // Numbers are right-aligned in a width fixed by type: 4 for BYTE, 8 for INT and UINT, 12 for
  // LONG and ULONG, 13 for FLOAT, 16 for DOUBLE. A description pads the type name to 9 characters
  // and repeats the printed form; only there does a string get quotes.
  const struct {
    std::function<void()> set;
    const char* printed;
    const char* described;
  } cases[] = {
      {[&] { host::setInteger(v, IDL_TYP_BYTE, 7); }, "   7", "<BYTE     (   7)>"},
      {[&] { host::setInteger(v, IDL_TYP_INT, 1); }, "       1", "<INT      (       1)>"},
      {[&] { host::setInteger(v, IDL_TYP_LONG, -12); }, "         -12", "<LONG     (         -12)>"},
      {[&] { host::setInteger(v, IDL_TYP_UINT, 9); }, "       9", "<UINT     (       9)>"},
      {[&] { host::setInteger(v, IDL_TYP_ULONG, 9); }, "           9", "<ULONG    (           9)>"},
      {[&] { host::setFloat(v, IDL_TYP_FLOAT, 1.5); }, "      1.50000", "<FLOAT    (      1.50000)>"},
      {[&] { host::setFloat(v, IDL_TYP_DOUBLE, 1.0); }, "       1.0000000", "<DOUBLE   (       1.0000000)>"},
      {[&] { host::setString(v, "abc"); }, "abc", "<STRING   ('abc')>"},
      {[&] { host::clearVariable(v); }, "", "<UNDEFINED>"},
  };
  for (const auto& c : cases) {
    c.set();
    EXPECT_EQ(host::formatValue(v), c.printed);
    EXPECT_EQ(host::describeVariable(v), c.described);
  }
}

TEST_F(Variables, HostMemoryIsKnownBlockByBlock) {
  const std::size_t before = host::hostAllocations();
  void* p = IDL_MemAlloc(8, "", IDL_MSG_RET);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(host::hostAllocations(), before + 1);
  int local = 0;
  // An address the host did not hand out is reported and left alone; p stays allocated until its
  // own free below.
  IDL_MemFree(&local, "", IDL_MSG_RET);
  EXPECT_EQ(lines(), std::vector<std::string>{"% IDL_MemFree: the memory does not come from IDL_MemAlloc."});
  IDL_MemFree(p, "", IDL_MSG_RET);
  EXPECT_EQ(host::hostAllocations(), before);
}

}  // namespace
}  // namespace hosttest
