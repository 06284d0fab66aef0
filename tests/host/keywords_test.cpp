// Keyword processing: names matched case-insensitively by unique abbreviation, output rows
// needing named variables, by-reference rows, type-7 rows converting numbers (and setting the
// free flag), specified flags for every row, and malformed tables refused without a stray write.
#include <cstring>
#include <map>
#include <optional>

#include "host_test_support.h"

namespace hosttest {
namespace {

// Type 0 marks a row that receives a Variable pointer instead of a converted value.
struct RowSpec {
  const char* name;
  std::uint8_t type;
  std::uint16_t flags;
};

// Sorted as a module's processor lays them out.
constexpr RowSpec kRows[] = {
    {"ALBUM", 0, IDL_KW_OUT},          {"ARRANGER", IDL_TYP_STRING, 0},
    {"ARTIST", 0, IDL_KW_OUT},         {"CALLBACKOBJECT", 0, IDL_KW_VIN},
    {"COUNT", IDL_TYP_LONG, IDL_KW_ZERO}, {"METHOD", 0, IDL_KW_VIN},
    {"TITLE", IDL_TYP_STRING, 0},
};

std::size_t widthOf(std::uint8_t type) {
  return type == 0 ? sizeof(Variable*) : type == IDL_TYP_STRING ? sizeof(IDL_STRING) : 4;
}

struct Layout {
  std::vector<IDL_KW_PAR> table;
  // Starts at 4 because the first four bytes of the result buffer hold the free flag.
  std::size_t size = 4;
};

Layout layout() {
  Layout l;
  for (const RowSpec& r : kRows) {
    IDL_KW_PAR e{};
    e.keyword = r.name;
    e.type = r.type;
    e.mask = 1;
    e.flags = r.flags;
    e.value = IdlKwValueAt(static_cast<std::intptr_t>(l.size));
    l.size += widthOf(r.type);
    e.specified = IdlKwSpecifiedAt(static_cast<std::intptr_t>(l.size));
    l.size += 4;
    l.table.push_back(e);
  }
  l.table.push_back(IDL_KW_PAR{});
  return l;
}

// What the routine saw after IDL_KWProcessByOffset.
struct Seen {
  // Neither 0 nor 1, so a flag that was not recorded cannot pass for either.
  std::int32_t freeFlag = -1;
  std::map<std::string, std::int32_t> specified;
  std::map<std::string, Variable*> variables;
  std::map<std::string, std::string> strings;
  std::map<std::string, std::int32_t> longs;
};

// Copies the bytes because the packed offsets may not be aligned for T, so reading through a cast
// pointer would be undefined. T must be trivially copyable.
template <class T>
T read(const std::uint8_t* p) {
  T out;
  std::memcpy(&out, p, sizeof out);
  return out;
}

// A HostAlloc block, held by the test around the call: the routine's own frames are left by a
// longjmp when the host ends it, so nothing they hold would be released.
struct HostBlock {
  void* p;
  explicit HostBlock(std::size_t n) : p(IDL_MemAlloc(n, "", IDL_MSG_RET)) {}
  ~HostBlock() { IDL_MemFree(p, "", IDL_MSG_RET); }
};

class Keywords : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    registerLocal(0, "KW_TEST", false, 0, 2, IDL_SYSFUN_DEF_F_KEYWORDS,
                  [this](int argc, Variable* argv[], char* argk) -> Variable* {
                    body(argc, argv, argk);
                    return nullptr;
                  });
    temporaries = host::liveTemporaries();
    allocations = host::hostAllocations();
  }

  void body(int argc, Variable* argv[], char* argk) {
    auto* base = static_cast<std::uint8_t*>(buffer);
    std::memset(base, 0xAA, size);  // what malloc may leave there
    Variable* plain[2] = {nullptr, nullptr};
    const int n = IDL_KWProcessByOffset(argc, argv, argk, table, plain, 1, base);
    EXPECT_EQ(n, argc);
    for (int i = 0; i < argc; ++i) EXPECT_EQ(plain[i], argv[i]);
    Seen s;
    s.freeFlag = read<std::int32_t>(base);
    for (const auto* e = table; e->keyword; ++e) {
      const std::string name = e->keyword;
      s.specified[name] = read<std::int32_t>(base + IdlKwOffset(e->specified));
      if (e->type == 0) s.variables[name] = read<Variable*>(base + IdlKwOffset(e->value));
      if (e->type == IDL_TYP_LONG) s.longs[name] = read<std::int32_t>(base + IdlKwOffset(e->value));
      if (e->type == IDL_TYP_STRING && s.specified[name]) {
        const auto str = read<IDL_STRING>(base + IdlKwOffset(e->value));
        s.strings[name] = str.slen ? std::string(str.s, static_cast<std::size_t>(str.slen)) : "";
      }
    }
    if (s.freeFlag) IDL_KWFree();
    seen = s;
  }

