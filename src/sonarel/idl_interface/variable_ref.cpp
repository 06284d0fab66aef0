/*
 * Pairs a descriptor with its data address; an explicit address, such as a structure field's,
 * takes precedence over the one the descriptor yields.
 */
#include "variable_ref.h"

namespace IDLInterface {

namespace {

std::uint8_t* dataOf(IDL_VARIABLE* variable) {
  if (variable == nullptr) return nullptr;
  if ((variable->flags & IDL_V_ARR) != 0) return variable->value.arr->data;
  return reinterpret_cast<std::uint8_t*>(&variable->value);
}

}  // namespace

VariableRef::VariableRef(IDL_VARIABLE* variable, std::uint8_t* data)
    : variable(variable), data(data != nullptr ? data : dataOf(variable)) {}

}  // namespace IDLInterface
