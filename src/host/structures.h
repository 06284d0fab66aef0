// Structure definitions: the host copies what it keeps from a module's tag table while
// DefineStructure runs (the table is the caller's local data). Internal to the host library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "idl_c_api.h"

namespace host::detail {

struct StructTag {
  std::string name;                  // upper case
  std::ptrdiff_t offset;             // within one element
  IDL_VARIABLE descriptor;          // the tag's type; array flag and shape for array tags
  std::unique_ptr<IDL_ARRAY> shape; // dimensions of an array tag (no data of its own)
  std::size_t count;                 // elements of the tag
};

}  // namespace host::detail

struct IdlStructDef {
  std::string name;  // upper case
  std::vector<host::detail::StructTag> tags;
  std::size_t size;  // bytes of one element
};

namespace host::detail {

bool structDefLive(const IdlStructDef* sdef);
IdlStructDef* findStructDef(std::string_view name);
// Releases the strings inside `count` elements at `data`.
void releaseElements(const IdlStructDef* sdef, std::uint8_t* data, std::size_t count);
// Copies `count` elements with their own copies of the strings.
void copyElements(const IdlStructDef* sdef, const std::uint8_t* from, std::uint8_t* to,
                  std::size_t count);
// The structure name of a structure variable, "" otherwise.
std::string structureNameOf(const IDL_VARIABLE* v);
void clearStructures();

}  // namespace host::detail