  // Calls KW_TEST with the keywords; the printed error when it failed.
  std::optional<std::string> run(std::vector<host::Keyword> kws, std::vector<Variable*> args = {}) {
    seen.reset();
    clearOutput();
    HostBlock block(size);
    buffer = block.p;
    try {
      host::call("KW_TEST", false, args, kws);
    } catch (const host::CallFailed&) {
      EXPECT_FALSE(seen) << "the routine went on after a keyword error";
      EXPECT_EQ(host::hostAllocations(), allocations + 1) << "only the test's own buffer";
      EXPECT_EQ(host::liveTemporaries(), temporaries);
      return output();
    }
    EXPECT_EQ(output(), "");
    return std::nullopt;
  }

  Layout rows = layout();
  const IDL_KW_PAR* table = rows.table.data();
  std::size_t size = rows.size;
  void* buffer = nullptr;  // the result buffer of the running call
  std::size_t temporaries = 0;
  std::size_t allocations = 0;
  std::optional<Seen> seen;
};

TEST_F(Keywords, NamesMatchInAnyCaseAndByUniqueAbbreviation) {
  Named album, callback;
  Variable* expression = host::newTemporary();
  host::setInteger(expression, IDL_TYP_INT, 3);
  ASSERT_EQ(run({{"al", album}, {"CallBack", expression}, {"method", callback}}), std::nullopt);
  EXPECT_EQ(seen->variables["ALBUM"], album.get());  // by reference: the caller's own variable
  EXPECT_EQ(seen->variables["CALLBACKOBJECT"], expression);  // 0x3000 takes an expression too
  EXPECT_EQ(seen->variables["METHOD"], callback.get());
  host::freeVariable(expression);
}

TEST_F(Keywords, EverySpecifiedFlagIsWrittenAndZeroRowsAreCleared) {
  Named artist;
  ASSERT_EQ(run({{"ARTIST", artist}}), std::nullopt);
  // The std::string makes this a comparison of text; two const char pointers would compare
  // addresses. ARTIST must read 1 and the other rows 0.
  for (const RowSpec& r : kRows) EXPECT_EQ(seen->specified[r.name], r.name == std::string("ARTIST")) << r.name;
  EXPECT_EQ(seen->longs["COUNT"], 0);  // 0x4000: cleared although not given
  EXPECT_EQ(seen->freeFlag, 0);
}

// A keyword without a variable is the slash form, so /COUNT has to store 1 as the value and also
// set the specified flag.
TEST_F(Keywords, SlashKeyIsOne) {
  ASSERT_EQ(run({{"count", nullptr}}), std::nullopt);
  EXPECT_EQ(seen->specified["COUNT"], 1);
  EXPECT_EQ(seen->longs["COUNT"], 1);
}

TEST_F(Keywords, StringRowsLendStringsAndConvertNumbers) {
  Named title, number;
  host::setString(title, "Blue Monday");
  host::setInteger(number, IDL_TYP_INT, 5);
  ASSERT_EQ(run({{"TITLE", title}}), std::nullopt);
  EXPECT_EQ(seen->strings["TITLE"], "Blue Monday");
  EXPECT_EQ(seen->freeFlag, 0) << "a lent string needs no IDL_KWFree";
  ASSERT_EQ(run({{"TITLE", number}, {"arr", title}}), std::nullopt);
  EXPECT_EQ(seen->strings["TITLE"], "       5");  // as STRING(5) gives it
  EXPECT_EQ(seen->strings["ARRANGER"], "Blue Monday");
  EXPECT_EQ(seen->freeFlag, 1) << "a converted number is allocated";
}

TEST_F(Keywords, FreeKeywordsReleasesOnlyTheLastProcessing) {
  Named number;
  host::setInteger(number, IDL_TYP_LONG, 12);
  std::string first, afterFree;
  registerLocal(1, "KW_TWICE", false, 0, 0, IDL_SYSFUN_DEF_F_KEYWORDS,
                [&](int argc, Variable* argv[], char* argk) -> Variable* {
                  HostBlock a(size), b(size);
                  IDL_KWProcessByOffset(argc, argv, argk, table, nullptr, 1, a.p);
                  IDL_KWProcessByOffset(argc, argv, argk, table, nullptr, 1, b.p);
                  const auto* e = &table[6];  // TITLE
                  const auto str = read<IDL_STRING>(static_cast<std::uint8_t*>(a.p) + IdlKwOffset(e->value));
                  first = std::string(str.s, static_cast<std::size_t>(str.slen));
                  IDL_KWFree();  // the second processing's text
                  afterFree = std::string(str.s, static_cast<std::size_t>(str.slen));
                  IDL_KWFree();
                  return nullptr;
                });
  const host::Keyword kws[] = {{"title", number}};
  host::call("KW_TWICE", false, {}, kws);
  EXPECT_EQ(first, "          12");
  EXPECT_EQ(afterFree, first) << "the first processing's text must survive the first IDL_KWFree";
}

