// Every record of IDL's C interface as the header lays it out, against IDL's published figures
// for x86-64 and i386: the sizes and offsets any module compiled for IDL depends on.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "idl_c_api.h"

namespace {

// Compares the layout the compiler gives each interface record with fixed figures for two
// processors. Every row of the table pairs one measured size or offset with both expected values;
// the first test picks the column for the build's target and names each row that differs. The
// second test pins the numeric codes. Modules are compiled separately and reach fields by offset,
// so a moved field would make them read the wrong bytes without any error from compiler or loader.
struct Field {
  std::string name;
  std::size_t actual;
  std::size_t amd64;
  std::size_t i386;
};

// Builds the row's label and measurement from the same tokens: FIELD(IDL_ARRAY, dim, 40, 20)
// becomes "IDL_ARRAY.dim", offsetof(IDL_ARRAY, dim), 40, 20.
#define FIELD(record, field, amd64, i386) Field{#record "." #field, offsetof(record, field), amd64, i386}
#define SIZE(record, amd64, i386) Field{"sizeof " #record, sizeof(record), amd64, i386}

// The columns differ by pointer width and by alignment. In IDL_VARIABLE the 16-byte value starts
// at 8 on x86-64 but at 4 on i386, giving 24 and 20 bytes. The dim array spans 64 bytes (40 to
// 104) or 32 (20 to 52), eight entries of pointer width either way.
const Field kFigures[] = {
    SIZE(IDL_STRING, 16, 12),
    FIELD(IDL_STRING, slen, 0, 0),
    FIELD(IDL_STRING, stype, 4, 4),
    FIELD(IDL_STRING, s, 8, 8),
    SIZE(IDL_ARRAY, 128, 64),
    FIELD(IDL_ARRAY, elt_len, 0, 0),
    FIELD(IDL_ARRAY, arr_len, 8, 4),
    FIELD(IDL_ARRAY, n_elts, 16, 8),
    FIELD(IDL_ARRAY, data, 24, 12),
    FIELD(IDL_ARRAY, n_dim, 32, 16),
    FIELD(IDL_ARRAY, flags, 33, 17),
    FIELD(IDL_ARRAY, file_unit, 34, 18),
    FIELD(IDL_ARRAY, dim, 40, 20),
    FIELD(IDL_ARRAY, free_cb, 104, 52),
    FIELD(IDL_ARRAY, offset, 112, 56),
    FIELD(IDL_ARRAY, data_guard, 120, 60),
    SIZE(IDL_SREF, 16, 8),
    FIELD(IDL_SREF, arr, 0, 0),
    FIELD(IDL_SREF, sdef, 8, 4),
    SIZE(IDL_ALLTYPES, 16, 16),
    SIZE(IDL_VARIABLE, 24, 20),
    FIELD(IDL_VARIABLE, type, 0, 0),
    FIELD(IDL_VARIABLE, flags, 1, 1),
    FIELD(IDL_VARIABLE, flags2, 2, 2),
    FIELD(IDL_VARIABLE, value, 8, 4),
    SIZE(IDL_HEAP_VARIABLE, 48, 36),
    FIELD(IDL_HEAP_VARIABLE, hash, 0, 0),
    FIELD(IDL_HEAP_VARIABLE, hash_id, 8, 4),
    FIELD(IDL_HEAP_VARIABLE, refcount, 12, 8),
    FIELD(IDL_HEAP_VARIABLE, flags, 16, 12),
    FIELD(IDL_HEAP_VARIABLE, var, 24, 16),
    SIZE(IDL_SYSFUN_DEF2, 32, 20),
    FIELD(IDL_SYSFUN_DEF2, funct_addr, 0, 0),
    FIELD(IDL_SYSFUN_DEF2, name, 8, 4),
    FIELD(IDL_SYSFUN_DEF2, arg_min, 16, 8),
    FIELD(IDL_SYSFUN_DEF2, arg_max, 18, 10),
    FIELD(IDL_SYSFUN_DEF2, flags, 20, 12),
    FIELD(IDL_SYSFUN_DEF2, extra, 24, 16),
    SIZE(IDL_MSG_DEF, 16, 8),
    FIELD(IDL_MSG_DEF, name, 0, 0),
    FIELD(IDL_MSG_DEF, format, 8, 4),
    SIZE(IDL_STRUCT_TAG_DEF, 32, 16),
    FIELD(IDL_STRUCT_TAG_DEF, name, 0, 0),
    FIELD(IDL_STRUCT_TAG_DEF, dims, 8, 4),
    FIELD(IDL_STRUCT_TAG_DEF, type, 16, 8),
    FIELD(IDL_STRUCT_TAG_DEF, flags, 24, 12),
    SIZE(IDL_KW_PAR, 32, 20),
    FIELD(IDL_KW_PAR, keyword, 0, 0),
    FIELD(IDL_KW_PAR, type, 8, 4),
    FIELD(IDL_KW_PAR, mask, 10, 6),
    FIELD(IDL_KW_PAR, flags, 12, 8),
    FIELD(IDL_KW_PAR, specified, 16, 12),
    FIELD(IDL_KW_PAR, value, 24, 16),
    // dlmhost's own call block for the routine-call operations: the module's 28 bytes on i386.
    SIZE(DLMHOST_CALL_BLOCK, 56, 28),
    FIELD(DLMHOST_CALL_BLOCK, kind, 0, 0),
    FIELD(DLMHOST_CALL_BLOCK, argc, 1, 1),
    FIELD(DLMHOST_CALL_BLOCK, routine, 8, 4),
    FIELD(DLMHOST_CALL_BLOCK, argv, 24, 12),
    FIELD(DLMHOST_CALL_BLOCK, result, 40, 20),
    // Scalars of pointer width, and the 16-bit and 32-bit integer kinds.
    SIZE(IDL_MEMINT, 8, 4),
    SIZE(IDL_FILEINT, 8, 4),
    SIZE(IDL_HVID, 4, 4),
    SIZE(IDL_INT, 2, 2),
    SIZE(IDL_LONG, 4, 4),
    SIZE(IDL_LONG64, 8, 8),
};

TEST(CApiLayout, EveryRecordHasIdlsSizesAndOffsets) {
#if defined(__x86_64__)
  // The target decides, not the machine: a 32-bit build on a 64-bit system checks the i386 column.
  for (const Field& f : kFigures) EXPECT_EQ(f.actual, f.amd64) << f.name;
#elif defined(__i386__)
  for (const Field& f : kFigures) EXPECT_EQ(f.actual, f.i386) << f.name;
#else
  // Shows up as skipped, so an unchecked target is not mistaken for a passing one.
  GTEST_SKIP() << "IDL's figures are published for x86-64 and i386 only";
#endif
}

// The codes a module passes by value.
TEST(CApiLayout, CodesAreIdls) {
  EXPECT_EQ(IDL_MSG_RET, 0);
  EXPECT_EQ(IDL_MSG_LONGJMP, 2);
  EXPECT_EQ(IDL_MSG_INFO, 4);
  EXPECT_EQ(IDL_M_NAMED_GENERIC, -2);
  // A mask of three bits: 0x20, 0x08 and 0x04.
  EXPECT_EQ(IDL_V_NOT_SCALAR, 0x2c);
  EXPECT_EQ(IDL_SYSFUN_DEF_F_KEYWORDS | IDL_SYSFUN_DEF_F_METHOD, 0x22);
  EXPECT_EQ(IDL_KW_OUT, 0x2000);
  // Contains the IDL_KW_OUT bit: 0x3000 is 0x2000 plus 0x1000, so testing for that bit alone also
  // matches IDL_KW_VIN.
  EXPECT_EQ(IDL_KW_VIN, 0x3000);
  EXPECT_EQ(IDL_KW_ZERO, 0x4000);
  // Type codes must fit in one byte, since flags follows type at offset 1 in IDL_VARIABLE.
  EXPECT_EQ(IDL_TYP_STRING, 7);
  EXPECT_EQ(IDL_TYP_OBJREF, 11);
  EXPECT_EQ(IDL_TYP_ULONG64, 15);
}

}  // namespace
