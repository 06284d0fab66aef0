// IDL's default output formats, one row per type and range of magnitude.
#include <gtest/gtest.h>

#include "format.h"

namespace console {
namespace {

struct FormatCase {
  Value value;
  const char* text;
};

TEST(Format, DefaultFormatOfEachType) {
  // Each type has a fixed field width, padded on the left: BYTE 4, INT and UINT 8, LONG and ULONG
  // 12, LONG64 22, FLOAT 13 and DOUBLE 16. The rows also pin where FLOAT changes notation:
  // 123456.7 still prints as 123457. while 1234567.0 needs an exponent, and 0.001 stays fixed
  // while 1e-5 does not. 1e39 is beyond the largest float, so it prints as Inf.
  const FormatCase cases[] = {
      {Value::integer(Type::Byte, 7), "   7"},
      {Value::integer(Type::Int, -3), "      -3"},
      {Value::integer(Type::UInt, 65535), "   65535"},
      {Value::integer(Type::Long, 100000), "      100000"},
      {Value::integer(Type::ULong, 4294967295LL), "  4294967295"},
      {Value::integer(Type::Long64, 3000000000LL), "            3000000000"},
      {Value::real(Type::Float, 1.5), "      1.50000"},
      {Value::real(Type::Float, 0.0), "      0.00000"},
      {Value::real(Type::Float, 123456.7), "      123457."},
      {Value::real(Type::Float, 1234567.0), "  1.23457e+06"},
      {Value::real(Type::Float, 0.001), "   0.00100000"},
      {Value::real(Type::Float, 1e-5), "  1.00000e-05"},
      {Value::real(Type::Float, -2.25), "     -2.25000"},
      {Value::real(Type::Double, 1.5), "       1.5000000"},
      {Value::real(Type::Double, 1e100), "  1.0000000e+100"},
      {Value::real(Type::Float, 1e39), "          Inf"},
      {Value::string("as is "), "as is "},
      {Value::object(0), "<NullObject>"},
  };
  for (const FormatCase& c : cases) EXPECT_EQ(formatScalar(c.value, 0, false), c.text) << c.text;
}

TEST(Format, FloatsAreRoundedToSinglePrecision) {
  // 0.1 is not a float: the console keeps what a float holds, as IDL does.
  Value v = Value::real(Type::Float, 0.1);
  // The nearest float to 0.1 is about 0.10000000149, so a stored value equal to the double 0.1
  // would mean the rounding was skipped.
  EXPECT_NE(v.reals[0], 0.1);
  EXPECT_EQ(formatScalar(v, 0, false), "     0.100000");
}

TEST(Format, PrintLineJoinsItemsAndSeparatesStringElements) {
  Value strings = Value::zeros(Type::String, 0, true);
  strings.strings = {"a", "b", "c"};
  EXPECT_EQ(formatLine({Value::string("abc"), Value::integer(Type::Int, 3)}), "abc       3");
  // The space goes only between the elements of one string array. The next item follows directly,
  // which gives "c!" and not "c !".
  EXPECT_EQ(formatLine({strings, Value::string("!")}), "a b c!");
  EXPECT_EQ(formatLine({}), "");
}

// The name is padded to 16 columns and the type to 10, then "= " and the value in its default
// format. A name of 16 characters fills its column, so the rest moves to a second line indented by
// 16 spaces.
TEST(Format, HelpLine) {
  Value array = Value::zeros(Type::Int, 3, true);
  EXPECT_EQ(helpLine("X", Value::string("abc")), "X               STRING    = 'abc'");
  EXPECT_EQ(helpLine("N", Value::integer(Type::Int, 5)), "N               INT       =        5");
  EXPECT_EQ(helpLine("A", array), "A               INT       = Array[3]");
  EXPECT_EQ(helpLine("U", Value{}), "U               UNDEFINED = <Undefined>");
  EXPECT_EQ(helpLine("A_VERY_LONG_NAME", Value::integer(Type::Byte, 1)),
            "A_VERY_LONG_NAME\n                BYTE      =    1");
}

}  // namespace
}  // namespace console
