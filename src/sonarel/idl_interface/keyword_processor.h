// A routine's keyword declarations, the host keyword table and result buffer built from them,
// and the queries on what the host wrote there. Keep one as a local object per call.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "idl_c_api.h"
#include "keyword_entry.h"
#include "variable_ref.h"

namespace IDLInterface {

using KeywordTableEntry = IDL_KW_PAR;

// What a processor's table and buffer need while the host processes the keywords. The host can
// end the routine inside IDL_KWProcessByOffset (a keyword the routine does not take) by a longjmp
// that runs no destructor, so a routine keeps one of these for all its calls: a processor made
// on it releases what an ended call left behind, and its destructor releases the rest.
struct KeywordStorage {
  std::map<std::string, KeywordEntry> keywords;
  KeywordTableEntry* table = nullptr;  // from array new; ends with a row whose keyword is null
  std::uint8_t* buffer = nullptr;      // from malloc; free flag at offset 0, nothing aligned

  KeywordStorage() = default;
  KeywordStorage(const KeywordStorage&) = delete;
  KeywordStorage& operator=(const KeywordStorage&) = delete;
  ~KeywordStorage() { release(false); }

  // Deletes the table and frees the buffer; with `freeKeywords`, first has the host release what
  // it allocated for the buffer when its free flag asks for it.
  void release(bool freeKeywords);
};

class IDLKeywordProcessor {
  std::optional<KeywordStorage> own_;  // when no routine storage is given
  KeywordStorage& storage_;

 public:
  using KeywordEntry = IDLInterface::KeywordEntry;
  using KeywordReference = IDLInterface::KeywordReference;
  using enum IDLInterface::KeywordReference;
  using KeywordTableEntry = IDL_KW_PAR;

  // A processor with storage of its own, released by its destructor.
  IDLKeywordProcessor();
  // A processor on a routine's kept storage (a function-local static): what an earlier call that
  // the host ended left there is released first, without IDL_KWFree, since the interpreter
  // reclaims the keyword values of a routine it unwinds.
  explicit IDLKeywordProcessor(KeywordStorage& kept);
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

  // After the host's IDL_KWProcessByOffset: the names the caller gave, in table order.
  std::vector<std::string> specifiedKeywords() const;
  // Whether the caller gave the keyword `name` (any letter case).
  bool isSpecified(const std::string& name) const;
  // The variable given for a variable keyword; `name` exactly as declared (upper case).
  // Throws KeywordNotFound when unknown, not given or a string keyword.
  VariableRef keywordVariable(const std::string& name) const;
  // The text given for a string keyword; `name` exactly as declared (upper case).
  // Throws KeywordNotFound when unknown, not given or a variable keyword.
  std::string keywordString(const std::string& name) const;

  // The declarations, the host keyword table and the result buffer, in the storage.
  std::map<std::string, KeywordEntry>& keywords;
  KeywordTableEntry*& table;
  std::uint8_t*& buffer;

 private:
  void addKeyword(const std::string& name, std::uint8_t type, KeywordReference reference);
  // The first given row whose entry's name equals `name`; null when none.
  const KeywordEntry* findSpecified(const std::string& name, const KeywordTableEntry** row) const;
};

}  // namespace IDLInterface
