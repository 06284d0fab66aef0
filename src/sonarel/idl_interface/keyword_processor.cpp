/*
 * Turns declared keywords into the host's keyword table and one packed result buffer, then reads
 * back what the host wrote there. The order of calls matters: the add methods fill the map,
 * buildTable derives rows and offsets from it, the host processes the call's keywords, and only
 * then do the queries have results to read. Rows point at the map's key texts and locate values by
 * buffer offset, so the map has to keep its entries for as long as the table is used.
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
    {IDL_TYP_UNDEF, static_cast<std::int32_t>(sizeof(IDL_VARIABLE*))},
    {IDL_TYP_BYTE, 1},
    {IDL_TYP_LONG, 4},
    {IDL_TYP_STRING, static_cast<std::int32_t>(sizeof(IDL_STRING))},
    {IDL_TYP_UINT, 2},
    {IDL_TYP_ULONG, 4},
};

std::int32_t valueWidth(std::uint8_t type) {
  for (const ValueWidth& entry : valueWidths)
    if (entry.type == type) return entry.width;
  throw IDLInterfaceException("Unsupported variable type in IDLKeywordProcessor");
}

std::uint16_t referenceFlags(KeywordReference reference) {
  switch (reference) {
    case InputVariable: return IDL_KW_VIN;
    case OutputVariable: return IDL_KW_OUT;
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

// Row fields hold byte offsets in their pointer-width slots.
std::int32_t offsetIn(const void* field) { return static_cast<std::int32_t>(IdlKwOffset(field)); }

}  // namespace

// Both pointers go back to null, so a repeated call does nothing: a processor's destructor
// releases first, and the destructor of its own storage then finds nothing left.
void KeywordStorage::release(bool freeKeywords) {
  delete[] table;
  table = nullptr;
  if (buffer != nullptr) {
    // The host allocated for this buffer (a number turned into a string) only when it set the flag.
    if (freeKeywords && readAt<std::int32_t>(buffer, 0) != 0) IDL_KWFree();
    std::free(buffer);
    buffer = nullptr;
  }
}

// own_ is declared before storage_, so it already exists when the reference binds to it; the
// public references then alias the storage's members.
IDLKeywordProcessor::IDLKeywordProcessor()
    : own_(std::in_place), storage_(*own_), keywords(storage_.keywords), table(storage_.table), buffer(storage_.buffer) {}

IDLKeywordProcessor::IDLKeywordProcessor(KeywordStorage& kept)
    : storage_(kept), keywords(kept.keywords), table(kept.table), buffer(kept.buffer) {
  storage_.release(false);
  // Emptied so that a routine can declare the same names on its next call without a duplicate
  // error, and after the release because the old rows point into these keys.
  storage_.keywords.clear();
}

IDLKeywordProcessor::~IDLKeywordProcessor() {
  storage_.release(true);
  storage_.keywords.clear();
}

void IDLKeywordProcessor::addOutputKeyword(const std::string& name) {
  addKeyword(name, IDL_TYP_UNDEF, OutputVariable);
}

void IDLKeywordProcessor::addVariableKeyword(const std::string& name) {
  addKeyword(name, IDL_TYP_UNDEF, InputVariable);
}

// String entries carry no reference kind; nothing reads it for them.
void IDLKeywordProcessor::addStringKeyword(const std::string& name) {
  addKeyword(name, IDL_TYP_STRING, InputVariable);
}

void IDLKeywordProcessor::addKeyword(const std::string& name, std::uint8_t type, KeywordReference reference) {
  KeywordEntry entry;
  entry.type = type;
  entry.reference = reference;
  entry.zero = false;
  entry.name = upperCase(name);
  // A separate copy, because entry, its name included, is moved into the map by the same call.
  std::string key = entry.name;
  if (!keywords.try_emplace(std::move(key), std::move(entry)).second)
    throw IDLInterfaceException("Duplicate keyword");
}

void IDLKeywordProcessor::buildTable() {
  storage_.release(true);
  table = new KeywordTableEntry[keywords.size() + 1];
  std::int32_t offset = 4;  // after the free flag
  KeywordTableEntry* row = table;
  // The map iterates in ascending key order, which the host requires of a keyword table; the order
  // of declaration does not matter.
  for (auto& [key, entry] : keywords) {
    row->keyword = key.c_str();
    row->type = entry.type;
    row->mask = 1;
    row->flags = 0;
    if (entry.zero) row->flags |= IDL_KW_ZERO;
    // With 8-byte pointers, a first variable keyword has its value at 4 and its given flag at 12;
    // a second has them at 16 and 24, for 28 bytes in all.
    row->value = IdlKwValueAt(offset);
    entry.valueOffset = offset;
    offset += valueWidth(entry.type);
    if (entry.type == IDL_TYP_UNDEF) row->flags |= referenceFlags(entry.reference);
    row->specified = IdlKwSpecifiedAt(offset);
    entry.specifiedOffset = offset;
    offset += 4;
    ++row;
  }
  // The null keyword ends the table for the host and for the loops below, which carry no count.
  row->keyword = nullptr;
  row->type = 0;
  row->mask = 0;
  row->flags = 0;
  row->specified = nullptr;
  row->value = nullptr;
  buffer = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(offset)));
}

std::vector<std::string> IDLKeywordProcessor::specifiedKeywords() const {
  std::vector<std::string> names;
  if (table == nullptr) return names;
  for (const KeywordTableEntry* row = table; row->keyword != nullptr; ++row)
    if (readAt<std::int32_t>(buffer, offsetIn(row->specified)) != 0) names.push_back(keywords.at(row->keyword).name);
  return names;
}

bool IDLKeywordProcessor::isSpecified(const std::string& name) const {
  const std::string wanted = upperCase(name);
  for (const std::string& given : specifiedKeywords())
    if (given == wanted) return true;
  return false;
}

const KeywordEntry* IDLKeywordProcessor::findSpecified(const std::string& name,
                                                       const KeywordTableEntry** found) const {
  if (table == nullptr) return nullptr;
  for (const KeywordTableEntry* row = table; row->keyword != nullptr; ++row) {
    // malloc leaves the slots unset, so the value of a keyword that was not given must not be
    // read.
    if (readAt<std::int32_t>(buffer, offsetIn(row->specified)) == 0) continue;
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
  // The type test guards the read below: a string row's slot holds a host string, not a descriptor
  // pointer.
  if (entry == nullptr || entry->type != IDL_TYP_UNDEF) throw KeywordNotFound("Keyword not found");
  return VariableRef(readAt<IDL_VARIABLE*>(buffer, offsetIn(row->value)));
}

std::string IDLKeywordProcessor::keywordString(const std::string& name) const {
  const KeywordTableEntry* row = nullptr;
  const KeywordEntry* entry = findSpecified(name, &row);
  if (entry == nullptr || entry->type != IDL_TYP_STRING) throw KeywordNotFound("Keyword not found");
  const auto str = readAt<IDL_STRING>(buffer, offsetIn(row->value));
  if (str.slen == 0 || str.s == nullptr) return std::string();
  return std::string(str.s);
}

}  // namespace IDLInterface
