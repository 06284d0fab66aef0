// The error that halts a statement, with the text IDL prints after "% ".
#pragma once

#include <stdexcept>
#include <string>

namespace console {

class Error : public std::runtime_error {
 public:
  // `alreadyPrinted`: the host has printed the message itself (a routine's error).
  explicit Error(const std::string& message, bool alreadyPrinted = false)
      : std::runtime_error(message), printed(alreadyPrinted) {}
  bool printed;
  int code = -1;                          // !ERROR_STATE.CODE for CATCH
  bool catchable = true;                  // false for the fuzzer's step limit
  const char* name = "IDL_M_NAMED_GENERIC";  // !ERROR_STATE.NAME
};

// STOP and RETALL: the program stops and control goes back to the main level (the prompt).
struct Halt {
  std::string message;  // printed as it is; empty for RETALL
};

}  // namespace console
