// The host's own message texts, in IDL's wording. "%N" becomes the running routine's name, a
// colon and a blank; each "%s" takes the next argument.
#pragma once

#include <string_view>

namespace host::detail {

// The ids are looked up by value, so their order need not match the table. A new id needs its own
// entry in kHostMessages, or its text falls back to a bare "%s".
enum class HostMessage {
  IncorrectArguments,
  // Takes the keyword, then the routine. The text names the routine itself and therefore has no
  // "%N".
  KeywordNotAllowed,
  AmbiguousKeyword,
  DuplicateKeyword,
  NamedVariableRequired,
  ScalarRequired,
  StringRequired,
  ObjectRefRequired,
  UndefinedVariable,
  StructNotAllowed,
  ObjectRefNotAllowed,
  ConversionFailed,
  UndefinedFunction,
  UndefinedProcedure,
  UndefinedMethod,
  NullObject,
  InvalidObject,
  // The argument is the class name alone; the format appends the suffix, so SONAREL is shown as
  // 'SONAREL__DEFINE'.
  UndefinedClass,
  LoadFailed,
  LoaderDetail,
  TagUndefined,
  ConflictingStructure,
  // No blank precedes "%s" in the text, so the argument brings its own separator: ": buffer" gives
  // "Unable to allocate memory: buffer." and an empty argument leaves just the sentence.
  NoMemory,
  NoResult,
  ExceptionEscaped,
  OperationRefused,
  // Takes the operation's name and then the reason, as in "HostFree: the memory does not come from
  // HostAlloc."
  Misuse,
};

struct HostMessageText {
  HostMessage id;
  std::string_view format;
};

// Arguments fill the "%s" places from left to right, so changing the number or order of places in
// a text means changing each call that reports it.
inline constexpr HostMessageText kHostMessages[] = {
    {HostMessage::IncorrectArguments, "%NIncorrect number of arguments."},
    {HostMessage::KeywordNotAllowed, "Keyword %s not allowed in call to: %s"},
    {HostMessage::AmbiguousKeyword, "Ambiguous keyword abbreviation: %s."},
    {HostMessage::DuplicateKeyword, "Duplicate keyword %s in call to: %s"},
    {HostMessage::NamedVariableRequired, "Expression must be named variable in this context: %s."},
    {HostMessage::ScalarRequired, "%NExpression must be a scalar in this context: %s."},
    {HostMessage::StringRequired, "%NString expression required in this context: %s."},
    {HostMessage::ObjectRefRequired, "%NObject reference required in this context: %s."},
    {HostMessage::UndefinedVariable, "%NVariable is undefined: %s."},
    {HostMessage::StructNotAllowed, "%NStruct expression not allowed in this context: %s."},
    {HostMessage::ObjectRefNotAllowed, "%NObject reference type not allowed in this context: %s."},
    {HostMessage::ConversionFailed, "%NType conversion error: Unable to convert given STRING to %s."},
    {HostMessage::UndefinedFunction, "Attempt to call undefined function: '%s'."},
    {HostMessage::UndefinedProcedure, "Attempt to call undefined procedure: '%s'."},
    {HostMessage::UndefinedMethod, "Attempt to call undefined method: '%s'."},
    {HostMessage::NullObject, "Unable to invoke method on NULL object reference: %s."},
    {HostMessage::InvalidObject, "%NInvalid object reference: %s."},
    {HostMessage::UndefinedClass, "Attempt to call undefined procedure/function: '%s__DEFINE'."},
    {HostMessage::LoadFailed, "Error loading sharable executable."},
    {HostMessage::LoaderDetail, "  %s"},
    {HostMessage::TagUndefined, "%NTag name %s is undefined for structure %s."},
    {HostMessage::ConflictingStructure, "Conflicting data structures: %s."},
    {HostMessage::NoMemory, "%NUnable to allocate memory%s."},
    {HostMessage::NoResult, "%NFunction returned no usable result."},
    {HostMessage::ExceptionEscaped, "%NAn exception left the routine: %s."},
    {HostMessage::OperationRefused, "%NOperation refused: %s."},
    {HostMessage::Misuse, "%N%s: %s."},
};

// A linear search that also works in constant expressions. For an id without an entry, the
// returned "%s" still lets the first argument show.
constexpr std::string_view hostMessageFormat(HostMessage id) {
  for (const auto& m : kHostMessages)
    if (m.id == id) return m.format;
  return "%s";
}

}  // namespace host::detail
