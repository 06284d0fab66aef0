/*
 * Turns declared keywords into the table the host parses against, and decodes what the host writes
 * back. Declarations collect in `keywords`; buildTable lays out one row per entry and a packed
 * result buffer; the calling method passes both to ProcessKeywords; the queries then walk the rows
 * and read the buffer at each row's offsets. Calls must follow that order, since malloc leaves the
 * buffer unset until the host fills it. Rows point at the map's own key text, so entries must stay
 * in place while the table is in use.
 */
#include "keyword_processor.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "exceptions.h"
#include "upper_case.h"

namespace IDLInterface {

namespace {

struct ValueWidth {
  std::uint8_t type;
  std::int32_t width;
};

// Bytes of a keyword's value in the result buffer by host type code: a variable by reference
// is a descriptor pointer, a string value one host string.
constexpr ValueWidth valueWidths[] = {
    {idl::TYP_UNDEF, static_cast<std::int32_t>(sizeof(idl::Variable*))},
    {idl::TYP_BYTE, 1},
    {idl::TYP_LONG, 4},
    {idl::TYP_STRING, static_cast<std::int32_t>(sizeof(idl::String))},
    {idl::TYP_UINT, 2},
    {idl::TYP_ULONG, 4},
};

std::int32_t valueWidth(std::uint8_t type) {
  for (const ValueWidth& entry : valueWidths)
    if (entry.type == type) return entry.width;
  throw IDLInterfaceException("Unsupported variable type in IDLKeywordProcessor");
}

std::uint16_t referenceFlags(KeywordReference reference) {
  switch (reference) {
    case InputVariable: return idl::KW_VIN;
    case OutputVariable: return idl::KW_OUT;
  }
  throw IDLInterfaceException("Unsupported keyword reference type in IDLKeywordProcessor");
}

// The buffer is unaligned, so every field is copied out byte-wise.
template <typename T>
T readAt(const std::uint8_t* buffer, std::int32_t offset) {
  T value;
  std::memcpy(&value, buffer + offset, sizeof value);
  return value;
}

}  // namespace

IDLKeywordProcessor::~IDLKeywordProcessor() { release(); }

void IDLKeywordProcessor::addOutputKeyword(const std::string& name) {
  addKeyword(name, idl::TYP_UNDEF, OutputVariable);
}

void IDLKeywordProcessor::addVariableKeyword(const std::string& name) {
  addKeyword(name, idl::TYP_UNDEF, InputVariable);
}

// String entries carry no reference kind; nothing reads it for them.
void IDLKeywordProcessor::addStringKeyword(const std::string& name) {
  addKeyword(name, idl::TYP_STRING, InputVariable);
}

// Upper-casing comes before the insert, so "Title" after "TITLE" is a duplicate. The key is a
// separate copy because `entry` is moved in the same call.
void IDLKeywordProcessor::addKeyword(const std::string& name, std::uint8_t type, KeywordReference reference) {
  KeywordEntry entry;
  entry.type = type;
  entry.reference = reference;
  entry.zero = false;
  entry.name = upperCase(name);
  std::string key = entry.name;
  if (!keywords.try_emplace(std::move(key), std::move(entry)).second)
    throw IDLInterfaceException("Duplicate keyword");
}

// Serves both the destructor and a rebuild, so pointers are nulled to make a second call harmless.
// The free flag lives inside the buffer and has to be read before the buffer is freed.
void IDLKeywordProcessor::release() {
  delete[] table;
  table = nullptr;
  if (buffer != nullptr) {
    // The host allocated for this buffer (a number turned into a string) only when it set the flag.
    if (readAt<std::int32_t>(buffer, 0) != 0) idl::FreeKeywords();
    std::free(buffer);
    buffer = nullptr;
  }
}

void IDLKeywordProcessor::buildTable() {
  release();
  table = new KeywordTableEntry[keywords.size() + 1];
  std::int32_t offset = 4;  // after the free flag
  KeywordTableEntry* row = table;
  // The map yields names in ascending order, which the host's keyword lookup requires. Each row
  // takes its value slot, then a 4-byte specified flag. With 8-byte pointers, INIT's five variable
  // keywords get values at 4, 16, 28, 40 and 52, flags at 12, 24, 36, 48 and 60, and a 64-byte
  // buffer.
  for (auto& [key, entry] : keywords) {
    row->keyword = key.c_str();
    row->type = entry.type;
    row->mask = 1;
    row->flags = 0;
    if (entry.zero) row->flags |= idl::KW_ZERO;
    row->value = offset;
    entry.valueOffset = offset;
    offset += valueWidth(entry.type);
    if (entry.type == idl::TYP_UNDEF) row->flags |= referenceFlags(entry.reference);
    row->specified = offset;
    entry.specifiedOffset = offset;
    offset += 4;
    ++row;
  }
  // The null keyword ends every walk over the rows; the extra element in the allocation is for
  // this row.
  row->keyword = nullptr;
  row->type = 0;
  row->mask = 0;
  row->flags = 0;
  row->specified = 0;
  row->value = 0;
  buffer = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(offset)));
}

std::vector<std::string> IDLKeywordProcessor::specifiedKeywords() const {
  std::vector<std::string> names;
  if (table == nullptr) return names;
  for (const KeywordTableEntry* row = table; row->keyword != nullptr; ++row)
    if (readAt<std::int32_t>(buffer, row->specified) != 0) names.push_back(keywords.at(row->keyword).name);
  return names;
}

bool IDLKeywordProcessor::isSpecified(const std::string& name) const {
  const std::string wanted = upperCase(name);
  for (const std::string& given : specifiedKeywords())
    if (given == wanted) return true;
  return false;
}

// `found` is written only on a match, so callers test the returned entry before they use the row.
const KeywordEntry* IDLKeywordProcessor::findSpecified(const std::string& name,
                                                       const KeywordTableEntry** found) const {
  if (table == nullptr) return nullptr;
  for (const KeywordTableEntry* row = table; row->keyword != nullptr; ++row) {
    if (readAt<std::int32_t>(buffer, row->specified) == 0) continue;
    const KeywordEntry& entry = keywords.at(row->keyword);
    // Exact comparison: the readers take the declared upper-case name.
    if (entry.name == name) {
      *found = row;
      return &entry;
    }
  }
  return nullptr;
}

VariableRef IDLKeywordProcessor::keywordVariable(const std::string& name) const {
  const KeywordTableEntry* row = nullptr;
  const KeywordEntry* entry = findSpecified(name, &row);
  // The type is checked before the slot is read, because a string keyword's slot holds a host
  // string and not a descriptor pointer.
  if (entry == nullptr || entry->type != idl::TYP_UNDEF) throw KeywordNotFound("Keyword not found");
  return VariableRef(readAt<idl::Variable*>(buffer, row->value));
}

std::string IDLKeywordProcessor::keywordString(const std::string& name) const {
  const KeywordTableEntry* row = nullptr;
  const KeywordEntry* entry = findSpecified(name, &row);
  if (entry == nullptr || entry->type != idl::TYP_STRING) throw KeywordNotFound("Keyword not found");
  // The text is copied out, so the result stays valid after release() lets the host free its
  // strings.
  const auto str = readAt<idl::String>(buffer, row->value);
  if (str.slen == 0 || str.s == nullptr) return std::string();
  return std::string(str.s);
}

}  // namespace IDLInterface
