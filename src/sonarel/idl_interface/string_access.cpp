#include "string_access.h"

#include <cstring>

#include "exceptions.h"

namespace IDLInterface {

namespace {

// Type before shape: a byte array is "not a string", a string array "not a scalar".
void requireScalarString(const VariableRef& ref) {
  if (ref.variable->type != IDL_TYP_STRING) throw IDLInterfaceException("Expected a string");
  if ((ref.variable->flags & IDL_V_ARR) != 0) throwNotScalar();
}

}  // namespace

std::string getString(const VariableRef& ref) {
  requireScalarString(ref);
  IDL_STRING str;
  std::memcpy(&str, ref.data, sizeof str);  // structure data need not be aligned
  // The length only tells the empty string apart; the text ends at its first NUL.
  if (str.slen == 0 || str.s == nullptr) return std::string();
  return std::string(str.s);
}

void setString(const std::string& value, const VariableRef& ref) {
  requireScalarString(ref);
  // The host copies the text, so the caller's temporary may go right after the call.
  IDL_StrStore(reinterpret_cast<IDL_STRING*>(ref.data), value.c_str());
}

void assignString(const VariableRef& ref, const std::string& value) {
  if ((ref.variable->flags & IDL_V_ARR) != 0) throwNotScalar();
  IDL_VARIABLE* temporary = IDL_Gettmp();
  temporary->type = IDL_TYP_STRING;
  temporary->value.str = IDL_STRING{0, 0, nullptr};
  IDL_StrStore(&temporary->value.str, value.c_str());
  // The host releases the old value and consumes the temporary.
  IDL_VarCopy(temporary, ref.variable);
}

}  // namespace IDLInterface
