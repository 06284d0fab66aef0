/*
 * Settles where a variable's data lives: a non-null address, such as a field's from getField, wins
 * over the one derived from the descriptor.
 */
#include "variable_ref.h"

namespace IDLInterface {

namespace {

std::uint8_t* dataOf(idl::Variable* variable) {
  if (variable == nullptr) return nullptr;
  if ((variable->flags & idl::V_ARR) != 0) return variable->value.arr->data;
  return reinterpret_cast<std::uint8_t*>(&variable->value);
}

}  // namespace

VariableRef::VariableRef(idl::Variable* variable, std::uint8_t* data)
    : variable(variable), data(data != nullptr ? data : dataOf(variable)) {}

}  // namespace IDLInterface
