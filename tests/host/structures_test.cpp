// Structure definitions copied from the caller's tag table; FindStructTag's offsets and tag
// descriptors; bad tables refused.
#include <cstring>

#include "host_test_support.h"

namespace hosttest {
namespace {

// Defines structures through IDL_MakeStruct and checks the offsets and tag descriptors that
// IDL_StructTagInfoByName reports for them. Most tests share one helper, which builds a five-tag
// definition from local arrays and then spoils those arrays before returning it. The other tests
// pass conflicting, malformed or unterminated tag tables and expect a null result with a matching
// message. The last one creates a vector of structure values and reaches into its second element
// by offset.
class Structures : public HostTest {};

IdlStructDef* defineSonarelLike() {
  // Local, and scribbled over after the call: the host must have copied what it keeps.
  IDL_MEMINT dims[] = {1, 4};
  // Each name has 16 bytes with its terminator; the longest, AUDIEREOBJECT, takes 14.
  char names[5][16] = {"AUDIEREOBJECT", "ARTIST", "FILENAME", "TITLE", "ALBUM"};
  IDL_STRUCT_TAG_DEF tags[] = {
      {names[0], dims, IdlTagType(IDL_TYP_BYTE), 0},   {names[1], nullptr, IdlTagType(IDL_TYP_STRING), 0},
      {names[2], nullptr, IdlTagType(IDL_TYP_STRING), 0}, {names[3], nullptr, IdlTagType(IDL_TYP_STRING), 0},
      {names[4], nullptr, IdlTagType(IDL_TYP_STRING), 0}, {nullptr, nullptr, nullptr, 0},
  };
  IdlStructDef* def = IDL_MakeStruct("sonarel", tags);
  // Overwrites the terminators too, so a host that kept pointers to these names would fail the
  // later lookups.
  std::memset(names, 'X', sizeof names);
  // The list holds the number of dimensions and then their sizes, so this turns a size of 4 into
  // 99. The first test expects 4 elements.
  dims[1] = 99;
  return def;
}

TEST_F(Structures, TagsAreFoundWithOffsetsTypesAndArrayFlags) {
  IdlStructDef* def = defineSonarelLike();
  ASSERT_NE(def, nullptr);
  // The helper passes "sonarel" in lower case; the host lists the structure in upper case.
  EXPECT_EQ(host::structures(), std::vector<std::string>{"SONAREL"});
  Variable* tag = nullptr;
  EXPECT_EQ(IDL_StructTagInfoByName(def, "AUDIEREOBJECT", IDL_MSG_INFO, &tag), 0);
  ASSERT_NE(tag, nullptr);
  EXPECT_EQ(tag->type, IDL_TYP_BYTE);
  EXPECT_TRUE(tag->flags & IDL_V_ARR);
  EXPECT_EQ(tag->value.arr->n_elts, 4);  // copied before the caller changed its list
  std::ptrdiff_t previous = 0;
  for (const char* name : {"ARTIST", "FILENAME", "TITLE", "ALBUM"}) {
    // Cleared in each round, so that the descriptor of the previous tag cannot pass for this one.
    tag = nullptr;
    const std::ptrdiff_t offset = IDL_StructTagInfoByName(def, name, IDL_MSG_INFO, &tag);
    // For ARTIST, `previous` is 0 and the offset must be at least 4, past the four bytes of the
    // first tag. Each later tag must lie at least one IDL_STRING beyond the one before it.
    EXPECT_GE(offset, previous + (previous ? std::ptrdiff_t(sizeof(IDL_STRING)) : 4)) << name;
    EXPECT_EQ(offset % static_cast<std::ptrdiff_t>(alignof(IDL_STRING)), 0) << name;
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->type, IDL_TYP_STRING);
    EXPECT_FALSE(tag->flags & IDL_V_ARR);
    previous = offset;
  }
  EXPECT_EQ(output(), "");
}

TEST_F(Structures, AMissingTagIsMinusOneQuietlyOrAnError) {
  IdlStructDef* def = defineSonarelLike();
  Variable* tag = nullptr;
  EXPECT_EQ(IDL_StructTagInfoByName(def, "filename", IDL_MSG_INFO, &tag), -1);  // names are upper case
  EXPECT_EQ(tag, nullptr);
  EXPECT_EQ(output(), "");
  // The same kind of miss as above, but IDL_MSG_RET makes it print a message where IDL_MSG_INFO
  // stays silent. Both return -1.
  EXPECT_EQ(IDL_StructTagInfoByName(def, "NOPE", IDL_MSG_RET, &tag), -1);
  EXPECT_EQ(lines(), std::vector<std::string>{"% Tag name NOPE is undefined for structure SONAREL."});
  // A pointer that IDL_MakeStruct never returned; the lookup must answer -1 for it.
  IdlStructDef* stranger = reinterpret_cast<IdlStructDef*>(&tag);
  EXPECT_EQ(IDL_StructTagInfoByName(stranger, "ARTIST", IDL_MSG_INFO, &tag), -1);
}

TEST_F(Structures, TheSameLayoutAgainIsTheSameStructureADifferentOneConflicts) {
  IdlStructDef* first = defineSonarelLike();
  // The second call uses fresh local arrays, so the host has to compare names, types and
  // dimensions and not addresses to return the same definition.
  EXPECT_EQ(defineSonarelLike(), first);
  const IDL_STRUCT_TAG_DEF other[] = {{"ONLY", nullptr, IdlTagType(IDL_TYP_LONG), 0}, {nullptr, nullptr, nullptr, 0}};
  EXPECT_EQ(IDL_MakeStruct("SONAREL", other), nullptr);
  EXPECT_EQ(lines(), std::vector<std::string>{"% Conflicting data structures: SONAREL."});
}

TEST_F(Structures, BadTagTablesAreRefused) {
  // A dimension list whose count is 0, whereas the next one announces one dimension and gives it
  // size 0. They lead to different messages.
  IDL_MEMINT noDims[] = {0};
  IDL_MEMINT badSize[] = {1, 0};
  const struct {
    IDL_STRUCT_TAG_DEF tag;
    const char* printed;
  } cases[] = {
      {{"T", nullptr, IdlTagType(99), 0}, "% IDL_MakeStruct: BAD: tag T has the unsupported type code 99."},
      {{"T", nullptr, IdlTagType(IDL_TYP_STRUCT), 0}, "% IDL_MakeStruct: BAD: tag T has the unsupported type code 8."},
      {{"T", noDims, IdlTagType(IDL_TYP_BYTE), 0}, "% IDL_MakeStruct: BAD: tag T has 0 dimensions."},
      {{"T", badSize, IdlTagType(IDL_TYP_BYTE), 0}, "% IDL_MakeStruct: BAD: tag T has an unusable dimension 0."},
      {{"", nullptr, IdlTagType(IDL_TYP_BYTE), 0}, "% IDL_MakeStruct: BAD: tag 0 has an empty or unterminated name."},
  };
  for (const auto& c : cases) {
    clearOutput();
    // The terminator follows the bad tag, so the refusal is due to that tag and not to a table
    // without an end.
    const IDL_STRUCT_TAG_DEF tags[] = {c.tag, {nullptr, nullptr, nullptr, 0}};
    EXPECT_EQ(IDL_MakeStruct("BAD", tags), nullptr);
    EXPECT_EQ(lines(), std::vector<std::string>{c.printed});
  }
  clearOutput();
  EXPECT_EQ(IDL_MakeStruct("BAD", nullptr), nullptr);
  EXPECT_EQ(IDL_MakeStruct(nullptr, nullptr), nullptr);
  // The output was cleared just before, so these are one line for the null table and one for the
  // null name.
  EXPECT_EQ(lines().size(), 2u);
  EXPECT_FALSE(host::structureDefined("BAD"));
}

TEST_F(Structures, ATableWithoutTerminatorIsRefusedWithinItsBound) {
  // 1100 entries exceed the limit of 1024 named in the message, so the host must stop while it is
  // still inside the vector.
  std::vector<IDL_STRUCT_TAG_DEF> tags(1100, IDL_STRUCT_TAG_DEF{nullptr, nullptr, IdlTagType(IDL_TYP_BYTE), 0});
  std::vector<std::string> names;
  for (std::size_t i = 0; i < tags.size(); ++i) names.push_back("T" + std::to_string(i));
  // A second loop is needed because `names` may reallocate while it grows, which would invalidate
  // c_str() pointers taken during the first one.
  for (std::size_t i = 0; i < tags.size(); ++i) tags[i].name = names[i].c_str();
  EXPECT_EQ(IDL_MakeStruct("LONG", tags.data()), nullptr);
  EXPECT_EQ(lines(), std::vector<std::string>{
                         "% IDL_MakeStruct: LONG: the tag table has no terminating entry within 1024 tags."});
}

// A structure value a module makes: zeroed elements of the definition, released with their
// strings when the temporary goes; the console and HELP see its tags with their offsets.
TEST_F(Structures, ATemporaryStructureVectorHoldsZeroedElementsOfTheDefinition) {
  IdlStructDef* def = defineSonarelLike();
  ASSERT_NE(def, nullptr);
  IDL_VPTR v = nullptr;
  char* data = IDL_MakeTempStructVector(def, 2, &v, IDL_TRUE);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->type, IDL_TYP_STRUCT);
  EXPECT_EQ(v->flags & (IDL_V_ARR | IDL_V_STRUCT | IDL_V_TEMP), IDL_V_ARR | IDL_V_STRUCT | IDL_V_TEMP);
  EXPECT_EQ(v->value.s.sdef, def);
  EXPECT_EQ(v->value.s.arr->n_elts, 2);
  EXPECT_EQ(reinterpret_cast<char*>(v->value.s.arr->data), data);
  // arr_len covers both elements, so the second one is checked for zeros as well.
  for (IDL_MEMINT i = 0; i < v->value.s.arr->arr_len; ++i) EXPECT_EQ(data[i], 0) << i;
  const IDL_MEMINT title = IDL_StructTagInfoByName(def, "TITLE", IDL_MSG_INFO, nullptr);
  // Adding elt_len skips the first element and `title` then leads to the tag inside the second.
  // The stored text gives the release below a string to free.
  IDL_StrStore(reinterpret_cast<IDL_STRING*>(data + v->value.s.arr->elt_len + title), "Second");
  EXPECT_EQ(host::structureName(v), "SONAREL");
  const std::vector<host::StructureTag> tags = host::structureTags("SONAREL");
  ASSERT_EQ(tags.size(), 5u);
  EXPECT_EQ(tags[3].name, "TITLE");
  EXPECT_EQ(tags[3].offset, title);
  IDL_Deltmp(v);  // the string inside goes with it (LeakSanitizer)
  EXPECT_EQ(output(), "");
}

}  // namespace
}  // namespace hosttest
