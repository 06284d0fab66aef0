// An interpreter process that exports IDL's functions for modules and nothing of dlmhost's: every
// function of IDL's interface the modules may call, as a stub that must never run. Loading a
// module here with RTLD_NOW shows that it needs nothing else of its host.
//   stub_interpreter MODULE.so...   exit 0 when every module loads, 1 with the loader's text
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "idl_c_api.h"

namespace {
[[noreturn]] void notHere(const char* name) {
  std::fprintf(stderr, "stub_interpreter: %s was called\n", name);
  std::abort();
}
}  // namespace

// The stubs: IDL's functions by name and parameters.
extern "C" {
#define STUB(ret, name, params) \
  __attribute__((visibility("default"))) ret name params { notHere(#name); }
STUB(IDL_MSG_BLOCK, IDL_MessageDefineBlock, (const char*, int, const IDL_MSG_DEF*))
STUB(void, IDL_MessageFromBlock, (IDL_MSG_BLOCK, int, int, ...))
STUB(void, IDL_Message, (int, int, ...))
STUB(int, IDL_SysRtnAdd, (const IDL_SYSFUN_DEF2*, int, int))
STUB(void, IDL_ExitRegister, (void (*)()))
STUB(IDL_StructDefPtr, IDL_MakeStruct, (const char*, const IDL_STRUCT_TAG_DEF*))
STUB(IDL_HEAP_VPTR, IDL_HeapVarHashFind, (IDL_HVID))
STUB(void, IDL_MessageVE_REQOBJREF, (IDL_VPTR, int))
STUB(void, IDL_MessageVE_REQSTR, (IDL_VPTR, int))
STUB(void, IDL_MessageVE_NOTSCALAR, (IDL_VPTR, int))
STUB(int, IDL_KWProcessByOffset, (int, IDL_VPTR*, char*, const IDL_KW_PAR*, IDL_VPTR*, int, void*))
STUB(void, IDL_KWFree, (void))
STUB(void, IDL_VarCopy, (IDL_VPTR, IDL_VPTR))
STUB(IDL_VPTR, IDL_Gettmp, (void))
STUB(IDL_VPTR, IDL_GettmpInt, (IDL_INT))
STUB(IDL_VPTR, IDL_GettmpLong, (IDL_LONG))
STUB(IDL_VPTR, IDL_StrToSTRING, (const char*))
STUB(void, IDL_Deltmp, (IDL_VPTR))
STUB(void, IDL_StrStore, (IDL_STRING*, const char*))
STUB(char*, IDL_VarGetString, (IDL_VPTR))
STUB(IDL_MEMINT, IDL_StructTagInfoByName, (IDL_StructDefPtr, const char*, int, IDL_VPTR*))
STUB(double, IDL_DoubleScalar, (IDL_VPTR))
STUB(void*, IDL_MemAlloc, (IDL_MEMINT, const char*, int))
STUB(void, IDL_MemFree, (void*, const char*, int))
STUB(void, IDL_VarGetData, (IDL_VPTR, IDL_MEMINT*, char**, int))
STUB(char*, IDL_MakeTempArray, (int, int, IDL_MEMINT[], int, IDL_VPTR*))
STUB(char*, IDL_MakeTempStructVector, (IDL_StructDefPtr, IDL_MEMINT, IDL_VPTR*, int))
STUB(int, IDL_BailOut, (int))
STUB(int, IDL_ExecuteStr, (char*))
#undef STUB
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  for (int i = 1; i < argc; ++i) {
    void* module = dlopen(argv[i], RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      std::printf("%s\n", dlerror());
      return 1;
    }
    std::printf("loaded %s\n", argv[i]);
  }
  return 0;
}
