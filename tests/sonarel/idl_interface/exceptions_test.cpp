// The access layer's exception types and the name upper-casing.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "idl_interface/exceptions.h"
#include "idl_interface/upper_case.h"

namespace {

using IDLInterface::IDLInterfaceException;
using IDLInterface::KeywordNotFound;

// Compile-time checks fix the exception hierarchy, and run-time tests cover the type and text of
// one thrown error and the byte-wise upper-casing. A handler for IDLInterfaceException also takes
// KeywordNotFound, and one for std::runtime_error takes both.
static_assert(std::is_base_of_v<std::runtime_error, IDLInterfaceException>);
static_assert(std::is_base_of_v<IDLInterfaceException, KeywordNotFound>);
static_assert(std::is_copy_constructible_v<IDLInterfaceException>);
static_assert(sizeof(IDLInterfaceException) == sizeof(std::runtime_error), "no data of its own");
static_assert(sizeof(KeywordNotFound) == sizeof(std::runtime_error), "no data of its own");

TEST(IDLInterfaceException, ThrowNotScalarNamesTheArray) {
  // The derived type is caught first; the base handler alone would accept a KeywordNotFound and
  // hide the wrong type.
  try {
    IDLInterface::throwNotScalar();
    FAIL() << "returned";
  } catch (const KeywordNotFound&) {
    FAIL() << "wrong type";
  } catch (const IDLInterfaceException& e) {
    EXPECT_STREQ(e.what(), "Expected a scaler but got an array");
  }
}

struct UpperCaseCase {
  std::string in;
  std::string out;
};

class UpperCase : public testing::TestWithParam<UpperCaseCase> {};

TEST_P(UpperCase, OnlyAsciiLettersChange) {
  const std::string result = IDLInterface::upperCase(GetParam().in);
  EXPECT_EQ(result, GetParam().out);
  EXPECT_EQ(result.size(), GetParam().in.size());
}

// The explicit length 3 keeps the embedded null: built from the literal alone, the string would
// end after "a". Bytes above 0x7f must pass through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Names, UpperCase,
    testing::Values(UpperCaseCase{"filename", "FILENAME"}, UpperCaseCase{"CallBackObject", "CALLBACKOBJECT"},
                    UpperCaseCase{"sonarel::play_2", "SONAREL::PLAY_2"}, UpperCaseCase{"", ""},
                    UpperCaseCase{std::string("a\0b", 3), std::string("A\0B", 3)},
                    UpperCaseCase{"caf\xc3\xa9 \xff", "CAF\xc3\xa9 \xff"}));

}  // namespace
