// How a routine of the module ends on bad input: the error's text becomes the host's message
// for the running routine (code -2, action 2), as the interpreter's own argument errors do.
#pragma once

#include <cstring>

#include <new>
#include <stdexcept>
#include <string>

#include "idl_c_api.h"

namespace sonarel_sound {

// An argument the routine cannot use; the text is what the user reads after "% ROUTINE: ".
class SoundError : public std::runtime_error {
 public:
  explicit SoundError(const std::string& text) : std::runtime_error(text) {}
};

// Runs body; a SoundError or exhausted memory is reported through the host, which ends the
// call. Everything local to body (the keyword processor, copied data) is gone by then.
// The report does not return: the host leaves the module by a longjmp, so the text is kept where
// nothing needs releasing, and it is made outside the handler, so the exception is gone too.
template <typename Body>
void reportingErrors(Body&& body) {
  static char text[4096];
  try {
    body();
    return;
  } catch (const std::runtime_error& error) {  // SoundError, and the keyword layer's errors
    std::strncpy(text, error.what(), sizeof text - 1);
  } catch (const std::bad_alloc&) {
    std::strncpy(text, "Unable to allocate memory for the sound", sizeof text - 1);
  }
  text[sizeof text - 1] = '\0';
  IDL_Message(IDL_M_NAMED_GENERIC, IDL_MSG_LONGJMP, text);
}

}  // namespace sonarel_sound
