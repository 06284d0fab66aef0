// Structure definitions copied from the caller's tag table; FindStructTag's offsets and tag
// descriptors; bad tables refused.
#include <cstring>

#include "host_test_support.h"

namespace hosttest {
namespace {

class Structures : public HostTest {};

// Defines a structure with a four-byte array followed by four strings, then ruins the names and
// dimensions it passed in. Callers get the host's handle, or null if the definition was refused.
idl::StructDef* defineSonarelLike() {
  // Local, and scribbled over after the call: the host must have copied what it keeps.
  std::int32_t dims[] = {1, 4};
  // Fixed 16-byte rows keep the text in this stack frame. The longest name has 13 characters, so
  // its terminator fits.
  char names[5][16] = {"AUDIEREOBJECT", "ARTIST", "FILENAME", "TITLE", "ALBUM"};
  // A dimension list starts with the number of dimensions, so {1, 4} is one dimension of 4
  // elements; a null list means a scalar. The entry with a null name ends the table.
  idl::TagDef tags[] = {
      {names[0], dims, idl::TYP_BYTE, 0},   {names[1], nullptr, idl::TYP_STRING, 0},
      {names[2], nullptr, idl::TYP_STRING, 0}, {names[3], nullptr, idl::TYP_STRING, 0},
      {names[4], nullptr, idl::TYP_STRING, 0}, {nullptr, nullptr, 0, 0},
  };
  idl::StructDef* def = idl::DefineStructure("sonarel", tags);
  // This overwrites the terminators too, so a host that kept the pointers could no longer match
  // any tag.
  std::memset(names, 'X', sizeof names);
  dims[1] = 99;
  return def;
}

TEST_F(Structures, TagsAreFoundWithOffsetsTypesAndArrayFlags) {
  idl::StructDef* def = defineSonarelLike();
  ASSERT_NE(def, nullptr);
  // The name was given as "sonarel"; the host keeps it in upper case.
  EXPECT_EQ(host::structures(), std::vector<std::string>{"SONAREL"});
  Variable* tag = nullptr;
  EXPECT_EQ(idl::FindStructTag(def, "AUDIEREOBJECT", idl::MSG_QUIET, &tag), 0);
  ASSERT_NE(tag, nullptr);
  EXPECT_EQ(tag->type, idl::TYP_BYTE);
  EXPECT_TRUE(tag->flags & idl::V_ARR);
  EXPECT_EQ(tag->value.arr->n_elts, 4);  // copied before the caller changed its list
  // Zero is the offset of the byte array, the tag before ARTIST.
  std::ptrdiff_t previous = 0;
  for (const char* name : {"ARTIST", "FILENAME", "TITLE", "ALBUM"}) {
    tag = nullptr;
    const std::ptrdiff_t offset = idl::FindStructTag(def, name, idl::MSG_QUIET, &tag);
    // The lower bound is the end of the tag before. ARTIST must start at 4 or later, after the
    // four bytes; from then on previous is not zero and the bound grows by the size of one string
    // descriptor.
    EXPECT_GE(offset, previous + (previous ? std::ptrdiff_t(sizeof(idl::String)) : 4)) << name;
    EXPECT_EQ(offset % static_cast<std::ptrdiff_t>(alignof(idl::String)), 0) << name;
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->type, idl::TYP_STRING);
    EXPECT_FALSE(tag->flags & idl::V_ARR);
    previous = offset;
  }
  EXPECT_EQ(output(), "");
}

TEST_F(Structures, AMissingTagIsMinusOneQuietlyOrAnError) {
  idl::StructDef* def = defineSonarelLike();
  Variable* tag = nullptr;
  // Unlike structure names, tag names are not folded to upper case here. A miss leaves the
  // caller's pointer untouched, which the null check below relies on.
  EXPECT_EQ(idl::FindStructTag(def, "filename", idl::MSG_QUIET, &tag), -1);  // names are upper case
  EXPECT_EQ(tag, nullptr);
  EXPECT_EQ(output(), "");
  EXPECT_EQ(idl::FindStructTag(def, "NOPE", idl::MSG_RET, &tag), -1);
  EXPECT_EQ(lines(), std::vector<std::string>{"% Tag name NOPE is undefined for structure SONAREL."});
  // The address of a local stands in for a handle the host never issued. The host has to recognize
  // its own definitions before it reads through the pointer.
  idl::StructDef* stranger = reinterpret_cast<idl::StructDef*>(&tag);
  EXPECT_EQ(idl::FindStructTag(stranger, "ARTIST", idl::MSG_QUIET, &tag), -1);
}

TEST_F(Structures, TheSameLayoutAgainIsTheSameStructureADifferentOneConflicts) {
  idl::StructDef* first = defineSonarelLike();
  // The second call builds its table from fresh locals, so the match must come from comparing
  // contents and not addresses.
  EXPECT_EQ(defineSonarelLike(), first);
  const idl::TagDef other[] = {{"ONLY", nullptr, idl::TYP_LONG, 0}, {nullptr, nullptr, 0, 0}};
  EXPECT_EQ(idl::DefineStructure("SONAREL", other), nullptr);
  EXPECT_EQ(lines(), std::vector<std::string>{"% Conflicting data structures: SONAREL."});
}

TEST_F(Structures, BadTagTablesAreRefused) {
  // Zero dimensions, as opposed to the list below, which has one dimension of size 0.
  std::int32_t noDims[] = {0};
  std::int32_t badSize[] = {1, 0};
  const struct {
    idl::TagDef tag;
    const char* printed;
  } cases[] = {
      {{"T", nullptr, 99, 0}, "% DefineStructure: BAD: tag T has the unsupported type code 99."},
      {{"T", nullptr, idl::TYP_STRUCT, 0}, "% DefineStructure: BAD: tag T has the unsupported type code 8."},
      {{"T", noDims, idl::TYP_BYTE, 0}, "% DefineStructure: BAD: tag T has 0 dimensions."},
      {{"T", badSize, idl::TYP_BYTE, 0}, "% DefineStructure: BAD: tag T has an unusable dimension 0."},
      {{"", nullptr, idl::TYP_BYTE, 0}, "% DefineStructure: BAD: tag 0 has an empty or unterminated name."},
  };
  for (const auto& c : cases) {
    clearOutput();
    // The table is properly terminated, so the refusal can come only from the tag under test.
    const idl::TagDef tags[] = {c.tag, {nullptr, nullptr, 0, 0}};
    EXPECT_EQ(idl::DefineStructure("BAD", tags), nullptr);
    EXPECT_EQ(lines(), std::vector<std::string>{c.printed});
  }
  clearOutput();
  EXPECT_EQ(idl::DefineStructure("BAD", nullptr), nullptr);
  EXPECT_EQ(idl::DefineStructure(nullptr, nullptr), nullptr);
  // One line for the null table and one for the null name.
  EXPECT_EQ(lines().size(), 2u);
  EXPECT_FALSE(host::structureDefined("BAD"));
}

TEST_F(Structures, ATableWithoutTerminatorIsRefusedWithinItsBound) {
  // The table is longer than the bound of 1024 but has no end marker. A scan that stops at the
  // bound stays inside the vector.
  std::vector<idl::TagDef> tags(1100, idl::TagDef{nullptr, nullptr, idl::TYP_BYTE, 0});
  std::vector<std::string> names;
  for (std::size_t i = 0; i < tags.size(); ++i) names.push_back("T" + std::to_string(i));
  // The pointers are taken in a second loop because push_back may move the strings, and with them
  // the characters of short names.
  for (std::size_t i = 0; i < tags.size(); ++i) tags[i].name = names[i].c_str();
  EXPECT_EQ(idl::DefineStructure("LONG", tags.data()), nullptr);
  EXPECT_EQ(lines(), std::vector<std::string>{
                         "% DefineStructure: LONG: the tag table has no terminating entry within 1024 tags."});
}

}  // namespace
}  // namespace hosttest