// The keyword list is built by a function because the variables exist only while a test runs,
// whereas the parameters are created before that.
struct Refusal {
  const char* label;
  std::function<std::vector<host::Keyword>(Variable* number, Variable* array, Variable* undefined)> keywords;
  const char* printed;
};

// Makes GoogleTest show the label for a parameter instead of its raw bytes.
std::ostream& operator<<(std::ostream& out, const Refusal& c) { return out << c.label; }

class KeywordRefusals : public Keywords, public ::testing::WithParamInterface<Refusal> {};

TEST_P(KeywordRefusals, EndTheRoutineWithIdlsMessage) {
  Named number, array, undefined;
  host::setInteger(number, IDL_TYP_INT, 1);
  host::setArray(array, IDL_TYP_STRING, 2);
  EXPECT_EQ(run(GetParam().keywords(number, array, undefined)), std::string(GetParam().printed) + "\n");
}

// "Ar" fits both ARRANGER and ARTIST. A null variable counts as the expression INT 1, which an
// output row cannot write back to. In the last case the title is converted before X is refused, so
// the checks in run also prove that the converted text was released. The labels become test names
// and must be unique, with only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Host, KeywordRefusals,
    ::testing::Values(
        Refusal{"unknown", [](Variable* n, Variable*, Variable*) { return std::vector<host::Keyword>{{"colour", n}}; },
                "% Keyword COLOUR not allowed in call to: KW_TEST"},
        Refusal{"ambiguous", [](Variable* n, Variable*, Variable*) { return std::vector<host::Keyword>{{"Ar", n}}; },
                "% Ambiguous keyword abbreviation: AR."},
        Refusal{"output_given_an_expression",
                [](Variable*, Variable*, Variable*) { return std::vector<host::Keyword>{{"album", nullptr}}; },
                "% Expression must be named variable in this context: <INT      (       1)>."},
        Refusal{"string_row_given_an_array",
                [](Variable*, Variable* a, Variable*) { return std::vector<host::Keyword>{{"title", a}}; },
                "% KW_TEST: Expression must be a scalar in this context: <STRING   Array[2]>."},
        Refusal{"string_row_given_undefined",
                [](Variable*, Variable*, Variable* u) { return std::vector<host::Keyword>{{"title", u}}; },
                "% KW_TEST: Variable is undefined: <UNDEFINED>."},
        Refusal{"given_twice",
                [](Variable* n, Variable*, Variable*) { return std::vector<host::Keyword>{{"ti", n}, {"TITLE", n}}; },
                "% Duplicate keyword TITLE in call to: KW_TEST"},
        Refusal{"error_after_a_conversion",
                [](Variable* n, Variable*, Variable*) { return std::vector<host::Keyword>{{"title", n}, {"x", n}}; },
                "% Keyword X not allowed in call to: KW_TEST"}),
    [](const auto& info) { return std::string(info.param.label); });

// The routine takes keywords but gets none, only a plain argument. The flags must still be written
// as 0, since a routine reads them without knowing whether any keyword was given.
TEST_F(Keywords, ARoutineWithoutKeywordsGivenGetsTheFlagsCleared) {
  Named a;
  ASSERT_EQ(run({}, {a.get()}), std::nullopt);
  for (const RowSpec& r : kRows) EXPECT_EQ(seen->specified[r.name], 0);
}

