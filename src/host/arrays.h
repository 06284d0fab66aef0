// Array data blocks the host makes and frees; a block the host did not make is never freed.
// Internal to the host library.
#pragma once

#include <cstdint>

#include "host_operations.h"

namespace host::detail {

// A one-dimensional block of `count` zeroed elements of `eltLen` bytes.
idl::Array* newArray(std::int32_t count, std::int32_t eltLen);
bool ownsArray(const idl::Array* a);
// Releases the elements' strings (and structure elements by `sdef`), then the block.
void freeArray(std::uint8_t type, idl::Array* a, const idl::StructDef* sdef);
// A deep copy; null when `a` is not usable.
idl::Array* copyArray(std::uint8_t type, const idl::Array* a, const idl::StructDef* sdef);

}  // namespace host::detail
