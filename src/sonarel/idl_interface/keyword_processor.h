// A routine's keyword declarations, the host keyword table and result buffer built from them,
// and the queries on what the host wrote there. Keep one as a local object per call.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host_operations.h"
#include "keyword_entry.h"
#include "variable_ref.h"

namespace IDLInterface {

using KeywordTableEntry = idl::KeywordTableEntry;

class IDLKeywordProcessor {
 public:
  using KeywordEntry = IDLInterface::KeywordEntry;
  using KeywordReference = IDLInterface::KeywordReference;
  using enum IDLInterface::KeywordReference;
  using KeywordTableEntry = idl::KeywordTableEntry;

  IDLKeywordProcessor() = default;
  ~IDLKeywordProcessor();
  IDLKeywordProcessor(const IDLKeywordProcessor&) = delete;
  IDLKeywordProcessor& operator=(const IDLKeywordProcessor&) = delete;

  // Declarations; names are stored upper-cased. A name already declared in any letter case
  // throws IDLInterfaceException("Duplicate keyword").
  void addOutputKeyword(const std::string& name);    // a variable the routine fills
  void addVariableKeyword(const std::string& name);  // a variable the caller passes in
  void addStringKeyword(const std::string& name);    // a string value

  // Releases any previous table and buffer, then builds both from `keywords`.
  void buildTable();

  // After the host's ProcessKeywords: the names the caller gave, in table order.
  std::vector<std::string> specifiedKeywords() const;
  // Whether the caller gave the keyword `name` (any letter case).
  bool isSpecified(const std::string& name) const;
  // The variable given for a variable keyword; `name` exactly as declared (upper case).
  // Throws KeywordNotFound when unknown, not given or a string keyword.
  VariableRef keywordVariable(const std::string& name) const;
  // The text given for a string keyword; `name` exactly as declared (upper case).
  // Throws KeywordNotFound when unknown, not given or a variable keyword.
  std::string keywordString(const std::string& name) const;

  std::map<std::string, KeywordEntry> keywords;
  KeywordTableEntry* table = nullptr;  // from array new; ends with a row whose keyword is null
  std::uint8_t* buffer = nullptr;      // from malloc; free flag at offset 0, nothing aligned

 private:
  void addKeyword(const std::string& name, std::uint8_t type, KeywordReference reference);
  void release();
  // The first given row whose entry's name equals `name`; null when none.
  const KeywordEntry* findSpecified(const std::string& name, const KeywordTableEntry** row) const;
};

}  // namespace IDLInterface
