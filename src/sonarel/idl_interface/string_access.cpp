#include "string_access.h"

#include <cstring>

#include "exceptions.h"

namespace IDLInterface {

namespace {

// Type before shape: a byte array is "not a string", a string array "not a scalar".
void requireScalarString(const VariableRef& ref) {
  if (ref.variable->type != idl::TYP_STRING) throw IDLInterfaceException("Expected a string");
  if ((ref.variable->flags & idl::V_ARR) != 0) throwNotScalar();
}

}  // namespace

std::string getString(const VariableRef& ref) {
  requireScalarString(ref);
  idl::String str;
  std::memcpy(&str, ref.data, sizeof str);  // structure data need not be aligned
  // The length only tells the empty string apart; the text ends at its first NUL.
  if (str.slen == 0 || str.s == nullptr) return std::string();
  return std::string(str.s);
}

void setString(const std::string& value, const VariableRef& ref) {
  requireScalarString(ref);
  // The host copies the text, so the caller's temporary may go right after the call.
  idl::StoreString(reinterpret_cast<idl::String*>(ref.data), value.c_str());
}

void assignString(const VariableRef& ref, const std::string& value) {
  if ((ref.variable->flags & idl::V_ARR) != 0) throwNotScalar();
  idl::Variable* temporary = idl::TempVariable();
  temporary->type = idl::TYP_STRING;
  temporary->value.str = idl::String{0, 0, nullptr};
  idl::StoreString(&temporary->value.str, value.c_str());
  // The host releases the old value and consumes the temporary.
  idl::CopyVariable(temporary, ref.variable);
}

}  // namespace IDLInterface
