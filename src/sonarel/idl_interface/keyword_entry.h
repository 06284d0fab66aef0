// What the keyword processor keeps per declared keyword.
#pragma once

#include <cstdint>
#include <string>

namespace IDLInterface {

// How a type-0 keyword's variable is used.
enum KeywordReference : std::int32_t {
  InputVariable = 0,   // the caller passes it in
  OutputVariable = 1,  // the routine fills it for the caller
};

struct KeywordEntry {
  std::uint8_t type = 0;  // host type code: 0 a variable by reference, 7 a string value
  KeywordReference reference = InputVariable;  // read for type 0 only
  std::int32_t specifiedOffset = 0;  // in the result buffer, set by buildTable
  std::int32_t valueOffset = 0;      // in the result buffer, set by buildTable
  std::string name;                  // upper case, the same text as the map key
  bool zero = false;                 // the row gets flag bit 0x4000
};

}  // namespace IDLInterface
