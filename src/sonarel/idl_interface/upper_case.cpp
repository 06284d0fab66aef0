/*
 * Converts a copy byte by byte; the unsigned cast matters because toupper is undefined for most
 * negative char values.
 */
#include "upper_case.h"

#include <algorithm>
#include <cctype>

namespace IDLInterface {

std::string upperCase(const std::string& name) {
  std::string result(name);
  std::transform(result.begin(), result.end(), result.begin(),
                 [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
  return result;
}

}  // namespace IDLInterface
