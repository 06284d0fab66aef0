// IDL's C interface for loadable modules, as far as the project's modules and host use it:
// the interpreter's exported functions (C linkage, IDL's names) and the records they exchange,
// laid out as IDL lays them out on x86-64 and on i386. Written from the published figures; the
// layout test and the assertions below pin every size and offset.
//
// A module does not link the interpreter: these symbols bind when the interpreter process
// (IDL, GDL or dlmhost) loads it. Declarations are const-correct where IDL only reads; that
// changes no symbol and no layout.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Scalars ----------------------------------------------------------------------------------

typedef unsigned char UCHAR;
typedef std::int16_t IDL_INT;
typedef std::uint16_t IDL_UINT;
typedef std::int32_t IDL_LONG;
typedef std::uint32_t IDL_ULONG;
typedef std::int64_t IDL_LONG64;
typedef std::uint64_t IDL_ULONG64;
typedef std::intptr_t IDL_MEMINT;   // pointer width, signed
typedef std::intptr_t IDL_FILEINT;  // pointer width, signed
typedef std::intptr_t IDL_PTRINT;
typedef IDL_ULONG IDL_HVID;  // heap id of a pointer or object; 0 is the null one

// Type codes of variables.
enum IdlTypeCode : UCHAR {
  IDL_TYP_UNDEF = 0,
  IDL_TYP_BYTE = 1,
  IDL_TYP_INT = 2,
  IDL_TYP_LONG = 3,
  IDL_TYP_FLOAT = 4,
  IDL_TYP_DOUBLE = 5,
  IDL_TYP_COMPLEX = 6,
  IDL_TYP_STRING = 7,
  IDL_TYP_STRUCT = 8,
  IDL_TYP_DCOMPLEX = 9,
  IDL_TYP_PTR = 10,
  IDL_TYP_OBJREF = 11,
  IDL_TYP_UINT = 12,
  IDL_TYP_ULONG = 13,
  IDL_TYP_LONG64 = 14,
  IDL_TYP_ULONG64 = 15,
};
constexpr int IDL_MAX_TYPE = 15;

// Flag bits of variables.
constexpr UCHAR IDL_V_CONST = 1;
constexpr UCHAR IDL_V_TEMP = 2;
constexpr UCHAR IDL_V_ARR = 4;
constexpr UCHAR IDL_V_FILE = 8;
constexpr UCHAR IDL_V_DYNAMIC = 16;
constexpr UCHAR IDL_V_STRUCT = 32;
constexpr UCHAR IDL_V_NULL = 64;
constexpr UCHAR IDL_V_BOOLEAN = 128;
constexpr UCHAR IDL_V_NOT_SCALAR = IDL_V_ARR | IDL_V_FILE | IDL_V_STRUCT;

// Message actions; attribute bits may be or-ed in above them.
constexpr int IDL_MSG_RET = 0;         // print, return
constexpr int IDL_MSG_EXIT = 1;        // print, end the interpreter
constexpr int IDL_MSG_LONGJMP = 2;     // print, unwind to the interpreter: does not return
constexpr int IDL_MSG_IO_LONGJMP = 3;  // as 2, for input/output errors
constexpr int IDL_MSG_INFO = 4;        // informational: print, return, no error state
constexpr int IDL_MSG_ACTION_MASK = 0xffff;

constexpr int IDL_TRUE = 1;
constexpr int IDL_FALSE = 0;

// Message codes of IDL_Message.
constexpr int IDL_M_GENERIC = -1;        // the text given
constexpr int IDL_M_NAMED_GENERIC = -2;  // the text given, after the running routine's name
constexpr int IDL_M_SYSERR = -4;

// ---- Records ----------------------------------------------------------------------------------

// A string: length (0 = empty, text pointer then unused), kind, text.
struct IDL_STRING {
  int slen;
  short stype;
  char* s;
};

constexpr int IDL_MAX_ARRAY_DIM = 8;
typedef IDL_MEMINT IDL_ARRAY_DIM[IDL_MAX_ARRAY_DIM];
typedef void (*IDL_ARRAY_FREE_CB)(UCHAR* data);

