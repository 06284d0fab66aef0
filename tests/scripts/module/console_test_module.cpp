// A small module for the console's module tests: IDL_Load registers the functions CT_SUM and
// CT_CALL, the procedure CT_HELLO and the structure CT_THING, as any module does. With
// CONSOLETEST_EXIT_LINE set, its exit handler prints a line (tests of the console's exit paths).
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "host_operations.h"

namespace {

idl::Variable* ctSum(int argc, idl::Variable* argv[], idl::KeywordList*) {
  double total = 0;
  for (int i = 0; i < argc; ++i) total += idl::ToDouble(argv[i]);
  return idl::TempInteger(static_cast<int>(total));
}

// CT_CALL('name', x): calls the IDL-language function `name` with x, as TESTCALLBACK does,
// and returns its result times two.
idl::Variable* ctCall(int, idl::Variable* argv[], idl::KeywordList*) {
  if (argv[0]->type != idl::TYP_STRING) idl::ErrorNotString(argv[0], idl::MSG_LONGJMP);
  const idl::String& name = argv[0]->value.str;
  char text[64] = {};
  if (name.slen > 0) std::memcpy(text, name.s, name.slen < 63 ? name.slen : 63);
  idl::Variable* args[1] = {argv[1]};
  idl::CallBlock block{};
  block.kind = 1;
  block.argc = 1;
  block.routine = idl::FindRoutine(text, 0, 1, 1, 0);
  block.argv = args;
  idl::CallRoutine(&block);
  const double value = block.result ? idl::ToDouble(block.result) : -1;
  if (block.result && (block.result->flags & idl::V_TEMP)) idl::DeleteTemp(block.result);
  return idl::TempInteger(static_cast<int>(2 * value));
}

void ctHello(int, idl::Variable*[], idl::KeywordList*) {
  idl::Message(idl::MSG_CODE_TEXT, idl::MSG_RET, "hello from the test module");
}

void exitHandler() {
  if (!std::getenv("CONSOLETEST_EXIT_LINE")) return;
  constexpr char kLine[] = "consoletest: exit handler ran\n";
  [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, kLine, sizeof kLine - 1);
}

const idl::RoutineEntry kFunctions[] = {
    {idl::RoutineAddress{.function = ctSum}, "CT_SUM", 1, 3, 0, 0},
    {idl::RoutineAddress{.function = ctCall}, "CT_CALL", 2, 2, 0, 0},
};
const idl::RoutineEntry kProcedures[] = {
    {idl::RoutineAddress{.procedure = ctHello}, "CT_HELLO", 0, 0, 0, 0},
};

}  // namespace

extern "C" IDL_HOST_API int IDL_Load() {
  idl::RegisterRoutines(kFunctions, idl::KIND_FUNCTIONS, 2);
  idl::RegisterRoutines(kProcedures, idl::KIND_PROCEDURES, 1);
  const idl::TagDef tags[] = {{"VALUE", nullptr, idl::TYP_LONG, 0}, {nullptr, nullptr, 0, 0}};
  idl::DefineStructure("CT_THING", tags);
  idl::RegisterExitHandler(exitHandler);
  return 1;
}
