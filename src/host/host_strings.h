// Host strings: the host owns the text of every string it makes (kind STRING_DYNAMIC) and knows
// each such text, so it never frees a text it did not allocate. Internal to the host library.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "idl_c_api.h"

namespace host::detail {

// IDL_STRING kind of a text the host allocated; 0 marks a text the host does not own.
constexpr std::int16_t STRING_DYNAMIC = 1;

char* allocateText(std::string_view text);
bool ownsText(const char* text);
void releaseText(char* text);
// Frees the text when the host owns it; the string becomes empty.
void releaseString(IDL_STRING& str);
// Replaces the string's value by a host-owned copy of `text` ("" leaves it empty).
void storeString(IDL_STRING& str, std::string_view text);
IDL_STRING copyString(const IDL_STRING& str);
// The text by the string's length; "" for length 0 or a missing text.
std::string textOf(const IDL_STRING& str);

}  // namespace host::detail
