// Where a VariableRef finds its data: the array block for arrays, the value slot otherwise.
#include "idl_interface/variable_ref.h"

#include <gtest/gtest.h>

#include "byte_array.h"

namespace {

using IDLInterface::VariableRef;

TEST(VariableRef, ScalarDataIsTheDescriptorsValueSlot) {
  IDL_VARIABLE v{IDL_TYP_LONG, 0, 0, {}};
  v.value.l = 42;
  const VariableRef ref(&v);
  EXPECT_EQ(ref.variable, &v);
  EXPECT_EQ(ref.data, reinterpret_cast<std::uint8_t*>(&v.value));
}

TEST(VariableRef, ArrayDataIsTheArrayBlocksData) {
  std::uint8_t elements[4] = {1, 2, 3, 4};
  sonarel_test::ByteArray bytes(elements, 4);
  IDL_VARIABLE& v = bytes.variable;
  EXPECT_EQ(VariableRef(&v).data, elements);
}

TEST(VariableRef, GivenDataWinsOverTheDescriptor) {
  std::uint8_t elements[4] = {};
  sonarel_test::ByteArray bytes(elements, 4);
  IDL_VARIABLE& v = bytes.variable;
  std::uint8_t elsewhere[12] = {};
  EXPECT_EQ(VariableRef(&v, elsewhere + 3).data, elsewhere + 3);
}

}  // namespace
