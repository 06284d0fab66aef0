// The keyword table and result buffer the processor lays out for the host: rows in byte order
// of the upper-case names, unaligned values and flags, widths from the ABI.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "idl_interface/exceptions.h"
#include "idl_interface/keyword_processor.h"
#include "keyword_buffer.h"

namespace {

using IDLInterface::IDLInterfaceException;
using IDLInterface::IDLKeywordProcessor;
using IDLInterface::KeywordEntry;

// Output and Variable rows share one type code and one pointer-wide value and differ only in their
// reference bits. String rows have their own type code, a wider value and no flags at all.
enum class Kind { Output, Variable, String };

constexpr std::int32_t kPointer = sizeof(IDL_VARIABLE*);
// The buffer holds a string keyword's whole host descriptor, not a pointer to it, so the value
// takes 12 bytes on i386 and 16 on x86-64.
constexpr std::int32_t kHostString = sizeof(IDL_STRING);

void declare(IDLKeywordProcessor& processor, const std::string& name, Kind kind) {
  switch (kind) {
    case Kind::Output: processor.addOutputKeyword(name); break;
    case Kind::Variable: processor.addVariableKeyword(name); break;
    case Kind::String: processor.addStringKeyword(name); break;
  }
}

struct Declared {
  std::string name;
  Kind kind;
};

// Each row carries the offsets of both ABIs, and a build compares only its own pair. INIT's
// ARTIST, for example, has its value at 12 and flag at 16 on i386, but 16 and 24 on x86-64.
struct ExpectedRow {
  std::string keyword;
  Kind kind;
  std::int32_t i386Value;
  std::int32_t i386Specified;
  std::int32_t amd64Value;
  std::int32_t amd64Specified;
};

struct WorkedLayout {
  std::string routine;
  std::vector<Declared> declared;  // in the routine's order
  std::vector<ExpectedRow> rows;   // in table order
  // Both sizes include the leading free flag: LOADFILE's three pointer keywords give 4 + 3 * (4 +
  // 4) = 28 bytes on i386 and 4 + 3 * (8 + 4) = 40 on x86-64.
  std::int32_t i386Size;
  std::int32_t amd64Size;
};

// GoogleTest prints a parameter through this operator when a case fails, so the routine's name
// appears instead of a dump of the struct's bytes.
std::ostream& operator<<(std::ostream& out, const WorkedLayout& layout) { return out << layout.routine; }

class WorkedLayouts : public testing::TestWithParam<WorkedLayout> {};

TEST_P(WorkedLayouts, RowsAndBufferFollowTheAbi) {
  const WorkedLayout& layout = GetParam();
  IDLKeywordProcessor processor;
  // Declaring in the routine's order while checking in table order makes the sort observable:
  // SETPROPERTY declares TITLE first, yet its first row must be ALBUM.
  for (const Declared& d : layout.declared) declare(processor, d.name, d.kind);
  processor.buildTable();
  ASSERT_NE(processor.table, nullptr);
  ASSERT_NE(processor.buffer, nullptr);

  // A variable's value is one descriptor pointer, a string's one host string; each value is
  // followed by its 4-byte specified flag, all packed after the 4-byte free flag.
  std::int32_t offset = 4;
  for (std::size_t i = 0; i < layout.rows.size(); ++i) {
    const ExpectedRow& expected = layout.rows[i];
    const IDL_KW_PAR& row = processor.table[i];
    SCOPED_TRACE(expected.keyword);
    // This check is fatal because the next line builds a std::string from the pointer, which is
    // undefined for null. A table with too few rows stops here at its terminator.
    ASSERT_NE(row.keyword, nullptr);
    EXPECT_EQ(std::string(row.keyword), expected.keyword);
    // Comparing addresses, not text, pins down that a row borrows the map key's characters.
    // Erasing an entry from the map while the table is in use would leave its row with a dangling
    // name.
    EXPECT_EQ(row.keyword, processor.keywords.find(expected.keyword)->first.c_str()) << "not the map key's text";
    const std::int32_t width = expected.kind == Kind::String ? kHostString : kPointer;
    EXPECT_EQ(row.type, expected.kind == Kind::String ? IDL_TYP_STRING : IDL_TYP_UNDEF);
    EXPECT_EQ(row.mask, 1);
    const std::uint16_t reference = expected.kind == Kind::Output     ? 0x2000
                                    : expected.kind == Kind::Variable ? 0x3000
                                                                      : 0;
    // The zero bit is masked out, so pointer rows may have it set or clear. String rows get the
    // stricter check below, which also rules that bit out.
    EXPECT_EQ(row.flags & ~IDL_KW_ZERO, reference);
    if (expected.kind == Kind::String) {
      EXPECT_EQ(row.flags, 0);
    }
    // The row's pointer fields carry byte offsets into the buffer, not addresses. For SETPROPERTY
    // on x86-64, ALBUM's value starts at 4, its flag is at 4 + 16 = 20, and ARTIST's value follows
    // at 24.
    EXPECT_EQ(IdlKwOffset(row.value), offset);
    EXPECT_EQ(IdlKwOffset(row.specified), offset + width);
    // The map entry keeps its own copy of the offsets, so it is compared with the row as well; if
    // the two drifted apart, one keyword would have two locations.
    EXPECT_EQ(processor.keywords.at(expected.keyword).valueOffset, IdlKwOffset(row.value));
    EXPECT_EQ(processor.keywords.at(expected.keyword).specifiedOffset, IdlKwOffset(row.specified));
    // The worked numbers of each ABI, written out by hand: the checks above follow the rule.
#if defined(__i386__)
    EXPECT_EQ(IdlKwOffset(row.value), expected.i386Value);
    EXPECT_EQ(IdlKwOffset(row.specified), expected.i386Specified);
#elif defined(__x86_64__)
    EXPECT_EQ(IdlKwOffset(row.value), expected.amd64Value);
    EXPECT_EQ(IdlKwOffset(row.specified), expected.amd64Specified);
#endif
    offset += width + 4;
  }
  // The row after the last expected one must be the terminator, which also proves that the table
  // has no surplus rows.
  const IDL_KW_PAR& end = processor.table[layout.rows.size()];
  EXPECT_EQ(end.keyword, nullptr);
  EXPECT_EQ(end.type, 0);
  EXPECT_EQ(end.mask, 0);
  EXPECT_EQ(end.flags, 0);
  EXPECT_EQ(end.specified, nullptr);
  EXPECT_EQ(end.value, nullptr);
  // After the loop, offset has moved past the last flag, so equality here also excludes padding at
  // the end of the buffer.
  EXPECT_EQ(static_cast<std::int32_t>(sonarel_test::bufferSize(processor)), offset);
#if defined(__i386__)
  EXPECT_EQ(offset, layout.i386Size);
#elif defined(__x86_64__)
  EXPECT_EQ(offset, layout.amd64Size);
#endif
  // The host writes the whole buffer; the sanitizers catch a buffer shorter than the layout.
  sonarel_test::clearBuffer(processor);
}

// The last case mixes letter case and kinds to show that sorting uses the upper-case names. On
// x86-64, ALBUM takes a 16-byte string at 4 and a flag at 20, CALLBACKOBJECT a pointer at 24 and a
// flag at 32, and TITLE a pointer at 36 and a flag at 44, which ends the buffer at 48.
INSTANTIATE_TEST_SUITE_P(
    Routines, WorkedLayouts,
    testing::Values(
        WorkedLayout{"INIT",
                     {{"ALBUM", Kind::Output}, {"ARTIST", Kind::Output}, {"TITLE", Kind::Output},
                      {"CALLBACKOBJECT", Kind::Variable}, {"METHOD", Kind::Variable}},
                     {{"ALBUM", Kind::Output, 4, 8, 4, 12}, {"ARTIST", Kind::Output, 12, 16, 16, 24},
                      {"CALLBACKOBJECT", Kind::Variable, 20, 24, 28, 36}, {"METHOD", Kind::Variable, 28, 32, 40, 48},
                      {"TITLE", Kind::Output, 36, 40, 52, 60}},
                     44, 64},
        WorkedLayout{"GETPROPERTY",
                     {{"ALBUM", Kind::Output}, {"ARTIST", Kind::Output}, {"FILENAME", Kind::Output},
                      {"TITLE", Kind::Output}},
                     {{"ALBUM", Kind::Output, 4, 8, 4, 12}, {"ARTIST", Kind::Output, 12, 16, 16, 24},
                      {"FILENAME", Kind::Output, 20, 24, 28, 36}, {"TITLE", Kind::Output, 28, 32, 40, 48}},
                     36, 52},
        WorkedLayout{"LOADFILE",
                     {{"ALBUM", Kind::Output}, {"ARTIST", Kind::Output}, {"TITLE", Kind::Output}},
                     {{"ALBUM", Kind::Output, 4, 8, 4, 12}, {"ARTIST", Kind::Output, 12, 16, 16, 24},
                      {"TITLE", Kind::Output, 20, 24, 28, 36}},
                     28, 40},
        WorkedLayout{"SETPROPERTY",
                     {{"TITLE", Kind::String}, {"FILENAME", Kind::String}, {"ARTIST", Kind::String},
                      {"ALBUM", Kind::String}},
                     {{"ALBUM", Kind::String, 4, 16, 4, 20}, {"ARTIST", Kind::String, 20, 32, 24, 40},
                      {"FILENAME", Kind::String, 36, 48, 44, 60}, {"TITLE", Kind::String, 52, 64, 64, 80}},
                     68, 84},
        WorkedLayout{"lower-case declarations",
                     {{"title", Kind::Output}, {"Album", Kind::String}, {"callBackObject", Kind::Variable}},
                     {{"ALBUM", Kind::String, 4, 16, 4, 20}, {"CALLBACKOBJECT", Kind::Variable, 20, 24, 24, 32},
                      {"TITLE", Kind::Output, 28, 32, 36, 44}},
                     36, 48}),
    [](const testing::TestParamInfo<WorkedLayout>& info) {
      std::string name;
      // GoogleTest accepts only letters, digits and underscores in these names, so "lower-case
      // declarations" becomes lower_case_declarations. The cast matters because isalnum is
      // undefined for negative char values.
      for (char c : info.param.routine) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

#if defined(__i386__)
// The handwritten offsets hold only for these widths, so a header with other sizes stops the build
// before any case can fail in a confusing way.
static_assert(sizeof(IDL_KW_PAR) == 20);
static_assert(kPointer == 4 && kHostString == 12);
#elif defined(__x86_64__)
static_assert(kPointer == 8 && kHostString == 16);
#endif

TEST(KeywordLayout, EmptyProcessorHasOnlyTheTerminatingRowAndTheFreeFlag) {
  IDLKeywordProcessor processor;
  processor.buildTable();
  ASSERT_NE(processor.table, nullptr);
  ASSERT_NE(processor.buffer, nullptr);
  EXPECT_EQ(processor.table[0].keyword, nullptr);
  EXPECT_EQ(processor.table[0].specified, nullptr);
  EXPECT_EQ(sonarel_test::bufferSize(processor), 4u);
  // The destructor calls IDL_KWFree whenever this flag is nonzero, so the test writes it and does
  // not depend on what a new buffer contains.
  sonarel_test::setFreeFlag(processor, 0);
  EXPECT_TRUE(processor.specifiedKeywords().empty());
}

// The host's integer codes get their own widths too, packed without alignment.
TEST(KeywordLayout, NumericCodesPackUnaligned) {
  IDLKeywordProcessor processor;
  const std::pair<const char*, std::uint8_t> entries[] = {
      {"A_BYTE", IDL_TYP_BYTE}, {"B_VAR", IDL_TYP_UNDEF}, {"C_UINT", IDL_TYP_UINT},
      {"D_LONG", IDL_TYP_LONG}, {"E_ULONG", IDL_TYP_ULONG}};
  // The entries go straight into the map because the add methods used in these tests declare only
  // output, variable and string keywords. The reference stays at its default, which the 0x3000
  // check below relies on.
  for (const auto& [name, type] : entries) {
    KeywordEntry entry;
    entry.type = type;
    entry.name = name;
    entry.zero = true;
    processor.keywords.emplace(name, entry);
  }
  processor.buildTable();
  struct Expected {
    std::int32_t value, specified;
  };
  // Each value starts right after the previous 4-byte flag, whatever its alignment. The byte at 4
  // puts its flag at 5, so the pointer of B_VAR starts at 9; C_UINT then takes two bytes at 13 +
  // kPointer, and the two 4-byte integers follow. The last flag ends at 35 + kPointer, which is 43
  // on x86-64.
  const Expected expected[] = {{4, 5},
                               {9, 9 + kPointer},
                               {13 + kPointer, 15 + kPointer},
                               {19 + kPointer, 23 + kPointer},
                               {27 + kPointer, 31 + kPointer}};
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(processor.table[i].keyword);
    EXPECT_EQ(IdlKwOffset(processor.table[i].value), expected[i].value);
    EXPECT_EQ(IdlKwOffset(processor.table[i].specified), expected[i].specified);
    EXPECT_EQ(processor.table[i].flags & IDL_KW_ZERO, IDL_KW_ZERO);
  }
  EXPECT_EQ(processor.table[1].flags & 0x3000, 0x3000);  // default reference: input variable
  EXPECT_EQ(sonarel_test::bufferSize(processor), static_cast<std::size_t>(35 + kPointer));

  // A descriptor pointer at an odd offset reads back intact (no aligned load of it).
  sonarel_test::clearBuffer(processor);
  IDL_VARIABLE variable{IDL_TYP_LONG, 0, 0, {}};
  sonarel_test::give(processor, "B_VAR", &variable);
  EXPECT_EQ(processor.keywordVariable("B_VAR").variable, &variable);
}

struct Unsupported {
  const char* what;
  std::uint8_t type;
  // Kept as a plain integer so that a case can carry 2 or -1, which the test casts to the
  // enumeration just before use.
  std::int32_t reference;
  std::string message;
};

class UnsupportedEntries : public testing::TestWithParam<Unsupported> {};

// The valid ALBUM sorts ahead of ODD, so the refusal comes after a good row. The table must exist
// afterwards but the buffer must not, and the destructor then has to cope with a processor in that
// half-built state.
TEST_P(UnsupportedEntries, BuildTableRefusesWithoutABuffer) {
  IDLKeywordProcessor processor;
  processor.addOutputKeyword("ALBUM");
  KeywordEntry entry;
  entry.type = GetParam().type;
  entry.reference = static_cast<IDLInterface::KeywordReference>(GetParam().reference);
  entry.name = "ODD";
  processor.keywords.emplace("ODD", entry);
  try {
    processor.buildTable();
    FAIL() << "no exception";
  } catch (const IDLInterfaceException& e) {
    EXPECT_EQ(std::string(e.what()), GetParam().message);
  }
  EXPECT_NE(processor.table, nullptr);
  EXPECT_EQ(processor.buffer, nullptr);
}

// The two reference cases use a supported type code, so only the reference can cause their
// refusal. The two type cases use reference 0 for the same reason.
INSTANTIATE_TEST_SUITE_P(
    Entries, UnsupportedEntries,
    testing::Values(Unsupported{"float", IDL_TYP_FLOAT, 0, "Unsupported variable type in IDLKeywordProcessor"},
                    Unsupported{"structure", IDL_TYP_STRUCT, 0, "Unsupported variable type in IDLKeywordProcessor"},
                    Unsupported{"reference2", IDL_TYP_UNDEF, 2,
                                "Unsupported keyword reference type in IDLKeywordProcessor"},
                    Unsupported{"referenceMinus1", IDL_TYP_UNDEF, -1,
                                "Unsupported keyword reference type in IDLKeywordProcessor"}),
    [](const testing::TestParamInfo<Unsupported>& info) { return std::string(info.param.what); });

TEST(KeywordLayout, RebuildFollowsTheCurrentDeclarations) {
  IDLKeywordProcessor processor;
  processor.addStringKeyword("TITLE");
  processor.buildTable();
  // The next buildTable looks at the old buffer's free flag to decide whether to call IDL_KWFree,
  // so the flag must hold a known zero by then.
  sonarel_test::clearBuffer(processor);
  processor.addOutputKeyword("ALBUM");
  processor.buildTable();
  ASSERT_NE(processor.table[0].keyword, nullptr);
  EXPECT_STREQ(processor.table[0].keyword, "ALBUM");
  EXPECT_STREQ(processor.table[1].keyword, "TITLE");
  // ALBUM now sorts first and pushes TITLE back by one pointer and one flag, from 4 to 16 on
  // x86-64 or to 12 on i386. Offsets taken before a rebuild are therefore stale.
  EXPECT_EQ(IdlKwOffset(processor.table[1].value), 4 + kPointer + 4);
  EXPECT_EQ(processor.table[2].keyword, nullptr);
  sonarel_test::clearBuffer(processor);
}

}  // namespace
