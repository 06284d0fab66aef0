/*
 * Turns script source into a flat list of tokens, each with the position where it starts. One loop
 * looks at the next character, picks a scanner for it, and that scanner consumes the characters
 * and appends the token. Line ends and single & characters both become Newline tokens, while
 * comments and continued lines leave nothing behind. Numbers are converted to typed values here.
 * Scanning stops at the first error by throwing SyntaxError, so a returned list is complete and
 * ends with Newline and End.
 */
#include "lexer.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace console {

namespace {

// Entries must be upper case, because names are converted to upper case before they are looked up.
constexpr std::array kReserved = {
    "AND", "BEGIN", "BREAK", "CONTINUE", "DO", "ELSE", "END", "ENDELSE", "ENDFOR", "ENDIF",
    "ENDWHILE", "EQ", "FOR", "FUNCTION", "GE", "GT", "IF", "LE", "LT", "MOD", "NE", "NOT", "OR",
    "PRO", "THEN", "WHILE", "XOR"};

// A name can start with ! but not contain it later, and can contain $ but not start with it, which
// leaves a leading $ free to mean continuation. The cast to unsigned char is needed because
// isalpha is undefined for negative values other than EOF.
bool identStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '!'; }
bool identPart(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
}

std::string upper(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

// Holds the scanning state for one source. The index, line and column must move together, so
// scanners step only through advance().
class Lexer {
 public:
  explicit Lexer(std::string_view src) : src_(src) {}

  // The order of the tests decides the meaning of shared characters: a dot before a digit starts a
  // number, and only otherwise reaches lexOperator. Each branch consumes at least one character or
  // throws, so the loop ends.
  std::vector<Token> run() {
    while (true) {
      skipBlanks();
      if (i_ >= src_.size()) break;
      const char c = src_[i_];
      const Position start = pos();
      // A comment stops before the line end, so the statement ahead of it still gets its Newline.
      if (c == ';') {
        while (i_ < src_.size() && src_[i_] != '\n') advance();
      } else if (c == '$') {
        // The statement goes on in the next line; the rest of this one is ignored.
        while (i_ < src_.size() && src_[i_] != '\n') advance();
        // Consuming the line end here is what joins the lines, since no Newline token is made for
        // it.
        if (i_ < src_.size()) advance();
      } else if (c == '\n' || (c == '&' && peek(1) != '&')) {
        // A single & separates statements just as a line end does; && is left for lexOperator.
        advance();
        push(TokenKind::Newline, "", start);
      } else if (c == '\'' || c == '"') {
        lexString(c, start);
      } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                 (c == '.' && std::isdigit(static_cast<unsigned char>(peek(1))))) {
        lexNumber(start);
      } else if (identStart(c)) {
        lexIdentifier(start);
      } else {
        lexOperator(start);
      }
    }
    // The last statement gets a terminator even when the source does not end with a line break.
    push(TokenKind::Newline, "", pos());
    push(TokenKind::End, "", pos());
    // The tokens are moved out, so a Lexer is good for one run.
    return std::move(tokens_);
  }

 private:
  // Past the end this gives '\0', which is no digit, letter or operator, so lookahead loops stop
  // there without their own bounds checks.
  char peek(std::size_t k) const { return i_ + k < src_.size() ? src_[i_ + k] : '\0'; }
  Position pos() const { return {line_, column_}; }
  // Requires i_ to be inside the source. Columns count bytes, and a tab counts as one.
  void advance() {
    if (src_[i_] == '\n') {
      ++line_;
      column_ = 1;
    } else {
      ++column_;
    }
    ++i_;
  }
  void skipBlanks() {
    while (i_ < src_.size() && (src_[i_] == ' ' || src_[i_] == '\t' || src_[i_] == '\r')) advance();
  }
  void push(TokenKind kind, std::string text, Position p) {
    Token t;
    t.kind = kind;
    t.text = std::move(text);
    t.pos = p;
    tokens_.push_back(std::move(t));
  }
  [[noreturn]] void fail(const std::string& message, Position p, bool atEnd = false) {
    throw SyntaxError{message, p, atEnd};
  }

  // The quote that opens the string must close it; the other kind is ordinary text, as are ; and
  // $. Doubling the quote puts one in the text, so 'it''s' reads as it's.
  void lexString(char quote, Position start) {
    advance();
    std::string text;
    while (true) {
      // An unterminated string is reported at its opening quote, not at the line end where
      // scanning stopped.
      if (i_ >= src_.size() || src_[i_] == '\n') fail("String literal is not terminated", start);
      if (src_[i_] == quote) {
        if (peek(1) == quote) {
          text += quote;
          advance();
          advance();
          continue;
        }
        advance();
        break;
      }
      text += src_[i_];
      advance();
    }
    push(TokenKind::String, std::move(text), start);
  }

  void lexNumber(Position start) {
    const std::size_t begin = i_;
    bool real = false, isDouble = false;
    while (std::isdigit(static_cast<unsigned char>(peek(0)))) advance();
    // "1." is a float, but "1.EQ" style operators do not exist here, so a dot always belongs.
    if (peek(0) == '.') {
      real = true;
      advance();
      while (std::isdigit(static_cast<unsigned char>(peek(0)))) advance();
    }
    std::string digits(src_.substr(begin, i_ - begin));
    const char e = static_cast<char>(std::toupper(static_cast<unsigned char>(peek(0))));
    if (e == 'E' || e == 'D') {
      const char next = peek(1);
      const bool signedExp = (next == '+' || next == '-') &&
                             std::isdigit(static_cast<unsigned char>(peek(2)));
      // D makes a double even without exponent digits, so 2D is 2.0. After plain digits, E needs a
      // digit or a signed digit: 2E3 is a float, but in 2E the letter is left to be read as an
      // integer suffix.
      if (std::isdigit(static_cast<unsigned char>(next)) || signedExp || e == 'D' || real) {
        real = true;
        isDouble = e == 'D';
        advance();
        std::string exponent;
        if (peek(0) == '+' || peek(0) == '-') {
          exponent += peek(0);
          advance();
        }
        while (std::isdigit(static_cast<unsigned char>(peek(0)))) {
          exponent += peek(0);
          advance();
        }
        // strtod does not know D as an exponent mark, so 1D3 is passed to it as 1e3. An exponent
        // without digits is dropped.
        if (!exponent.empty() && exponent != "+" && exponent != "-") digits += "e" + exponent;
      }
    }
    Token t;
    t.kind = TokenKind::Number;
    t.pos = start;
    if (real) {
      const double d = std::strtod(digits.c_str(), nullptr);
      t.value = Value::real(isDouble ? Type::Double : Type::Float, d);
    } else {
      std::string suffix;
      // At most three letters are taken, the length of the longest suffix, ULL.
      while (suffix.size() < 3 && std::isalpha(static_cast<unsigned char>(peek(0)))) {
        suffix += static_cast<char>(std::toupper(static_cast<unsigned char>(peek(0))));
        advance();
      }
      errno = 0;
      const unsigned long long n = std::strtoull(digits.c_str(), nullptr, 10);
      // Only the magnitude is checked: a minus sign is a separate operator token, so n is never
      // negative.
      if (errno == ERANGE || n > 9223372036854775807ULL) fail("Integer constant is too large", start);
      t.value = integerLiteral(static_cast<std::int64_t>(n), suffix, start);
    }
    tokens_.push_back(std::move(t));
  }

  // Without a suffix the value picks the type: 40000 becomes LONG and 3000000000 LONG64. With one,
  // the suffix fixes the type and the value must fit, so 40000S is an error instead of wrapping.
  Value integerLiteral(std::int64_t n, const std::string& suffix, Position start) {
    struct Limit { const char* suffix; Type type; std::int64_t max; };
    static constexpr Limit kLimits[] = {
        {"B", Type::Byte, 255},          {"S", Type::Int, 32767},
        {"L", Type::Long, 2147483647LL}, {"U", Type::UInt, 65535},
        {"US", Type::UInt, 65535},       {"UL", Type::ULong, 4294967295LL},
        {"LL", Type::Long64, INT64_MAX}, {"ULL", Type::Long64, INT64_MAX},
    };
    if (suffix.empty()) {
      // An integer without suffix is an INT, or a LONG (LONG64) when it does not fit.
      if (n <= 32767) return Value::integer(Type::Int, n);
      if (n <= 2147483647LL) return Value::integer(Type::Long, n);
      return Value::integer(Type::Long64, n);
    }
    for (const Limit& l : kLimits) {
      if (suffix == l.suffix) {
        if (n > l.max) fail("Integer constant is too large for its type", start);
        return Value::integer(l.type, n);
      }
    }
    fail("Unknown integer suffix: " + suffix, start);
  }

  void lexIdentifier(Position start) {
    const std::size_t begin = i_;
    advance();
    while (true) {
      while (identPart(peek(0))) advance();
      // CLASS::NAME is one name.
      if (peek(0) == ':' && peek(1) == ':' && identStart(peek(2))) {
        advance();
        advance();
        continue;
      }
      break;
    }
    // Names lose their case here, so Foo::bar becomes FOO::BAR; string literals keep theirs.
    std::string name = upper(src_.substr(begin, i_ - begin));
    // Reserved words become Operator tokens, so a parser tells them from names by kind. The lookup
    // has to come before name is moved into the token.
    const TokenKind kind = isReservedWord(name) ? TokenKind::Operator : TokenKind::Identifier;
    push(kind, std::move(name), start);
  }

  void lexOperator(Position start) {
    static constexpr const char* kTwo[] = {"->", "&&", "||", "+=", "-=", "*=", "/=", "^="};
    // Pairs are tried before single characters; otherwise -> would split into - and >.
    for (const char* op : kTwo) {
      if (peek(0) == op[0] && peek(1) == op[1]) {
        advance();
        advance();
        push(TokenKind::Operator, op, start);
        return;
      }
    }
    const char c = src_[i_];
    static constexpr std::string_view kOne = "+-*/^=()[],~:.<>";
    // A lone | ends up here as illegal, since only || is an operator. Unprintable characters are
    // shown as ? in the message.
    if (kOne.find(c) == std::string_view::npos) {
      std::string shown = std::isprint(static_cast<unsigned char>(c)) ? std::string(1, c) : "?";
      fail("Illegal character '" + shown + "'", start);
    }
    advance();
    push(TokenKind::Operator, std::string(1, c), start);
  }

  // Only a view, so the source text must outlive the Lexer; tokens copy their text and do not
  // depend on it.
  std::string_view src_;
  std::size_t i_ = 0;
  int line_ = 1;
  int column_ = 1;
  std::vector<Token> tokens_;
};

}  // namespace

// The comparison is exact, so the name must already be upper case: "and" is not found.
bool isReservedWord(const std::string& name) {
  for (const char* w : kReserved)
    if (name == w) return true;
  return false;
}

std::vector<Token> tokenize(std::string_view source) { return Lexer(source).run(); }

}  // namespace console
