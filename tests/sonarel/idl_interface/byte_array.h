// A byte array variable over elements the test owns, laid out as the interpreter hands it over.
#pragma once

#include <cstdint>

#include "idl_c_api.h"

namespace sonarel_test {

struct ByteArray {
  IDL_ARRAY block{};
  IDL_VARIABLE variable{IDL_TYP_BYTE, IDL_V_ARR, 0, {}};
  ByteArray(std::uint8_t* elements, IDL_MEMINT count) {
    block.data = elements;
    block.elt_len = 1;
    block.arr_len = count;
    block.n_elts = count;
    block.n_dim = 1;
    block.dim[0] = count;
    variable.value.arr = &block;
  }
  ByteArray(const ByteArray&) = delete;
  ByteArray& operator=(const ByteArray&) = delete;
};

}  // namespace sonarel_test
