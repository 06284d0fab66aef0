// Literals, continuation and the positions that syntax errors report.
#include <gtest/gtest.h>

#include "lexer.h"
#include "parser.h"

namespace console {
namespace {

// Looks at the first token only. The kind check does not stop the test, so after a mismatch the
// caller still gets that token's value and may report further failures.
Value literal(const char* text) {
  const std::vector<Token> tokens = tokenize(text);
  EXPECT_EQ(tokens.front().kind, TokenKind::Number) << text;
  return tokens.front().value;
}

// Without a suffix the smallest fitting type is taken, starting at INT: 32767 is the last INT,
// 32768 becomes LONG, and 3000000000 is above 2147483647 and so becomes LONG64. A suffix sets the
// type even when the value would fit a smaller one.
TEST(Lexer, IntegerLiteralsTakeTheirTypeFromSuffixAndSize) {
  struct { const char* text; Type type; std::int64_t value; } cases[] = {
      {"5", Type::Int, 5},           {"32767", Type::Int, 32767},
      {"32768", Type::Long, 32768},  {"3000000000", Type::Long64, 3000000000LL},
      {"5b", Type::Byte, 5},         {"5L", Type::Long, 5},
      {"5u", Type::UInt, 5},         {"5ul", Type::ULong, 5},
      {"5LL", Type::Long64, 5},
  };
  for (const auto& c : cases) {
    const Value v = literal(c.text);
    EXPECT_EQ(v.type, c.type) << c.text;
    EXPECT_EQ(v.ints.at(0), c.value) << c.text;
  }
}

TEST(Lexer, RealLiterals) {
  struct { const char* text; Type type; double value; } cases[] = {
      {"0.5", Type::Float, 0.5}, {"2e3", Type::Float, 2000}, {".25", Type::Float, 0.25},
      {"1.", Type::Float, 1},    {"1.5d", Type::Double, 1.5}, {"2d0", Type::Double, 2},
      {"1.25D2", Type::Double, 125}, {"1e-2", Type::Float, 0.01f},
  };
  for (const auto& c : cases) {
    const Value v = literal(c.text);
    EXPECT_EQ(v.type, c.type) << c.text;
    EXPECT_DOUBLE_EQ(v.reals.at(0), c.value) << c.text;
  }
}

// A sized suffix reads the digits as a bit pattern, so 'FFFF'XS is -1 and 'DEADBEEF'XL is
// 3735928559 - 4294967296 = -559038737. Without a size the value stays positive and the type
// grows, hence LONG64 for 'FFFFFFFF'x. A lone leading double quote means octal: "17 is 1*8 + 7 =
// 15.
TEST(Lexer, QuotedNumbersInEveryBase) {
  struct { const char* text; Type type; std::int64_t value; } cases[] = {
      {"'FF'x", Type::Int, 255},      {"'ff'XB", Type::Byte, 255},
      {"'FFFF'XS", Type::Int, -1},    {"'DEADBEEF'XL", Type::Long, -559038737},
      {"'17'o", Type::Int, 15},       {"\"17", Type::Int, 15},
      {"\"777L", Type::Long, 511},    {"'101'b", Type::Int, 5},
      {"'FFFFFFFF'x", Type::Long64, 4294967295LL},
  };
  for (const auto& c : cases) {
    const Value v = literal(c.text);
    EXPECT_EQ(v.type, c.type) << c.text;
    EXPECT_EQ(v.ints.at(0), c.value) << c.text;
  }
}

// Text that starts like a number must fall back to a string: "17 monkeys" begins as an octal
// literal, and 'xyz'x has a base suffix but no valid digits. Only the first token is checked.
TEST(Lexer, StringsThatAreNotNumbers) {
  struct { const char* text; const char* value; } cases[] = {
      {"'open", "open"},           // left open: ends at the line end
      {"\"17 monkeys\"", "17 monkeys"},
      {"'xyz'x", "xyz"},           // not hexadecimal digits
      {"'it''s'", "it's"},
  };
  for (const auto& c : cases) {
    const std::vector<Token> tokens = tokenize(c.text);
    ASSERT_EQ(tokens.front().kind, TokenKind::String) << c.text;
    EXPECT_EQ(tokens.front().text, c.value) << c.text;
  }
}

TEST(Lexer, ContinuationJoinsLinesAndAmpersandSeparates) {
  const std::vector<Token> joined = tokenize("a = 1 + $ ; comment\n 2");
  int newlines = 0;
  for (const Token& t : joined) newlines += t.kind == TokenKind::Newline;
  EXPECT_EQ(newlines, 1);  // only the one at the end of input
  const std::vector<Token> split = tokenize("a = 1 & b = 2");
  // The tokens are a, =, 1 and then the separator, so the ampersand yields the same kind of token
  // as a line end.
  EXPECT_EQ(split[3].kind, TokenKind::Newline);
}

// Lines and columns count from 1, and the position is where the bad token starts: in "y = 300b"
// the 3 is in column 5. 300 and 'FFFF' do not fit a byte, and the twenty nines do not fit 64 bits.
TEST(Lexer, BadInputIsASyntaxErrorWithItsPosition) {
  struct { const char* text; int line; int column; } cases[] = {
      {"x = 1\ny = 300b", 2, 5}, {"x = `", 1, 5}, {"x = 'FFFF'XB", 1, 5}, {"x = 5q", 1, 5},
      {"x = 99999999999999999999", 1, 5},
  };
  for (const auto& c : cases) {
    try {
      tokenize(c.text);
      ADD_FAILURE() << c.text;
    } catch (const SyntaxError& e) {
      EXPECT_EQ(e.pos.line, c.line) << c.text;
      EXPECT_EQ(e.pos.column, c.column) << c.text;
    }
  }
}

// atEnd separates input that more lines could complete from input that is wrong as it stands. An
// open block sets it; a parenthesis still open when its line ends does not.
TEST(Parser, UnfinishedBlocksEndAtTheEndOfInput) {
  for (const char* text : {"if 1 then begin\n print, 1\n", "pro p\n print, 1\n", "while 1 do begin"}) {
    try {
      parseProgram(text, "");
      ADD_FAILURE() << text;
    } catch (const SyntaxError& e) {
      EXPECT_TRUE(e.atEnd) << text;
    }
  }
  try {
    parseProgram("x = (1 +\n", "");
    ADD_FAILURE();
  } catch (const SyntaxError& e) {
    EXPECT_FALSE(e.atEnd);
  }
}

TEST(Parser, DeepNestingIsRefusedNotOverflowed) {
  // 5000 open parentheses would take a recursive parser thousands of calls deep. The refusal has
  // to come as a SyntaxError, since a stack overflow would end the whole test process.
  const std::string deep = "x = " + std::string(5000, '(') + "1" + std::string(5000, ')');
  EXPECT_THROW(parseProgram(deep, ""), SyntaxError);
}

}  // namespace
}  // namespace console
