// Where a VariableRef finds its data: the array block for arrays, the value slot otherwise.
#include "idl_interface/variable_ref.h"

#include <gtest/gtest.h>

namespace {

using IDLInterface::VariableRef;

// The ref points into the descriptor itself, so it is valid just as long as `v` is.
TEST(VariableRef, ScalarDataIsTheDescriptorsValueSlot) {
  idl::Variable v{idl::TYP_LONG, 0, {}};
  v.value.l = 42;
  const VariableRef ref(&v);
  EXPECT_EQ(ref.variable, &v);
  EXPECT_EQ(ref.data, reinterpret_cast<std::uint8_t*>(&v.value));
}

// For an array the value slot holds the block's address, so the ref has to follow it one step
// further, to `elements`.
TEST(VariableRef, ArrayDataIsTheArrayBlocksData) {
  std::uint8_t elements[4] = {1, 2, 3, 4};
  idl::Array block{elements, 1, 4, 1, {4}};
  idl::Variable v{idl::TYP_BYTE, idl::V_ARR, {}};
  v.value.arr = &block;
  EXPECT_EQ(VariableRef(&v).data, elements);
}

// An explicit pointer overrides even an array's block, which lets a descriptor describe data
// stored elsewhere.
TEST(VariableRef, GivenDataWinsOverTheDescriptor) {
  std::uint8_t elements[4] = {};
  idl::Array block{elements, 1, 4, 1, {4}};
  idl::Variable v{idl::TYP_BYTE, idl::V_ARR, {}};
  v.value.arr = &block;
  std::uint8_t elsewhere[12] = {};
  EXPECT_EQ(VariableRef(&v, elsewhere + 3).data, elsewhere + 3);
}

}  // namespace
