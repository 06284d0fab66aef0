// Objects: created zeroed with INIT run on them; INIT returning 0 or ending with an error
// leaves no object and runs no CLEANUP; destroying runs CLEANUP once and frees the object.
#include <cstring>

#include "host_test_support.h"

namespace hosttest {
namespace {

// Loads the test module in SetUp and drives its HOSTTEST class through creation, method calls and
// destruction. The tests create an object through a helper that copies the host's temporary
// reference into a named variable, then check host state, printed lines and the module's own
// counters. Those counters are read back by calling a module function through the host. They are
// statics of the library, so the exact counts hold only when a test starts with a freshly loaded
// module.
class Objects : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    ASSERT_TRUE(loadTestModule());
  }
  int count(const char* which) {
    Named w;
    // The module's counter() falls through to "returns" for a name it does not know, so a mistyped
    // name here reads the wrong counter without any error.
    host::setString(w, which);
    Variable* args[] = {w};
    Variable* r = host::call("HOSTTEST_COUNT", true, args);
    const int n = static_cast<int>(IDL_DoubleScalar(r));
    host::freeVariable(r);
    return n;
  }
  // OBJ_NEW('HOSTTEST', mode) into `into`.
  void create(Variable* into, int mode, std::span<const host::Keyword> kws = {}) {
    Named m;
    host::setInteger(m, IDL_TYP_INT, mode);
    Variable* args[] = {m};
    // When INIT ends with an error this call throws, so the copy below is skipped and `into` keeps
    // its earlier value.
    Variable* ref = host::newObject("hosttest", args, kws);
    EXPECT_TRUE(ref->flags & IDL_V_TEMP);
    host::copyValue(ref, into);
    host::freeVariable(ref);
  }
};

TEST_F(Objects, CreationRunsInitOnAZeroedInstance) {
  Named obj;
  create(obj, 1);
  ASSERT_EQ(obj.get()->type, IDL_TYP_OBJREF);
  const std::uint32_t id = obj.get()->value.hvid;
  EXPECT_TRUE(host::objectValid(id));
  EXPECT_EQ(host::objectClass(id), "HOSTTEST");
  EXPECT_EQ(count("inits"), 1);
  Variable* instance = IdlObjectInstance(obj);
  ASSERT_EQ(instance->type, IDL_TYP_STRUCT);
  ASSERT_TRUE(instance->flags & IDL_V_ARR);  // the data block is found through the array flag
  const IDL_ARRAY* block = instance->value.s.arr;
  // No NAME keyword is passed here, so init skips storeName and even the string slot must still be
  // all zero bytes.
  std::vector<std::uint8_t> zeros(static_cast<std::size_t>(block->elt_len), 0);
  EXPECT_EQ(std::memcmp(block->data, zeros.data(), zeros.size()), 0);
  EXPECT_EQ(host::formatValue(obj), "<ObjHeapVar" + std::to_string(id) + "(HOSTTEST)>");
}

TEST_F(Objects, InitKeywordsReachTheInstance) {
  Named obj, name;
  host::setString(name, "tune.wav");
  const host::Keyword kws[] = {{"na", name}};  // an abbreviation
  create(obj, 1, kws);
  Variable* r = host::callMethod(obj, "name", true, {});
  EXPECT_EQ(host::stringOf(r), "tune.wav");
  host::freeVariable(r);
}

TEST_F(Objects, DestroyRunsCleanupOnceAndFreesTheObject) {
  Named obj;
  create(obj, 1);
  const std::uint32_t id = obj.get()->value.hvid;
  host::destroyObject(id);
  EXPECT_FALSE(host::objectValid(id));
  EXPECT_EQ(count("cleanups"), 1);
  // The variable still holds the old id; a second destroy must neither fail nor run CLEANUP again.
  // The printed form then loses its class name.
  host::destroyObject(id);
  EXPECT_EQ(count("cleanups"), 1);
  EXPECT_EQ(host::formatValue(obj), "<ObjHeapVar" + std::to_string(id) + ">");
  EXPECT_THROW(host::callMethod(obj, "play", false, {}), host::CallFailed);
  EXPECT_EQ(lines(), std::vector<std::string>{"% Invalid object reference: <OBJREF   (<ObjHeapVar" +
                                              std::to_string(id) + ">)>."});
}

TEST_F(Objects, InitReturningZeroLeavesTheNullObjectAndNoCleanup) {
  Named obj;
  create(obj, 0);
  // Mode 0 makes INIT return 0, and the caller gets reference 0 instead of an exception.
  EXPECT_EQ(obj.get()->value.hvid, 0u);
  EXPECT_TRUE(host::objects().empty());
  EXPECT_EQ(count("inits"), 1);
  EXPECT_EQ(count("cleanups"), 0);
  EXPECT_EQ(output(), "");
}

TEST_F(Objects, InitEndingWithAnErrorDestroysTheObjectWithoutCleanup) {
  Named obj;
  // Mode 2 makes INIT issue its message with IDL_MSG_LONGJMP, which the caller sees as CallFailed.
  EXPECT_THROW(create(obj, 2), host::CallFailed);
  EXPECT_EQ(lines(), std::vector<std::string>{"% HOSTTEST::INIT: File does not exist!"});
  EXPECT_TRUE(host::objects().empty());
  EXPECT_EQ(count("cleanups"), 0);
}

TEST_F(Objects, AClassWithoutStructureIsUndefined) {
  // The error names the upper-cased class with __DEFINE appended, so "nope" is reported as
  // NOPE__DEFINE.
  EXPECT_THROW(host::newObject("nope", {}), host::CallFailed);
  EXPECT_EQ(lines(), std::vector<std::string>{"% Attempt to call undefined procedure/function: 'NOPE__DEFINE'."});
}

TEST_F(Objects, InstanceStringsAreReleasedWithTheObject) {
  // Under the sanitizers a leak of the NAME text would be reported.
  Named obj, name;
  host::setString(name, "kept until destroy");
  const host::Keyword kws[] = {{"NAME", name}};
  create(obj, 1, kws);
  host::destroyObject(obj.get()->value.hvid);
  EXPECT_TRUE(host::objects().empty());
}

}  // namespace
}  // namespace hosttest
