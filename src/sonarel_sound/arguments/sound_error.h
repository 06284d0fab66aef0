// How a routine of the module ends on bad input: the error's text becomes the host's message
// for the running routine (code -2, action 2), as the interpreter's own argument errors do.
#pragma once

#include <new>
#include <stdexcept>
#include <string>

#include "host_operations.h"

namespace sonarel_sound {

// An argument the routine cannot use; the text is what the user reads after "% ROUTINE: ".
class SoundError : public std::runtime_error {
 public:
  explicit SoundError(const std::string& text) : std::runtime_error(text) {}
};

// Runs body; a SoundError or exhausted memory is reported through the host, which ends the
// call. Everything local to body (the keyword processor, copied data) is gone by then.
template <typename Body>
void reportingErrors(Body&& body) {
  std::string text;
  try {
    body();
    return;
  } catch (const std::runtime_error& error) {  // SoundError, and the keyword layer's errors
    text = error.what();
  } catch (const std::bad_alloc&) {
    text = "Unable to allocate memory for the sound";
  }
  idl::Message(idl::MSG_CODE_TEXT, idl::MSG_LONGJMP, text.c_str());
}

}  // namespace sonarel_sound
