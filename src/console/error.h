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
};

}  // namespace console
