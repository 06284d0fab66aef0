// Name handling shared by the host's roles: IDL names are case-insensitive and kept upper case.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace host::detail {

std::string upper(std::string_view text);
bool startsWithNoCase(std::string_view text, std::string_view prefix);
// Length of a module-supplied text, or npos when no NUL comes within `limit` bytes (or null).
std::size_t boundedLength(const char* text, std::size_t limit);

}  // namespace host::detail
