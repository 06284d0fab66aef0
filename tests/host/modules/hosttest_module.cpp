// A small module for the host's tests: a message block, a class HOSTTEST with INIT, CLEANUP and
// a few methods, plain routines that issue messages, and an exit handler.
#include <cstring>
#include <stdexcept>
#include <string>

#include "host_operations.h"

namespace {

// A function-local static in an inline function: without -fno-gnu-unique it would pin the
// library in memory after dlclose.
inline int& counter(const std::string& which) {
  static int loads = 0, inits = 0, cleanups = 0, returns = 0;
  if (which == "loads") return loads;
  if (which == "inits") return inits;
  if (which == "cleanups") return cleanups;
  return returns;
}

idl::MessageBlock* block = nullptr;

idl::MessageEntry messages[] = {
    {"HOSTTEST_ERROR", "%NError: %s."},
    {"HOSTTEST_INFO", "%s"},
};

std::string textOf(idl::Variable* v) {
  if (v->type != idl::TYP_STRING || v->value.str.slen == 0) return {};
  return v->value.str.s;
}

int numberOf(idl::Variable* v) { return static_cast<int>(idl::ToDouble(v)); }

// Writes `text` into the instance field NAME of the object in `self`.
void storeName(idl::Variable* self, const char* text) {
  idl::Variable* instance = idl::ObjectInstance(self);
  idl::Variable* tag = nullptr;
  const std::ptrdiff_t offset = idl::FindStructTag(instance->value.s.sdef, "NAME", 4, &tag);
  auto* slot = reinterpret_cast<idl::String*>(instance->value.s.arr->data + offset);
  idl::StoreString(slot, text);
}

// INIT(self [, mode], NAME=string): mode 1 (default) succeeds, 0 returns 0, 2 ends with an error.
idl::Variable* init(int argc, idl::Variable* argv[], idl::KeywordList* argk) {
  ++counter("inits");
  // The result buffer as a module lays it out: free flag, value, specified flag, unaligned.
  constexpr std::int32_t kValue = 4, kGiven = 4 + sizeof(idl::String);
  unsigned char result[kGiven + 4];
  const idl::KeywordTableEntry table[] = {
      {"NAME", idl::TYP_STRING, 0, 1, 0, 0, kGiven, kValue},
      {nullptr, 0, 0, 0, 0, 0, 0, 0},
  };
  idl::ProcessKeywords(argc, argv, argk, table, nullptr, 1, result);
  std::int32_t freeFlag, given;
  std::memcpy(&freeFlag, result, 4);
  std::memcpy(&given, result + kGiven, 4);
  if (given) {
    idl::String name;
    std::memcpy(&name, result + kValue, sizeof name);
    storeName(argv[0], name.slen ? name.s : "");
  }
  if (freeFlag) idl::FreeKeywords();
  const int mode = argc > 1 ? numberOf(argv[1]) : 1;
  if (mode == 2) idl::Message(idl::MSG_CODE_TEXT, idl::MSG_LONGJMP, "File does not exist!");
  return idl::TempInteger(mode == 0 ? 0 : 1);
}

void cleanup(int, idl::Variable*[], idl::KeywordList*) { ++counter("cleanups"); }

// NAME(self): the instance field NAME as a new string.
idl::Variable* name(int, idl::Variable* argv[], idl::KeywordList*) {
  idl::Variable* instance = idl::ObjectInstance(argv[0]);
  idl::Variable* tag = nullptr;
  const std::ptrdiff_t offset = idl::FindStructTag(instance->value.s.sdef, "NAME", 4, &tag);
  const auto* slot = reinterpret_cast<const idl::String*>(instance->value.s.arr->data + offset);
  idl::Variable* out = idl::TempVariable();
  out->type = idl::TYP_STRING;
  out->value.str = idl::String{0, 0, nullptr};
  idl::StoreString(&out->value.str, slot->slen ? slot->s : "");
  return out;
}

idl::Variable* count(int, idl::Variable* argv[], idl::KeywordList*) {
  return idl::TempInteger(counter(textOf(argv[0])));
}

// HOSTTEST_MESSAGE, action, text [, number]: message `number` of the block.
void message(int argc, idl::Variable* argv[], idl::KeywordList*) {
  idl::MessageFromBlock(block, argc > 2 ? numberOf(argv[2]) : 0, numberOf(argv[0]),
                        textOf(argv[1]).c_str());
  ++counter("returns");
}

// HOSTTEST_ERROR, action: the routine's own error text.
void error(int, idl::Variable* argv[], idl::KeywordList*) {
  idl::Message(idl::MSG_CODE_TEXT, numberOf(argv[0]), "File does not exist!");
  ++counter("returns");
}

// HOSTTEST_THROW: lets a standard exception out, which a module must never do.
void thrower(int, idl::Variable*[], idl::KeywordList*) { throw std::runtime_error("escaped"); }

void method(int, idl::Variable* argv[], idl::KeywordList*) {
  idl::ObjectInstance(argv[0]);  // the object comes as argument 0
  ++counter("returns");
}

void onExit() { idl::MessageFromBlock(block, 1, idl::MSG_RET, "exit handler ran"); }

idl::RoutineEntry functions[] = {
    {{.function = init}, "HOSTTEST::INIT", 1, 2, idl::ROUTINE_METHOD | idl::ROUTINE_KEYWORDS, 0},
    {{.function = name}, "HOSTTEST::NAME", 1, 1, idl::ROUTINE_METHOD, 0},
    {{.function = count}, "HOSTTEST_COUNT", 1, 1, 0, 0},
};

idl::RoutineEntry procedures[] = {
    {{.procedure = cleanup}, "HOSTTEST::CLEANUP", 1, 1, idl::ROUTINE_METHOD, 0},
    {{.procedure = method}, "HOSTTEST::PAN", 2, 2, idl::ROUTINE_METHOD, 0},
    {{.procedure = method}, "HOSTTEST::PLAY", 1, 4, idl::ROUTINE_METHOD, 0},
    {{.procedure = message}, "HOSTTEST_MESSAGE", 2, 3, 0, 0},
    {{.procedure = error}, "HOSTTEST_ERROR", 1, 1, 0, 0},
    {{.procedure = thrower}, "HOSTTEST_THROW", 0, 0, 0, 0},
};

}  // namespace

extern "C" __attribute__((visibility("default"))) int IDL_Load() {
  ++counter("loads");
  block = idl::DefineMessageBlock("HostTest", 2, messages);
  if (!block) return 0;
  if (!idl::RegisterRoutines(functions, idl::KIND_FUNCTIONS, 3) ||
      !idl::RegisterRoutines(procedures, idl::KIND_PROCEDURES, 6))
    idl::MessageFromBlock(block, 0, idl::MSG_RET, "Unable to initialize HostTest");
  idl::RegisterExitHandler(onExit);
  // Local data, gone after the call: the host copies what it keeps.
  std::int32_t dims[] = {1, 4};
  const idl::TagDef tags[] = {
      {"BYTES", dims, idl::TYP_BYTE, 0},
      {"NAME", nullptr, idl::TYP_STRING, 0},
      {"COUNT", nullptr, idl::TYP_LONG, 0},
      {nullptr, nullptr, 0, 0},
  };
  idl::DefineStructure("HOSTTEST", tags);
  return 1;
}