// The data block of an array, and of a structure (whose elements are its instances).
struct IDL_ARRAY {
  IDL_MEMINT elt_len;  // bytes per element
  IDL_MEMINT arr_len;  // bytes in all
  IDL_MEMINT n_elts;
  UCHAR* data;
  UCHAR n_dim;
  UCHAR flags;
  short file_unit;
  IDL_ARRAY_DIM dim;
  IDL_ARRAY_FREE_CB free_cb;
  IDL_FILEINT offset;
  IDL_MEMINT data_guard;
};

struct IdlStructDef;  // a structure definition; the interpreter's, opaque to modules
typedef IdlStructDef* IDL_StructDefPtr;

struct IDL_SREF {
  IDL_ARRAY* arr;  // the elements
  IDL_StructDefPtr sdef;
};

struct IDL_COMPLEX {
  float r, i;
};
struct IDL_DCOMPLEX {
  double r, i;
};

union IDL_ALLTYPES {
  char sc;
  UCHAR c;
  IDL_INT i;
  IDL_UINT ui;
  IDL_LONG l;
  IDL_ULONG ul;
  IDL_LONG64 l64;
  IDL_ULONG64 ul64;
  float f;
  double d;
  IDL_COMPLEX cmp;
  IDL_DCOMPLEX dcmp;
  IDL_STRING str;
  IDL_ARRAY* arr;
  IDL_SREF s;
  IDL_HVID hvid;  // pointers and objects
  IDL_MEMINT memint;
  IDL_FILEINT fileint;
  IDL_PTRINT ptrint;
};

struct IDL_VARIABLE {
  UCHAR type;
  UCHAR flags;
  UCHAR flags2;
  IDL_ALLTYPES value;
};
typedef IDL_VARIABLE* IDL_VPTR;

// What an object's (or a pointer's) heap id leads to; an object's `var` is its instance.
struct IDL_HEAP_VARIABLE {
  IDL_HEAP_VARIABLE* hash;  // the next one in its hash chain
  IDL_HVID hash_id;
  IDL_LONG refcount;
  int flags;
  IDL_VARIABLE var;
};
typedef IDL_HEAP_VARIABLE* IDL_HEAP_VPTR;

// Routines as the interpreter calls them; `argk` only with IDL_SYSFUN_DEF_F_KEYWORDS.
typedef IDL_VPTR (*IDL_SYSRTN_FUN)(int argc, IDL_VPTR argv[], char* argk);
typedef void (*IDL_SYSRTN_PRO)(int argc, IDL_VPTR argv[], char* argk);
typedef void (*IDL_SYSRTN_GENERIC)();

union IDL_FUN_RET {
  IDL_SYSRTN_GENERIC generic;
  IDL_SYSRTN_PRO pro;
  IDL_SYSRTN_FUN fun;
};

// One row of a routine table.
struct IDL_SYSFUN_DEF2 {
  IDL_FUN_RET funct_addr;
  const char* name;
  unsigned short arg_min;  // self counted for a method
  unsigned short arg_max;
  int flags;
  void* extra;
};
constexpr int IDL_SYSFUN_DEF_F_OBSOLETE = 1;
constexpr int IDL_SYSFUN_DEF_F_KEYWORDS = 2;
constexpr int IDL_SYSFUN_DEF_F_METHOD = 32;
constexpr int IDL_SYSFUN_DEF_F_NOPROFILE = 512;
constexpr int IDL_SYSFUN_DEF_F_STATIC = 1024;

// One row of a message table.
struct IDL_MSG_DEF {
  const char* name;
  const char* format;
};
struct IdlMessageBlock;  // the interpreter's, opaque to modules
typedef IdlMessageBlock* IDL_MSG_BLOCK;

// One tag of a structure to define; a table ends with a row whose name is null.
struct IDL_STRUCT_TAG_DEF {
  const char* name;
  IDL_MEMINT* dims;  // null for a scalar; else {n_dims, d1, ...}
  void* type;        // a type code as a pointer, or a structure definition
  UCHAR flags;
};
// A type code as a tag row's `type`.
inline void* IdlTagType(int code) { return reinterpret_cast<void*>(static_cast<std::intptr_t>(code)); }

