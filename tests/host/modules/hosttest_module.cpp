// A small module for the host's tests: a message block, a class HOSTTEST with INIT, CLEANUP and
// a few methods, plain routines that issue messages, and an exit handler.
#include <cstring>
#include <stdexcept>
#include <string>

#include "idl_c_api.h"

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

IdlMessageBlock* block = nullptr;

IDL_MSG_DEF messages[] = {
    {"HOSTTEST_ERROR", "%NError: %s."},
    {"HOSTTEST_INFO", "%s"},
};

std::string textOf(IDL_VARIABLE* v) {
  if (v->type != IDL_TYP_STRING || v->value.str.slen == 0) return {};
  return v->value.str.s;
}

int numberOf(IDL_VARIABLE* v) { return static_cast<int>(IDL_DoubleScalar(v)); }

// Writes `text` into the instance field NAME of the object in `self`.
void storeName(IDL_VARIABLE* self, const char* text) {
  IDL_VARIABLE* instance = IdlObjectInstance(self);
  IDL_VARIABLE* tag = nullptr;
  const std::ptrdiff_t offset = IDL_StructTagInfoByName(instance->value.s.sdef, "NAME", 4, &tag);
  auto* slot = reinterpret_cast<IDL_STRING*>(instance->value.s.arr->data + offset);
  IDL_StrStore(slot, text);
}

// INIT(self [, mode], NAME=string): mode 1 (default) succeeds, 0 returns 0, 2 ends with an error.
IDL_VARIABLE* init(int argc, IDL_VARIABLE* argv[], char* argk) {
  ++counter("inits");
  // The result buffer as a module lays it out: free flag, value, specified flag, unaligned.
  constexpr std::int32_t kValue = 4, kGiven = 4 + sizeof(IDL_STRING);
  unsigned char result[kGiven + 4];
  const IDL_KW_PAR table[] = {
      {"NAME", IDL_TYP_STRING, 1, 0, IdlKwSpecifiedAt(kGiven), IdlKwValueAt(kValue)},
      {nullptr, 0, 0, 0, nullptr, nullptr},
  };
  IDL_KWProcessByOffset(argc, argv, argk, table, nullptr, 1, result);
  std::int32_t freeFlag, given;
  std::memcpy(&freeFlag, result, 4);
  std::memcpy(&given, result + kGiven, 4);
  if (given) {
    IDL_STRING name;
    std::memcpy(&name, result + kValue, sizeof name);
    storeName(argv[0], name.slen ? name.s : "");
  }
  if (freeFlag) IDL_KWFree();
  const int mode = argc > 1 ? numberOf(argv[1]) : 1;
  if (mode == 2) IDL_Message(IDL_M_NAMED_GENERIC, IDL_MSG_LONGJMP, "File does not exist!");
  return IDL_GettmpInt(mode == 0 ? 0 : 1);
}

void cleanup(int, IDL_VARIABLE*[], char*) { ++counter("cleanups"); }

// NAME(self): the instance field NAME as a new string.
IDL_VARIABLE* name(int, IDL_VARIABLE* argv[], char*) {
  IDL_VARIABLE* instance = IdlObjectInstance(argv[0]);
  IDL_VARIABLE* tag = nullptr;
  const std::ptrdiff_t offset = IDL_StructTagInfoByName(instance->value.s.sdef, "NAME", 4, &tag);
  const auto* slot = reinterpret_cast<const IDL_STRING*>(instance->value.s.arr->data + offset);
  IDL_VARIABLE* out = IDL_Gettmp();
  out->type = IDL_TYP_STRING;
  out->value.str = IDL_STRING{0, 0, nullptr};
  IDL_StrStore(&out->value.str, slot->slen ? slot->s : "");
  return out;
}

IDL_VARIABLE* count(int, IDL_VARIABLE* argv[], char*) {
  return IDL_GettmpInt(counter(textOf(argv[0])));
}

// HOSTTEST_MESSAGE, action, text [, number]: message `number` of the block.
void message(int argc, IDL_VARIABLE* argv[], char*) {
  IDL_MessageFromBlock(block, argc > 2 ? numberOf(argv[2]) : 0, numberOf(argv[0]),
                        textOf(argv[1]).c_str());
  ++counter("returns");
}

// HOSTTEST_ERROR, action: the routine's own error text.
void error(int, IDL_VARIABLE* argv[], char*) {
  IDL_Message(IDL_M_NAMED_GENERIC, numberOf(argv[0]), "File does not exist!");
  ++counter("returns");
}

// HOSTTEST_THROW: lets a standard exception out, which a module must never do.
void thrower(int, IDL_VARIABLE*[], char*) { throw std::runtime_error("escaped"); }

void method(int, IDL_VARIABLE* argv[], char*) {
  IdlObjectInstance(argv[0]);  // the object comes as argument 0
  ++counter("returns");
}

void onExit() { IDL_MessageFromBlock(block, 1, IDL_MSG_RET, "exit handler ran"); }

IDL_SYSFUN_DEF2 functions[] = {
    {{.fun = init}, "HOSTTEST::INIT", 1, 2, IDL_SYSFUN_DEF_F_METHOD | IDL_SYSFUN_DEF_F_KEYWORDS, 0},
    {{.fun = name}, "HOSTTEST::NAME", 1, 1, IDL_SYSFUN_DEF_F_METHOD, 0},
    {{.fun = count}, "HOSTTEST_COUNT", 1, 1, 0, 0},
};

IDL_SYSFUN_DEF2 procedures[] = {
    {{.pro = cleanup}, "HOSTTEST::CLEANUP", 1, 1, IDL_SYSFUN_DEF_F_METHOD, 0},
    {{.pro = method}, "HOSTTEST::PAN", 2, 2, IDL_SYSFUN_DEF_F_METHOD, 0},
    {{.pro = method}, "HOSTTEST::PLAY", 1, 4, IDL_SYSFUN_DEF_F_METHOD, 0},
    {{.pro = message}, "HOSTTEST_MESSAGE", 2, 3, 0, 0},
    {{.pro = error}, "HOSTTEST_ERROR", 1, 1, 0, 0},
    {{.pro = thrower}, "HOSTTEST_THROW", 0, 0, 0, 0},
};

}  // namespace

extern "C" __attribute__((visibility("default"))) int IDL_Load() {
  ++counter("loads");
  block = IDL_MessageDefineBlock("HostTest", 2, messages);
  if (!block) return 0;
  if (!IDL_SysRtnAdd(functions, IDL_TRUE, 3) ||
      !IDL_SysRtnAdd(procedures, IDL_FALSE, 6))
    IDL_MessageFromBlock(block, 0, IDL_MSG_RET, "Unable to initialize HostTest");
  IDL_ExitRegister(onExit);
  // Local data, gone after the call: the host copies what it keeps.
  IDL_MEMINT dims[] = {1, 4};
  const IDL_STRUCT_TAG_DEF tags[] = {
      {"BYTES", dims, IdlTagType(IDL_TYP_BYTE), 0},
      {"NAME", nullptr, IdlTagType(IDL_TYP_STRING), 0},
      {"COUNT", nullptr, IdlTagType(IDL_TYP_LONG), 0},
      {nullptr, nullptr, nullptr, 0},
  };
  IDL_MakeStruct("HOSTTEST", tags);
  return 1;
}
