// The arguments of the file routines: a file name, a frame range, and the message text an
// error is raised with, kept in plain storage so that raising it skips no destructor.
#pragma once

#include <cstdint>

#include "idl_c_api.h"

namespace sonarel_sound {

// What "% ROUTINE: " is followed by; formatted before the host is called.
struct MessageText {
  char text[1536] = {};
  bool empty() const { return text[0] == '\0'; }
};
void formatMessage(MessageText& message, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Ends the routine with the message (IDL_MSG_LONGJMP: no return). The caller has released
// everything it held.
[[noreturn]] void raiseMessage(const MessageText& message);

// The text of a scalar string argument; the host's own errors for anything else (no return).
const char* fileNameArgument(IDL_VPTR v);

// Frames first..last of a file, both included.
struct FrameRange {
  std::int64_t first = 0;
  std::int64_t last = 0;
};

// RANGE=[first, last] as whole frame numbers, 0 <= first <= last; false with the message
// otherwise.
bool frameRangeOf(IDL_VPTR v, FrameRange& range, MessageText& message);

}  // namespace sonarel_sound
