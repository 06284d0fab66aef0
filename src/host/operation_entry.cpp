#include "operation_entry.h"

#include "messages.h"
#include "names.h"
#include "value_format.h"

namespace host::detail {

void raiseRefused(Operation id) {
  report(IDL_MSG_LONGJMP, HostMessage::OperationRefused, {operationInfo(id).name});
  unwind("Operation refused");  // not reached: action 2 unwinds
}

// Reads at most 4096 characters: a longer or unterminated string is cut there and marked with
// "..." inside the quotes.
std::string argText(const char* text) {
  if (!text) return "null";
  constexpr std::size_t kShown = 4096;
  const std::size_t n = boundedLength(text, kShown);
  return "\"" + (n == std::string::npos ? std::string(text, kShown) + "..." : std::string(text, n)) +
         "\"";
}

std::string argText(long long number) { return std::to_string(number); }

std::string argVariable(const IDL_VARIABLE* v) { return v ? describe(v) : "null"; }

std::string argPointer(const void* p) { return p ? "non-null" : "null"; }

}  // namespace host::detail
