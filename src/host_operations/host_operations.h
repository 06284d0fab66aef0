// The interpreter's side of the module boundary: the host's data layouts and the host
// operations a module calls. The module does not link the host; these symbols bind when the
// host process loads the module, as they do for any interpreter module.
//
// Every record the module hands the host is a plain struct with the documented field order and
// integer widths; pointer fields are pointers, so on i386 the sizes are the documented ones
// (pinned below) and on x86-64 the same rules give pointer-width fields.
#pragma once

#include <cstddef>
#include <cstdint>

#define IDL_HOST_API __attribute__((visibility("default")))

namespace idl {

// Type codes of host variables.
enum TypeCode : std::uint8_t {
  TYP_UNDEF = 0,
  TYP_BYTE = 1,
  TYP_INT = 2,
  TYP_LONG = 3,
  TYP_FLOAT = 4,
  TYP_DOUBLE = 5,
  TYP_COMPLEX = 6,
  TYP_STRING = 7,
  TYP_STRUCT = 8,
  TYP_DCOMPLEX = 9,
  TYP_PTR = 10,
  TYP_OBJREF = 11,
  TYP_UINT = 12,
  TYP_ULONG = 13,
  TYP_LONG64 = 14,
  TYP_ULONG64 = 15,
};

// Flag bits of host variables.
constexpr std::uint8_t V_TEMP = 0x02;
constexpr std::uint8_t V_ARR = 0x04;
constexpr std::uint8_t V_FILE = 0x08;
constexpr std::uint8_t V_STRUCT = 0x20;
constexpr std::uint8_t V_NOT_SCALAR = V_ARR | V_FILE | V_STRUCT;  // 0x2c

// Action codes of messages and errors.
constexpr int MSG_RET = 0;      // print and return
constexpr int MSG_LONGJMP = 2;  // print and end the calling routine (does not return)
constexpr int MSG_QUIET = 4;    // return a failure value without printing

// Code of Message() for a caller-supplied text.
constexpr int MSG_CODE_TEXT = -2;

// A host string: length (0 = empty, text pointer then unused), kind, text.
struct String {
  std::int32_t slen;
  std::int16_t stype;
  char* s;
};

constexpr int MAX_ARRAY_DIM = 8;

// The data block of an array (and of a structure, whose elements are its instances).
struct Array {
  std::uint8_t* data;
  std::int32_t elt_len;  // bytes per element
  std::int32_t n_elts;
  std::int32_t n_dim;
  std::int32_t dim[MAX_ARRAY_DIM];
};

struct StructDef;  // a structure definition; host-owned and opaque to modules

struct StructRef {
  Array* arr;  // first, so that an array flag finds the data block for structures too
  StructDef* sdef;
};

union Value {
  std::uint8_t c;
  std::int16_t i;
  std::int32_t l;
  float f;
  double d;
  String str;
  Array* arr;
  StructRef s;
  std::uint32_t hvid;  // object heap id; 0 is the null object
  std::uint16_t ui;
  std::uint32_t ul;
  std::int64_t l64;
  std::uint64_t ul64;
  struct {
    float r, i;
  } cmp;  // COMPLEX; a DCOMPLEX scalar would not fit the 32-bit layout, so it comes as an array
  std::uint32_t ptrid;  // pointer heap id; 0 is the null pointer
};

// A host variable descriptor.
struct Variable {
  std::uint8_t type;
  std::uint8_t flags;
  Value value;
};

// The keyword list of one call, built by the host; modules only pass it on.
struct KeywordList;

using FunctionEntry = Variable* (*)(int argc, Variable* argv[], KeywordList* argk);
using ProcedureEntry = void (*)(int argc, Variable* argv[], KeywordList* argk);

union RoutineAddress {
  FunctionEntry function;
  ProcedureEntry procedure;
};

// Routine flags.
constexpr std::int32_t ROUTINE_KEYWORDS = 0x02;  // takes a keyword list as third parameter
constexpr std::int32_t ROUTINE_METHOD = 0x20;    // method of the class named before "::"

// Kinds of routine tables.
constexpr int KIND_PROCEDURES = 0;
constexpr int KIND_FUNCTIONS = 1;

struct RoutineEntry {
  RoutineAddress entry;
  const char* name;
  std::uint16_t min_args;
  std::uint16_t max_args;
  std::int32_t flags;
  std::int32_t extra;  // always 0
};

struct MessageEntry {
  const char* name;
  const char* format;
};

struct MessageBlock;  // handle; null means refused

// One tag of a structure definition; a table ends with an all-zero entry.
struct TagDef {
  const char* name;
  std::int32_t* dims;  // {n_dims, size...}, or null for a scalar
  std::int32_t type;
  std::int32_t flags;  // always 0
};

// Keyword table row flags.
constexpr std::uint16_t KW_OUT = 0x2000;    // output: needs a named variable
constexpr std::uint16_t KW_VIN = 0x3000;    // input variable passed by reference
constexpr std::uint16_t KW_ZERO = 0x4000;   // clear the value when not given

// One row of a keyword table; the table ends with a row whose keyword is null.
// `specified` and `value` are byte offsets into the caller's result buffer.
struct KeywordTableEntry {
  const char* keyword;
  std::uint8_t type;
  std::uint8_t unused1;
  std::uint16_t mask;
  std::uint16_t flags;
  std::uint16_t unused2;
  std::int32_t specified;
  std::int32_t value;
};

struct RoutineHandle;  // what FindRoutine hands out for a call block

// The block passed to CallRoutine.
struct CallBlock {
  std::uint8_t kind;         // 1
  std::uint8_t argc;         // number of variables in argv
  std::uint16_t reserved0;
  RoutineHandle* routine;    // from FindRoutine
  std::intptr_t reserved1;
  Variable** argv;
  std::intptr_t reserved2;
  Variable* result;          // written by the host during CallRoutine
  std::intptr_t reserved3;
};

#if defined(__i386__)
static_assert(sizeof(Value) == 12 && sizeof(Variable) == 16);
static_assert(sizeof(String) == 12 && offsetof(String, s) == 8);
static_assert(sizeof(RoutineEntry) == 20);
static_assert(sizeof(MessageEntry) == 8);
static_assert(sizeof(TagDef) == 16);
static_assert(sizeof(KeywordTableEntry) == 20 && offsetof(KeywordTableEntry, flags) == 8 &&
              offsetof(KeywordTableEntry, specified) == 12 && offsetof(KeywordTableEntry, value) == 16);
static_assert(sizeof(CallBlock) == 28 && offsetof(CallBlock, routine) == 4 &&
              offsetof(CallBlock, argv) == 12 && offsetof(CallBlock, result) == 20);
#endif

// ---- Host operations ----------------------------------------------------------------------

IDL_HOST_API MessageBlock* DefineMessageBlock(const char* name, int count, const MessageEntry* table);
// Issues message `code` of `block`; `text` fills its "%s".
IDL_HOST_API void MessageFromBlock(MessageBlock* block, int code, int action, const char* text);
// With code MSG_CODE_TEXT, prints `text` as the running routine's error.
IDL_HOST_API void Message(int code, int action, const char* text);

// Returns nonzero when the table is accepted.
IDL_HOST_API int RegisterRoutines(const RoutineEntry* table, int kind, int count);
IDL_HOST_API void RegisterExitHandler(void (*handler)());
// The host copies what it keeps from `tags` during the call.
IDL_HOST_API StructDef* DefineStructure(const char* name, const TagDef* tags);

// The variable holding the instance structure of an object reference.
IDL_HOST_API Variable* ObjectInstance(Variable* objref);
IDL_HOST_API void ErrorNotObjectRef(Variable* v, int action);
IDL_HOST_API void ErrorNotString(Variable* v, int action);
IDL_HOST_API void ErrorNotScalar(Variable* v, int action);

// Fills `buffer` from the call's keyword list as `table` describes.
IDL_HOST_API int ProcessKeywords(int argc, Variable* argv[], KeywordList* argk,
                                 const KeywordTableEntry* table, Variable** plainArgs, int mask,
                                 void* buffer);
// Releases what the last ProcessKeywords allocated.
IDL_HOST_API void FreeKeywords();

// Releases what `destination` held, gives it `source`'s type and value, consumes `source`.
IDL_HOST_API void CopyVariable(Variable* source, Variable* destination);
IDL_HOST_API Variable* TempInteger(int value);
IDL_HOST_API Variable* TempVariable();
// `str` receives its own copy of `text`.
IDL_HOST_API void StoreString(String* str, const char* text);
// Byte offset of tag `name` (upper case) in one structure element, -1 when absent.
IDL_HOST_API std::ptrdiff_t FindStructTag(StructDef* sdef, const char* name, int action,
                                          Variable** tagVariable);
IDL_HOST_API double ToDouble(Variable* v);
IDL_HOST_API void* HostAlloc(std::size_t size, const char* errorText, int action);
IDL_HOST_API void HostFree(void* memory, const char* errorText, int action);

// The four integers are the lookup options: procedures (0), functions (1), argument count
// the caller will pass (2), reserved (0).
IDL_HOST_API RoutineHandle* FindRoutine(const char* name, int procedures, int functions, int argc,
                                        int reserved);
IDL_HOST_API int CallRoutine(CallBlock* block);
IDL_HOST_API void DeleteTemp(Variable* v);

// Nonzero while the user's interrupt (Ctrl-C) waits to be handled by the interpreter: a routine
// that waits (for a sound, say) polls it and returns early. The module does not clear it.
IDL_HOST_API int InterruptPending();

}  // namespace idl
