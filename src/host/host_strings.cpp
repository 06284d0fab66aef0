/*
 * Allocates, copies and frees string texts, recording each allocated text in one process-wide set.
 * storeString releases the old value and then stores a fresh copy through allocateText; copyString
 * and the StoreString operation both end there, so their non-empty results are host-owned.
 */
#include "host_strings.h"

#include <cstring>
#include <unordered_set>

#include "messages.h"
#include "names.h"
#include "operation_entry.h"

namespace host::detail {
namespace {

std::unordered_set<const char*>& owned() {
  static auto* texts = new std::unordered_set<const char*>;
  return *texts;
}

// Longest text the host copies from a module in one StoreString.
constexpr std::size_t kMaxStoredText = std::size_t{1} << 24;

}  // namespace

char* allocateText(std::string_view text) {
  char* out = new char[text.size() + 1];
  std::memcpy(out, text.data(), text.size());
  out[text.size()] = '\0';
  owned().insert(out);
  return out;
}

bool ownsText(const char* text) { return text && owned().count(text) != 0; }

void releaseText(char* text) {
  // erase returns 1 only for a registered text, so the lookup and the removal are one step and an
  // unknown pointer is left alone.
  if (text && owned().erase(text)) delete[] text;
}

void releaseString(idl::String& str) {
  if (str.stype == STRING_DYNAMIC) releaseText(str.s);
  str = idl::String{0, 0, nullptr};
}

void storeString(idl::String& str, std::string_view text) {
  releaseString(str);
  if (text.empty()) return;
  str.s = allocateText(text);
  str.slen = static_cast<std::int32_t>(text.size());
  str.stype = STRING_DYNAMIC;
}

idl::String copyString(const idl::String& str) {
  idl::String out{0, 0, nullptr};
  // Going through textOf makes the length decide what is copied, and the copy is host-owned even
  // when the source text is not.
  storeString(out, textOf(str));
  return out;
}

std::string textOf(const idl::String& str) {
  if (str.slen <= 0 || !str.s) return {};
  return std::string(str.s, static_cast<std::size_t>(str.slen));
}

}  // namespace host::detail

namespace idl {

void StoreString(String* str, const char* text) {
  using namespace host::detail;
  if (refused(host::Operation::StoreString,
              [&] { return std::vector<std::string>{argPointer(str), argText(text)}; }))
    return;
  if (!str) return misuse(MSG_LONGJMP, "StoreString", "the string is null");
  // The scan is bounded, so a text without a terminator within the limit ends in the misuse error
  // below. A null text counts as "" and empties the string.
  const std::size_t n = text ? boundedLength(text, kMaxStoredText) : 0;
  if (n == std::string::npos) return misuse(MSG_LONGJMP, "StoreString", "the text is not terminated");
  // The slot may come from a module with any contents: only a text the host owns is freed.
  storeString(*str, std::string_view(text ? text : "", n));
}

}  // namespace idl
