// What the processor answers after the host has written the result buffer: the buffer is
// filled here as the host fills it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "byte_array.h"
#include "idl_interface/exceptions.h"
#include "idl_interface/keyword_processor.h"
#include "keyword_buffer.h"

namespace {

using IDLInterface::IDLInterfaceException;
using IDLInterface::IDLKeywordProcessor;
using IDLInterface::KeywordNotFound;
using sonarel_test::give;

// SETPROPERTY-like string keywords beside INIT-like variable keywords.
class KeywordQueries : public testing::Test {
 protected:
  // The order matters: buildTable sizes the buffer from the declarations, and only then can it be
  // cleared. Clearing leaves each keyword unspecified and the free flag at zero, so a test marks
  // just what it gives and the destructor frees nothing.
  void SetUp() override {
    processor.addOutputKeyword("ARTIST");
    processor.addVariableKeyword("METHOD");
    processor.addStringKeyword("TITLE");
    processor.addStringKeyword("ALBUM");
    processor.addOutputKeyword("FILENAME");
    processor.buildTable();
    sonarel_test::clearBuffer(processor);
  }

  IDLKeywordProcessor processor;
  // The buffer stores only the address of a given descriptor, so these live in the fixture and
  // last through the test body. An undefined variable still counts as given, which is the usual
  // state of an output argument.
  IDL_VARIABLE artist{IDL_TYP_UNDEF, 0, 0, {}};
  IDL_VARIABLE method{IDL_TYP_LONG, 0, 0, {}};
};

// Absence is an ordinary answer from isSpecified but an exception from both readers, so a routine
// asks first, as a keyword may be left out of any call.
TEST_F(KeywordQueries, NothingGivenNothingSpecified) {
  EXPECT_TRUE(processor.specifiedKeywords().empty());
  for (const char* name : {"ARTIST", "METHOD", "TITLE", "ALBUM", "FILENAME"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(processor.isSpecified(name));
    EXPECT_THROW(processor.keywordVariable(name), KeywordNotFound);
    EXPECT_THROW(processor.keywordString(name), KeywordNotFound);
  }
}

// The keywords are given as TITLE, ARTIST, METHOD but come back sorted by name, and the declared
// but absent ALBUM and FILENAME are left out.
TEST_F(KeywordQueries, SpecifiedKeywordsComeInTableOrder) {
  // The cast is needed because the descriptor's text pointer is not const. The free flag stays
  // zero, so IDL_KWFree is not called for a buffer that points at a literal.
  give(processor, "TITLE", IDL_STRING{1, 0, const_cast<char*>("t")});
  give(processor, "ARTIST", &artist);
  give(processor, "METHOD", &method);
  EXPECT_EQ(processor.specifiedKeywords(), (std::vector<std::string>{"ARTIST", "METHOD", "TITLE"}));
}

// The readers look the name up exactly as passed, so a caller has to use the upper-case spelling
// there even after isSpecified accepted a lower-case one.
TEST_F(KeywordQueries, IsSpecifiedUpperCasesButTheReadersDoNot) {
  give(processor, "ARTIST", &artist);
  give(processor, "TITLE", IDL_STRING{5, 0, const_cast<char*>("Intro")});
  EXPECT_TRUE(processor.isSpecified("artist"));
  EXPECT_TRUE(processor.isSpecified("Title"));
  EXPECT_FALSE(processor.isSpecified("ALBUM"));
  EXPECT_FALSE(processor.isSpecified("ART")) << "no abbreviations on the module's side";
  EXPECT_EQ(processor.keywordVariable("ARTIST").variable, &artist);
  EXPECT_EQ(processor.keywordString("TITLE"), "Intro");
  EXPECT_THROW(processor.keywordVariable("artist"), KeywordNotFound);
  EXPECT_THROW(processor.keywordString("title"), KeywordNotFound);
}

struct ReaderCase {
  const char* what;
  const char* keyword;
  bool readAsString;
};

// The parameter comes in through WithParamInterface because KeywordQueries already derives from
// testing::Test; TestWithParam would add a second Test base.
class KeywordNotFoundCases : public KeywordQueries, public testing::WithParamInterface<ReaderCase> {};

// Unknown, not given and of the other type all look alike to the caller.
TEST_P(KeywordNotFoundCases, ThrowsKeywordNotFound) {
  // Both keywords are given so that the two wrong-type cases fail on the type and not on absence.
  // ALBUM and FILENAME stay out for the not-given cases.
  give(processor, "ARTIST", &artist);
  give(processor, "TITLE", IDL_STRING{5, 0, const_cast<char*>("Intro")});
  try {
    if (GetParam().readAsString)
      processor.keywordString(GetParam().keyword);
    else
      processor.keywordVariable(GetParam().keyword);
    FAIL() << "no exception";
  } catch (const KeywordNotFound& e) {
    EXPECT_STREQ(e.what(), "Keyword not found");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Readers, KeywordNotFoundCases,
    testing::Values(ReaderCase{"StringOfAVariableKeyword", "ARTIST", true},
                    ReaderCase{"VariableOfAStringKeyword", "TITLE", false},
                    ReaderCase{"NeverDeclaredVariable", "COLOUR", false},
                    ReaderCase{"NeverDeclaredString", "COLOUR", true},
                    ReaderCase{"DeclaredNotGivenVariable", "FILENAME", false},
                    ReaderCase{"DeclaredNotGivenString", "ALBUM", true},
                    ReaderCase{"EmptyName", "", false}),
    [](const testing::TestParamInfo<ReaderCase>& info) { return std::string(info.param.what); });

struct StringValueCase {
  const char* what;
  IDL_STRING value;
  std::string expected;
};

class KeywordStringValues : public KeywordQueries, public testing::WithParamInterface<StringValueCase> {};

// The stored length does not limit the result: EmbeddedNul claims 13 characters (6 + NUL + 6), yet
// only the 6 of "Side A" are returned.
TEST_P(KeywordStringValues, ReadsUpToTheFirstNul) {
  give(processor, "ALBUM", GetParam().value);
  EXPECT_EQ(processor.keywordString("ALBUM"), GetParam().expected);
}

// These are writable arrays because IDL_STRING takes a non-const char pointer, and they have
// static storage, so the descriptors in the parameter list stay valid for the whole run.
char kEmbeddedNul[] = "Side A\0Side B";
char kPlain[] = "Greatest Hits";

INSTANTIATE_TEST_SUITE_P(
    Values, KeywordStringValues,
    testing::Values(
        // Length 0 is the empty string; its text pointer is never read.
        StringValueCase{"LengthZeroIgnoresText", IDL_STRING{0, 0, reinterpret_cast<char*>(std::uintptr_t{1})}, ""},
        StringValueCase{"Plain", IDL_STRING{13, 0, kPlain}, "Greatest Hits"},
        StringValueCase{"EmbeddedNul", IDL_STRING{13, 0, kEmbeddedNul}, "Side A"}),
    [](const testing::TestParamInfo<StringValueCase>& info) { return std::string(info.param.what); });

// For an array, data points at the elements; for a scalar, it points at the value union inside the
// descriptor itself. The scalar here is undefined, so the type does not have to be set for data to
// be filled in.
TEST_F(KeywordQueries, ArrayVariableGivesItsDataBlock) {
  std::uint8_t elements[3] = {7, 8, 9};
  sonarel_test::ByteArray bytes(elements, 3);
  IDL_VARIABLE& array = bytes.variable;
  give(processor, "METHOD", &array);
  give(processor, "ARTIST", &artist);
  const IDLInterface::VariableRef arrayRef = processor.keywordVariable("METHOD");
  EXPECT_EQ(arrayRef.variable, &array);
  EXPECT_EQ(arrayRef.data, elements);
  const IDLInterface::VariableRef scalarRef = processor.keywordVariable("ARTIST");
  EXPECT_EQ(scalarRef.data, reinterpret_cast<std::uint8_t*>(&artist.value));
}

struct DuplicateCase {
  const char* what;
  // Both declarations are passed as callables so that one test body covers every pairing of kinds
  // listed below. The free functions that follow adapt the member functions to this signature.
  std::function<void(IDLKeywordProcessor&, const std::string&)> first, second;
  const char* firstName;
  const char* secondName;
};

void addOutput(IDLKeywordProcessor& p, const std::string& n) { p.addOutputKeyword(n); }
void addVariable(IDLKeywordProcessor& p, const std::string& n) { p.addVariableKeyword(n); }
void addString(IDLKeywordProcessor& p, const std::string& n) { p.addStringKeyword(n); }

class DuplicateKeywords : public testing::TestWithParam<DuplicateCase> {};

TEST_P(DuplicateKeywords, SecondDeclarationRefusedFirstKept) {
  IDLKeywordProcessor processor;
  GetParam().first(processor, GetParam().firstName);
  // This is a copy, not a reference, so a refused declaration that still altered the entry would
  // show up in the comparison. The upper-case lookup also requires that "album" was stored as
  // ALBUM.
  const IDLInterface::KeywordEntry before = processor.keywords.at("ALBUM");
  try {
    GetParam().second(processor, GetParam().secondName);
    FAIL() << "no exception";
  } catch (const KeywordNotFound&) {
    // The narrower handler stands first; otherwise a KeywordNotFound could pass for the general
    // exception expected below.
    FAIL() << "wrong type";
  } catch (const IDLInterfaceException& e) {
    EXPECT_STREQ(e.what(), "Duplicate keyword");
  }
  ASSERT_EQ(processor.keywords.size(), 1u);
  const IDLInterface::KeywordEntry& after = processor.keywords.at("ALBUM");
  EXPECT_EQ(after.type, before.type);
  EXPECT_EQ(after.reference, before.reference);
  EXPECT_EQ(after.name, "ALBUM");
}

// Keywords collide by upper-case name, whatever their kinds: "Album" as a variable and "aLBUM" as
// an output both become ALBUM, so the second is refused.
INSTANTIATE_TEST_SUITE_P(
    AcrossCase, DuplicateKeywords,
    testing::Values(DuplicateCase{"OutputThenOutput", addOutput, addOutput, "ALBUM", "ALBUM"},
                    DuplicateCase{"LowerOutputThenUpperString", addOutput, addString, "album", "ALBUM"},
                    DuplicateCase{"StringThenLowerVariable", addString, addVariable, "ALBUM", "album"},
                    DuplicateCase{"VariableThenMixedOutput", addVariable, addOutput, "Album", "aLBUM"}),
    [](const testing::TestParamInfo<DuplicateCase>& info) { return std::string(info.param.what); });

}  // namespace