// One row of a keyword table (rows sorted by keyword, ended by a row whose keyword is null).
// With IDL_KWProcessByOffset `specified` and `value` hold byte offsets into the caller's result
// record, in their pointer-width fields.
struct IDL_KW_PAR {
  const char* keyword;
  UCHAR type;
  unsigned short mask;
  unsigned short flags;
  int* specified;
  char* value;
};
// A byte offset as a row's `specified` or `value` field, and back.
inline int* IdlKwSpecifiedAt(std::intptr_t offset) { return reinterpret_cast<int*>(offset); }
inline char* IdlKwValueAt(std::intptr_t offset) { return reinterpret_cast<char*>(offset); }
inline std::intptr_t IdlKwOffset(const void* field) { return reinterpret_cast<std::intptr_t>(field); }
constexpr unsigned short IDL_KW_ARRAY = 0x1000;
constexpr unsigned short IDL_KW_OUT = 0x2000;
constexpr unsigned short IDL_KW_VIN = 0x3000;  // input variable passed by reference
constexpr unsigned short IDL_KW_ZERO = 0x4000;
constexpr unsigned short IDL_KW_VALUE = 0x8000;


#if defined(__i386__)
static_assert(sizeof(IDL_STRING) == 12 && offsetof(IDL_STRING, s) == 8);
static_assert(sizeof(IDL_ALLTYPES) == 16 && sizeof(IDL_VARIABLE) == 20 && offsetof(IDL_VARIABLE, value) == 4);
static_assert(offsetof(IDL_ARRAY, data) == 12 && offsetof(IDL_ARRAY, n_dim) == 16 && offsetof(IDL_ARRAY, dim) == 20);
static_assert(offsetof(IDL_HEAP_VARIABLE, var) == 16);
static_assert(sizeof(IDL_SYSFUN_DEF2) == 20 && sizeof(IDL_MSG_DEF) == 8 && sizeof(IDL_STRUCT_TAG_DEF) == 16);
static_assert(sizeof(IDL_KW_PAR) == 20 && offsetof(IDL_KW_PAR, flags) == 8 &&
              offsetof(IDL_KW_PAR, specified) == 12 && offsetof(IDL_KW_PAR, value) == 16);
#elif defined(__x86_64__)
static_assert(sizeof(IDL_STRING) == 16 && offsetof(IDL_STRING, s) == 8);
static_assert(sizeof(IDL_ALLTYPES) == 16 && sizeof(IDL_VARIABLE) == 24 && offsetof(IDL_VARIABLE, value) == 8);
static_assert(sizeof(IDL_ARRAY) == 128 && offsetof(IDL_ARRAY, dim) == 40 && offsetof(IDL_ARRAY, data_guard) == 120);
static_assert(sizeof(IDL_HEAP_VARIABLE) == 48 && offsetof(IDL_HEAP_VARIABLE, var) == 24);
static_assert(sizeof(IDL_SYSFUN_DEF2) == 32 && sizeof(IDL_MSG_DEF) == 16 && sizeof(IDL_STRUCT_TAG_DEF) == 32);
static_assert(sizeof(IDL_KW_PAR) == 32 && offsetof(IDL_KW_PAR, flags) == 12 &&
              offsetof(IDL_KW_PAR, specified) == 16 && offsetof(IDL_KW_PAR, value) == 24);
#endif

// ---- The interpreter's functions --------------------------------------------------------------

