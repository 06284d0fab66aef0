/*
 * Reads a file name and a frame range from interpreter variables and prepares error texts. File
 * name errors go straight to the host and do not return. Range errors come back as false with a
 * formatted message, so the caller can release what it holds before passing that message to
 * raiseMessage.
 */
#include "arguments/file_arguments.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "arguments/sample_data.h"

namespace sonarel_sound {
namespace {

// Copies the bytes instead of casting the pointer, so the data needs no particular alignment for
// T.
template <class T>
double elementAt(const char* data, IDL_MEMINT i) {
  T x;
  std::memcpy(&x, data + i * static_cast<IDL_MEMINT>(sizeof(T)), sizeof(T));
  return static_cast<double>(x);
}

double numberAt(int type, const char* data, IDL_MEMINT i) {
  switch (type) {
    case IDL_TYP_BYTE: return elementAt<std::uint8_t>(data, i);
    case IDL_TYP_INT: return elementAt<std::int16_t>(data, i);
    case IDL_TYP_LONG: return elementAt<std::int32_t>(data, i);
    case IDL_TYP_FLOAT: return elementAt<float>(data, i);
    case IDL_TYP_DOUBLE: return elementAt<double>(data, i);
    case IDL_TYP_UINT: return elementAt<std::uint16_t>(data, i);
    case IDL_TYP_ULONG: return elementAt<std::uint32_t>(data, i);
    case IDL_TYP_LONG64: return elementAt<std::int64_t>(data, i);
    // Stands for ULONG64 alone, because frameRangeOf refuses types outside isSampleType before it
    // reads a number.
    default: return elementAt<std::uint64_t>(data, i);
  }
}

// Frame numbers beyond this are no frames of any file the library's interface can count.
constexpr double kLargestFrame = 9.0e15;

}  // namespace

void formatMessage(MessageText& message, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // A longer text is cut to fit the array and still ends in a null character.
  std::vsnprintf(message.text, sizeof message.text, format, args);
  va_end(args);
}

void raiseMessage(const MessageText& message) {
  IDL_Message(IDL_M_NAMED_GENERIC, IDL_MSG_LONGJMP, message.text);
  __builtin_unreachable();  // IDL_MSG_LONGJMP does not return
}

const char* fileNameArgument(IDL_VPTR v) {
  if (v->type != IDL_TYP_STRING) IDL_MessageVE_REQSTR(v, IDL_MSG_LONGJMP);
  if (v->flags & IDL_V_NOT_SCALAR) IDL_MessageVE_NOTSCALAR(v, IDL_MSG_LONGJMP);
  return IDL_VarGetString(v);
}

bool frameRangeOf(IDL_VPTR v, FrameRange& range, MessageText& message) {
  IDL_MEMINT count = 0;
  char* data = nullptr;
  if (v->type == IDL_TYP_UNDEF || !isSampleType(v->type) || (v->flags & IDL_V_STRUCT)) {
    formatMessage(message, "RANGE must be [first, last], two frame numbers.");
    return false;
  }
  IDL_VarGetData(v, &count, &data, 0);
  // The count must be checked before elements 0 and 1 are read; a scalar gives 1 and is refused
  // here.
  if (count != 2) {
    formatMessage(message, "RANGE must be [first, last], not %lld element%s.", static_cast<long long>(count),
                  count == 1 ? "" : "s");
    return false;
  }
  const double first = numberAt(v->type, data, 0);
  const double last = numberAt(v->type, data, 1);
  // NaN fails the negated comparisons and fractions fail the floor tests: [0, 99] passes as 100
  // frames, [5, 5] as one, while [1.5, 3] is refused. The upper limit lies below 2^53, so accepted
  // numbers are exact as doubles and fit the 64-bit casts below.
  if (!(first >= 0 && first <= last && last <= kLargestFrame) || first != std::floor(first) || last != std::floor(last)) {
    formatMessage(message, "RANGE must be [first, last] with whole numbers 0 <= first <= last, not [%.15g, %.15g].",
                  first, last);
    return false;
  }
  range.first = static_cast<std::int64_t>(first);
  range.last = static_cast<std::int64_t>(last);
  return true;
}

}  // namespace sonarel_sound
