// Array data blocks the host makes and frees; a block the host did not make is never freed.
// Internal to the host library.
#pragma once

#include <cstdint>
#include <span>

#include "idl_c_api.h"

namespace host::detail {

// A block of zeroed elements of `eltLen` bytes with the dimensions `dims` (1 to 8, each at least
// 1); null when they are unusable or their product overflows.
IDL_ARRAY* newArray(std::span<const IDL_MEMINT> dims, IDL_MEMINT eltLen);
// A one-dimensional block of `count` zeroed elements.
IDL_ARRAY* newArray(IDL_MEMINT count, IDL_MEMINT eltLen);
bool ownsArray(const IDL_ARRAY* a);
// Releases the elements' strings (and structure elements by `sdef`), then the block.
void freeArray(std::uint8_t type, IDL_ARRAY* a, const IdlStructDef* sdef);
// A deep copy; null when `a` is not usable.
IDL_ARRAY* copyArray(std::uint8_t type, const IDL_ARRAY* a, const IdlStructDef* sdef);

}  // namespace host::detail
