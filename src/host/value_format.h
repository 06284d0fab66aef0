// Values as IDL's PRINT writes them, and variables as IDL names them in error texts.
#pragma once

#include <cstdint>
#include <string>

#include "idl_c_api.h"

namespace host::detail {

// "INT", "STRING", ...; "UNKNOWN" for a code the host does not have.
std::string typeName(std::uint8_t type);
// PRINT's default format of a scalar: byte I4, int I8, long I12, float G13.6, double G16.8,
// strings as they are, objects as <ObjHeapVar1(SONAREL)> or <NullObject>.
std::string formatScalar(const IDL_VARIABLE* v);
// <INT      (       1)>, <STRING   ('abc')>, <LONG     Array[3]>, <UNDEFINED>.
std::string describe(const IDL_VARIABLE* v);
// The variable's name when it has one, else its description.
std::string variableText(const IDL_VARIABLE* v);
bool knownType(std::uint8_t type);
bool numericType(std::uint8_t type);

}  // namespace host::detail
