// A host variable descriptor paired with the address of its data. Copied freely, owns nothing:
// valid only while the host variable it refers to lives.
#pragma once

#include <cstdint>

#include "idl_c_api.h"

namespace IDLInterface {

struct VariableRef {
  // A null `data` is derived from the descriptor: an array's data block, otherwise the
  // descriptor's own value slot.
  VariableRef(IDL_VARIABLE* variable, std::uint8_t* data = nullptr);

  IDL_VARIABLE* variable;
  std::uint8_t* data;
};

}  // namespace IDLInterface