extern "C" {

IDL_MSG_BLOCK IDL_MessageDefineBlock(const char* name, int n, const IDL_MSG_DEF* defs);
// `code` is the row of the block; the arguments fill the row's format.
void IDL_MessageFromBlock(IDL_MSG_BLOCK block, int code, int action, ...);
// With IDL_M_GENERIC or IDL_M_NAMED_GENERIC, one `const char*`: the text.
void IDL_Message(int code, int action, ...);

// Nonzero when the table is accepted.
int IDL_SysRtnAdd(const IDL_SYSFUN_DEF2* defs, int is_function, int cnt);
void IDL_ExitRegister(void (*proc)());
// The interpreter copies what it keeps from `tags` during the call.
IDL_StructDefPtr IDL_MakeStruct(const char* name, const IDL_STRUCT_TAG_DEF* tags);

// Null when there is no such heap variable.
IDL_HEAP_VPTR IDL_HeapVarHashFind(IDL_HVID id);
void IDL_MessageVE_REQOBJREF(IDL_VPTR v, int action);
void IDL_MessageVE_REQSTR(IDL_VPTR v, int action);
void IDL_MessageVE_NOTSCALAR(IDL_VPTR v, int action);

int IDL_KWProcessByOffset(int argc, IDL_VPTR* argv, char* argk, const IDL_KW_PAR* kw, IDL_VPTR* plain_args,
                          int mask, void* result);
// Releases what the last keyword processing allocated.
void IDL_KWFree(void);

// `dst` takes `src`'s value in place of its own; a temporary `src` is consumed.
void IDL_VarCopy(IDL_VPTR src, IDL_VPTR dst);
IDL_VPTR IDL_Gettmp(void);
IDL_VPTR IDL_GettmpInt(IDL_INT value);
IDL_VPTR IDL_GettmpLong(IDL_LONG value);
IDL_VPTR IDL_StrToSTRING(const char* text);
void IDL_Deltmp(IDL_VPTR v);
// `s` receives its own copy of `text`.
void IDL_StrStore(IDL_STRING* s, const char* text);
char* IDL_VarGetString(IDL_VPTR v);
// Byte offset of tag `name` (upper case) in one element; -1 with a quiet action when absent.
IDL_MEMINT IDL_StructTagInfoByName(IDL_StructDefPtr sdef, const char* name, int msg_action, IDL_VPTR* var);
double IDL_DoubleScalar(IDL_VPTR v);
void* IDL_MemAlloc(IDL_MEMINT n, const char* err_str, int msg_action);
void IDL_MemFree(void* m, const char* err_str, int msg_action);
void IDL_VarGetData(IDL_VPTR v, IDL_MEMINT* n, char** data, int ensure_simple);
// A temporary array of `type` with `n_dim` dimensions; `init` 1 zeroes its data.
char* IDL_MakeTempArray(int type, int n_dim, IDL_MEMINT dim[], int init, IDL_VPTR* var);
constexpr int IDL_ARR_INI_NOP = 0;
constexpr int IDL_ARR_INI_ZERO = 1;
// A temporary vector of `dim` elements of the structure `sdef` (a structure value: `dim` 1 for
// one); `zero` nonzero zeroes them. Returns the data of the elements.
char* IDL_MakeTempStructVector(IDL_StructDefPtr sdef, IDL_MEMINT dim, IDL_VPTR* var, int zero);
// Nonzero while the user's interrupt (Ctrl-C) waits; `stop` 0 only asks.
int IDL_BailOut(int stop);

}  // extern "C"

// The variable holding an object's instance structure; null when the reference leads to none.
inline IDL_VPTR IdlObjectInstance(IDL_VPTR objref) {
  IDL_HEAP_VPTR heap = IDL_HeapVarHashFind(objref->value.hvid);
  return heap ? &heap->var : nullptr;
}

// ---- What IDL's interface lacks: calling a routine written in IDL -----------------------------
//
// dlmhost's own two operations, under names of its own. Modules declare them weak (see
// DLMHOST_WEAK), so that a module loads in an interpreter without them and finds them null there.

struct DlmhostRoutine;  // what dlmhost_RoutineFind hands out for a call block

// The block passed to dlmhost_RoutineCall.
struct DLMHOST_CALL_BLOCK {
  std::uint8_t kind;  // 1
  std::uint8_t argc;  // number of variables in argv
  std::uint16_t reserved0;
  DlmhostRoutine* routine;  // from dlmhost_RoutineFind
  std::intptr_t reserved1;
  IDL_VPTR* argv;
  std::intptr_t reserved2;
  IDL_VPTR result;  // written by the host during the call
  std::intptr_t reserved3;
};
#if defined(__i386__)
static_assert(sizeof(DLMHOST_CALL_BLOCK) == 28 && offsetof(DLMHOST_CALL_BLOCK, routine) == 4 &&
              offsetof(DLMHOST_CALL_BLOCK, argv) == 12 && offsetof(DLMHOST_CALL_BLOCK, result) == 20);
#endif

#if defined(DLMHOST_IMPLEMENTATION)
#define DLMHOST_WEAK
#else
#define DLMHOST_WEAK __attribute__((weak))
#endif

extern "C" {
// The four integers are the lookup options: procedures (0), functions (1), the argument count
// the caller will pass (2), reserved (0). Null when there is no such routine.
DLMHOST_WEAK DlmhostRoutine* dlmhost_RoutineFind(const char* name, int procedures, int functions, int argc,
                                                 int reserved);
// Runs the routine of the block; nonzero when it ran. An error in it unwinds the caller too.
DLMHOST_WEAK int dlmhost_RoutineCall(DLMHOST_CALL_BLOCK* block);
}
