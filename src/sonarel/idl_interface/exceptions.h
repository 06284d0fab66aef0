// The access layer's exceptions: a message text and nothing else, thrown by value.
#pragma once

#include <stdexcept>
#include <string>

namespace IDLInterface {

class IDLInterfaceException : public std::runtime_error {
 public:
  explicit IDLInterfaceException(const std::string& message) : std::runtime_error(message) {}
};

// Thrown by the keyword processor's readers; a handler for IDLInterfaceException receives it.
class KeywordNotFound : public IDLInterfaceException {
 public:
  explicit KeywordNotFound(const std::string& message) : IDLInterfaceException(message) {}
};

// Always throws IDLInterfaceException("Expected a scaler but got an array").
[[noreturn]] void throwNotScalar();

}  // namespace IDLInterface