TEST_F(Keywords, NarrowValuesAreWrittenUnalignedAtTheirWidths) {
  // BYTE (1 byte), UINT (2), ULONG (4), each followed at once by its specified flag: offsets 4,
  // 5, 9, 11, 15, 19, and a buffer of exactly 23 bytes, so a wider write would be caught.
  IDL_KW_PAR narrow[] = {
      {"B", IDL_TYP_BYTE, 1, 0, IdlKwSpecifiedAt(5), IdlKwValueAt(4)},
      {"U", IDL_TYP_UINT, 1, 0, IdlKwSpecifiedAt(11), IdlKwValueAt(9)},
      {"UL", IDL_TYP_ULONG, 1, 0, IdlKwSpecifiedAt(19), IdlKwValueAt(15)},
      {},
  };
  std::vector<std::uint8_t> bytes;
  registerLocal(1, "KW_NARROW", false, 0, 0, IDL_SYSFUN_DEF_F_KEYWORDS,
                [&](int argc, Variable* argv[], char* argk) -> Variable* {
                  HostBlock buffer(23);
                  std::memset(buffer.p, 0xAA, 23);
                  IDL_KWProcessByOffset(argc, argv, argk, narrow, nullptr, 1, buffer.p);
                  const auto* p = static_cast<const std::uint8_t*>(buffer.p);
                  bytes.assign(p, p + 23);
                  return nullptr;
                });
  Named big, seven, text;
  host::setInteger(big, IDL_TYP_INT, 300);
  host::setFloat(seven, IDL_TYP_DOUBLE, 7.9);
  host::setString(text, " 9");
  const host::Keyword kws[] = {{"b", big}, {"u", seven}, {"ul", text}};
  host::call("KW_NARROW", false, {}, kws);
  ASSERT_EQ(bytes.size(), 23u);
  EXPECT_EQ(bytes[4], 300 % 256);  // wraps as IDL's BYTE() does
  EXPECT_EQ(read<std::int32_t>(&bytes[5]), 1);
  EXPECT_EQ(read<std::uint16_t>(&bytes[9]), 7);  // truncated toward zero
  EXPECT_EQ(read<std::int32_t>(&bytes[11]), 1);
  EXPECT_EQ(read<std::uint32_t>(&bytes[15]), 9u);  // a numeric text converts
  EXPECT_EQ(read<std::int32_t>(&bytes[19]), 1);
  EXPECT_EQ(read<std::int32_t>(&bytes[0]), 0);
  EXPECT_EQ(output(), "");
}

// ---- Malformed tables ---------------------------------------------------------------------

class MalformedTables : public Keywords {
 protected:
  std::string refusal() {
    Named n;
    host::setInteger(n, IDL_TYP_INT, 1);
    auto printed = run({{"K1", n}});
    return printed ? *printed : "(accepted)";
  }
};

TEST_F(MalformedTables, NoTerminatingRowWithinTheBound) {
  std::vector<std::string> names;
  std::vector<IDL_KW_PAR> unterminated;
  for (int i = 0; i < 300; ++i) names.push_back("K" + std::to_string(i));
  for (int i = 0; i < 300; ++i) {
    IDL_KW_PAR e{};
    e.keyword = names[static_cast<std::size_t>(i)].c_str();
    e.type = IDL_TYP_LONG;
    e.mask = 1;
    e.value = IdlKwValueAt(4 + 8 * i);
    e.specified = IdlKwSpecifiedAt(8 + 8 * i);
    unterminated.push_back(e);
  }
  table = unterminated.data();
  size = 4 + 8 * 300;
  EXPECT_EQ(refusal(),
            "% KW_TEST: IDL_KWProcessByOffset: the keyword table has no terminating row within 256 rows.\n");
}

TEST_F(MalformedTables, BadRowsAreRefusedBeforeAnyWrite) {
  const struct {
    const char* label;
    std::function<void(IDL_KW_PAR&)> spoil;
    const char* printed;
  } cases[] = {
      {"value past the buffer", [](auto& e) { e.value = IdlKwValueAt(4000); },
       "% KW_TEST: IDL_KWProcessByOffset: keyword K1 has an offset outside the result buffer.\n"},
      {"negative offset", [](auto& e) { e.specified = IdlKwSpecifiedAt(-8); },
       "% KW_TEST: IDL_KWProcessByOffset: keyword K1 has an offset outside the result buffer.\n"},
      {"over the free flag", [](auto& e) { e.value = IdlKwValueAt(0); },
       "% KW_TEST: IDL_KWProcessByOffset: the keyword table's fields overlap.\n"},
      {"unknown type", [](auto& e) { e.type = IDL_TYP_STRUCT; },
       "% KW_TEST: IDL_KWProcessByOffset: keyword K1 has the unsupported type code 8.\n"},
      {"empty name", [](auto& e) { e.keyword = ""; },
       "% KW_TEST: IDL_KWProcessByOffset: keyword row 0 has an empty or unterminated name.\n"},
  };
  for (const auto& c : cases) {
    IDL_KW_PAR rows2[2] = {{"K1", IDL_TYP_LONG, 1, 0, IdlKwSpecifiedAt(8), IdlKwValueAt(4)}, {}};
    c.spoil(rows2[0]);
    table = rows2;
    size = 12;  // exactly the good layout: a write past it would be caught by the sanitizer
    EXPECT_EQ(refusal(), c.printed) << c.label;
  }
}

TEST_F(MalformedTables, NullTableOrBuffer) {
  table = nullptr;
  EXPECT_EQ(refusal(), "% KW_TEST: IDL_KWProcessByOffset: the keyword table is null.\n");
  EXPECT_THROW(host::guarded("R", [] { IDL_KWProcessByOffset(0, nullptr, nullptr, nullptr, nullptr, 1, nullptr); }),
               host::CallFailed);
}

}  // namespace
}  // namespace hosttest
