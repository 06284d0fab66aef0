/*
 * Upper-cases names, compares prefixes without regard to case and measures texts within a bound,
 * all without shared state.
 */
#include "names.h"

#include <cctype>
#include <cstring>

namespace host::detail {

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (prefix.size() > text.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(text[i])) !=
        std::toupper(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

std::size_t boundedLength(const char* text, std::size_t limit) {
  if (!text) return std::string::npos;
  // Looking one byte beyond limit separates a text of exactly limit bytes, which is accepted, from
  // a longer one.
  const std::size_t n = strnlen(text, limit + 1);
  return n > limit ? std::string::npos : n;
}

}  // namespace host::detail
