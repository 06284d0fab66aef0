/*
 * Manages the characters behind IDL_STRING values and implements the API entries that store and
 * read them. allocateText registers each text in one set, and releaseText deletes just what it
 * finds there, so a pointer from elsewhere is dropped without being freed. storeString gives a
 * slot new contents by releasing the old text and then allocating; copyString and both storing
 * entries go through it.
 */
#include "host_strings.h"

#include <cstring>
#include <unordered_set>

#include "messages.h"
#include "names.h"
#include "operation_entry.h"
#include "value_format.h"
#include "variables.h"

namespace host::detail {
namespace {

std::unordered_set<const char*>& owned() {
  static auto* texts = new std::unordered_set<const char*>;
  return *texts;
}

// Longest text the host copies from a module in one IDL_StrStore.
constexpr std::size_t kMaxStoredText = std::size_t{1} << 24;

}  // namespace

// The length is taken from `text`, so embedded zero characters are kept; the added terminator lets
// the result serve as a C string.
char* allocateText(std::string_view text) {
  char* out = new char[text.size() + 1];
  std::memcpy(out, text.data(), text.size());
  out[text.size()] = '\0';
  owned().insert(out);
  return out;
}

bool ownsText(const char* text) { return text && owned().count(text) != 0; }

void releaseText(char* text) {
  // erase() yields 1 just for a registered text, so lookup and removal are one step.
  if (text && owned().erase(text)) delete[] text;
}

void releaseString(IDL_STRING& str) {
  // Other values of stype mean the characters are not this string's to free; the slot is merely
  // cleared.
  if (str.stype == STRING_DYNAMIC) releaseText(str.s);
  str = IDL_STRING{0, 0, nullptr};
}

void storeString(IDL_STRING& str, std::string_view text) {
  // The old text goes first, so `text` must not point into it. copyString meets this by passing a
  // separate copy from textOf.
  releaseString(str);
  // An empty string has no allocation: length 0 and a null pointer.
  if (text.empty()) return;
  str.s = allocateText(text);
  str.slen = static_cast<std::int32_t>(text.size());
  str.stype = STRING_DYNAMIC;
}

IDL_STRING copyString(const IDL_STRING& str) {
  IDL_STRING out{0, 0, nullptr};
  storeString(out, textOf(str));
  return out;
}

std::string textOf(const IDL_STRING& str) {
  if (str.slen <= 0 || !str.s) return {};
  return std::string(str.s, static_cast<std::size_t>(str.slen));
}

}  // namespace host::detail

extern "C" {

using namespace host::detail;

void IDL_StrStore(IDL_STRING* str, const char* text) {
  return fromModule([&]() {
    if (refused(host::Operation::StrStore,
                [&] { return std::vector<std::string>{argPointer(str), argText(text)}; }))
      return;
    if (!str) return misuse(IDL_MSG_LONGJMP, "IDL_StrStore", "the string is null");
    // A null text counts as empty. The scan is bounded at 16777216 characters, so a missing
    // terminator ends in a misuse report instead of an endless read.
    const std::size_t n = text ? boundedLength(text, kMaxStoredText) : 0;
    if (n == std::string::npos) return misuse(IDL_MSG_LONGJMP, "IDL_StrStore", "the text is not terminated");
    // The slot may come from a module with any contents: only a text the host owns is freed.
    storeString(*str, std::string_view(text ? text : "", n));
  });
}

IDL_VPTR IDL_StrToSTRING(const char* text) {
  return fromModule([&]() -> IDL_VPTR {
    if (refused(host::Operation::StrToSTRING, [&] { return std::vector<std::string>{argText(text)}; }))
      return refusalValue<IDL_VPTR>(host::Operation::StrToSTRING);
    const std::size_t n = text ? boundedLength(text, kMaxStoredText) : 0;
    if (n == std::string::npos) misuse(IDL_MSG_LONGJMP, "IDL_StrToSTRING", "the text is not terminated");
    // Made after the length check, so a rejected text leaves no temporary behind.
    IDL_VPTR v = makeTemporary();
    v->type = IDL_TYP_STRING;
    storeString(v->value.str, std::string_view(text ? text : "", n));
    return v;
  });
}

char* IDL_VarGetString(IDL_VPTR v) {
  return fromModule([&]() -> char* {
    if (refused(host::Operation::VarGetString, [&] { return std::vector<std::string>{argVariable(v)}; }))
      return refusalValue<char*>(host::Operation::VarGetString);
    if (!v || v->type != IDL_TYP_STRING || (v->flags & IDL_V_NOT_SCALAR))
      report(IDL_MSG_LONGJMP, HostMessage::StringRequired, {variableText(v)});
    // Empty strings hold a null pointer, and this gives the caller a terminated text instead.
    // Otherwise the result points into the variable's own text and lasts until that is replaced or
    // released.
    static char empty[] = "";
    return v->value.str.slen > 0 && v->value.str.s ? v->value.str.s : empty;
  });
}

}  // extern "C"
