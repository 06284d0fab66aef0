// Upper-casing of routine, tag and keyword names.
#pragma once

#include <string>

namespace IDLInterface {

// Each byte through toupper: ASCII a..z become A..Z, every other byte stays; same length.
std::string upperCase(const std::string& name);

}  // namespace IDLInterface
