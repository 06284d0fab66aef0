// A small module for the console's module tests: IDL_Load registers the functions CT_SUM and
// CT_CALL, the procedure CT_HELLO and the structure CT_THING, as any module does. With
// CONSOLETEST_EXIT_LINE set, its exit handler prints a line (tests of the console's exit paths).
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "idl_c_api.h"

namespace {

IDL_VARIABLE* ctSum(int argc, IDL_VARIABLE* argv[], char*) {
  double total = 0;
  for (int i = 0; i < argc; ++i) total += IDL_DoubleScalar(argv[i]);
  return IDL_GettmpInt(static_cast<int>(total));
}

// CT_CALL('name', x): calls the IDL-language function `name` with x, as TESTCALLBACK does,
// and returns its result times two.
IDL_VARIABLE* ctCall(int, IDL_VARIABLE* argv[], char*) {
  if (argv[0]->type != IDL_TYP_STRING) IDL_MessageVE_REQSTR(argv[0], IDL_MSG_LONGJMP);
  const IDL_STRING& name = argv[0]->value.str;
  char text[64] = {};
  if (name.slen > 0) std::memcpy(text, name.s, name.slen < 63 ? name.slen : 63);
  IDL_VARIABLE* args[1] = {argv[1]};
  DLMHOST_CALL_BLOCK block{};
  block.kind = 1;
  block.argc = 1;
  block.routine = dlmhost_RoutineFind(text, 0, 1, 1, 0);
  block.argv = args;
  dlmhost_RoutineCall(&block);
  const double value = block.result ? IDL_DoubleScalar(block.result) : -1;
  if (block.result && (block.result->flags & IDL_V_TEMP)) IDL_Deltmp(block.result);
  return IDL_GettmpInt(static_cast<int>(2 * value));
}

void ctHello(int, IDL_VARIABLE*[], char*) {
  IDL_Message(IDL_M_NAMED_GENERIC, IDL_MSG_RET, "hello from the test module");
}

void exitHandler() {
  if (!std::getenv("CONSOLETEST_EXIT_LINE")) return;
  constexpr char kLine[] = "consoletest: exit handler ran\n";
  [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, kLine, sizeof kLine - 1);
}

const IDL_SYSFUN_DEF2 kFunctions[] = {
    {IDL_FUN_RET{.fun = ctSum}, "CT_SUM", 1, 3, 0, nullptr},
    {IDL_FUN_RET{.fun = ctCall}, "CT_CALL", 2, 2, 0, nullptr},
};
const IDL_SYSFUN_DEF2 kProcedures[] = {
    {IDL_FUN_RET{.pro = ctHello}, "CT_HELLO", 0, 0, 0, nullptr},
};

}  // namespace

extern "C" __attribute__((visibility("default"))) int IDL_Load() {
  IDL_SysRtnAdd(kFunctions, IDL_TRUE, 2);
  IDL_SysRtnAdd(kProcedures, IDL_FALSE, 1);
  const IDL_STRUCT_TAG_DEF tags[] = {{"VALUE", nullptr, IdlTagType(IDL_TYP_LONG), 0}, {nullptr, nullptr, nullptr, 0}};
  IDL_MakeStruct("CT_THING", tags);
  IDL_ExitRegister(exitHandler);
  return 1;
}
