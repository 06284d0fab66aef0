// Reading and writing scalar string values of host variables.
#pragma once

#include <string>

#include "variable_ref.h"

namespace IDLInterface {

// The text of a scalar string, up to its first NUL byte. Throws IDLInterfaceException.
std::string getString(const VariableRef& ref);

// Stores a host-owned copy of `value` in a scalar string. Throws IDLInterfaceException.
void setString(const std::string& value, const VariableRef& ref);

// Makes the caller's variable (an output keyword's) a scalar string holding `value`, whatever
// it held; an array variable is refused and left untouched.
void assignString(const VariableRef& ref, const std::string& value);

}  // namespace IDLInterface
