/*
 * Cuts source text into a flat token list in one pass, each token carrying the line and column
 * where it began. The main loop looks at one character and hands over to a routine for strings,
 * numbers, names or operators, which moves the shared read position past what it used. Quoted
 * digits, octal and decimal constants all end in one integer check that picks the type by suffix
 * and range. Names are upper-cased, so later comparisons need only one spelling. Bad input throws
 * SyntaxError at the start of the offending token.
 */
#include "lexer.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace console {

namespace {

// Upper case only, since lookups happen after the name has been upper-cased. RETURN, GOTO,
// COMPILE_OPT and FORWARD_FUNCTION are not here: they come out as identifiers and the parser
// recognises them by their text.
constexpr std::array kReserved = {
    "AND", "BEGIN", "BREAK", "CASE", "COMMON", "CONTINUE", "DO", "ELSE", "END", "ENDCASE", "ENDELSE",
    "ENDFOR", "ENDFOREACH", "ENDIF", "ENDREP", "ENDSWITCH", "ENDWHILE", "EQ", "FOR", "FOREACH",
    "FUNCTION", "GE", "GT", "IF", "INHERITS", "LE", "LT", "MOD", "NE", "NOT", "OF", "OR", "PRO", "REPEAT",
    "SWITCH", "THEN", "UNTIL", "WHILE", "XOR"};

// '!' may only begin a name, while '$' may only stand inside one; a '$' at the start of a token is
// a line continuation instead.
bool identStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '!'; }
bool identPart(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
}

std::string upper(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

// Good for one run() only, because the token list is moved out at the end.
class Lexer {
 public:
  explicit Lexer(std::string_view src) : src_(src) {}

  // Each branch has to move i_ forward or throw, otherwise the loop would never end.
  std::vector<Token> run() {
    while (true) {
      skipBlanks();
      if (i_ >= src_.size()) break;
      const char c = src_[i_];
      const Position start = pos();
      if (c == ';') {
        while (i_ < src_.size() && src_[i_] != '\n') advance();
      } else if (c == '$') {
        // The statement goes on in the next line; the rest of this one is ignored.
        while (i_ < src_.size() && src_[i_] != '\n') advance();
        // Stepping over the line break here keeps it from becoming a Newline token, which would
        // end the statement.
        if (i_ < src_.size()) advance();
        // With nothing but blanks after the '$', the error is marked atEnd, so the console asks
        // for another line instead of reporting it.
        if (src_.find_first_not_of(" \t\r\n", i_) == std::string_view::npos)
          fail("Syntax error: the statement goes on after $", start, true);
      } else if (c == '\n' || (c == '&' && peek(1) != '&')) {
        // A single '&' gives the same token as a line break, so the parser knows one statement
        // separator; "&&" falls through to lexOperator.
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
    // The extra Newline closes a last line that has no line break of its own. End must come last,
    // because the parser repeats the last token when it looks beyond the list.
    push(TokenKind::Newline, "", pos());
    push(TokenKind::End, "", pos());
    return std::move(tokens_);
  }

 private:
  // Gives '\0' beyond the end. That is no digit, letter or quote, so the scanning loops stop there
  // without a bounds check of their own.
  char peek(std::size_t k) const { return i_ + k < src_.size() ? src_[i_ + k] : '\0'; }
  Position pos() const { return {line_, column_}; }
  // Moves i_ by one and keeps line and column in step with it. The caller must know that a
  // character is left, as src_ is read unchecked.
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

  // A quoted string, or a quoted number: 'FF'X (hexadecimal), '17'O or "17 (octal), '101'B
  // (binary), each with an optional type suffix. A string left open at the line end ends there.
  void lexString(char quote, Position start) {
    advance();
    // A double quote before a digit is octal only if no second one follows on the line: "17 is the
    // number 15, but "17" is a string.
    if (quote == '"' && std::isdigit(static_cast<unsigned char>(peek(0))) && !closedOnLine(quote)) {
      lexRadix(8, start);
      return;
    }
    std::string text;
    while (i_ < src_.size() && src_[i_] != '\n') {
      if (src_[i_] == quote) {
        // A doubled quote stands for one quote character: 'it''s' gives it's. This must be tested
        // before the quote is taken as the closing one.
        if (peek(1) == quote) {
          text += quote;
          advance();
          advance();
          continue;
        }
        advance();
        if (radixLiteral(text, start)) return;
        break;
      }
      text += src_[i_];
      advance();
    }
    push(TokenKind::String, std::move(text), start);
  }

  bool closedOnLine(char quote) const {
    for (std::size_t k = i_; k < src_.size() && src_[k] != '\n'; ++k)
      if (src_[k] == quote) return true;
    return false;
  }

  // The 99 for a non-digit is above every base used here, so a single comparison with the base
  // rejects both foreign characters and digits that are too high.
  static int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u >= 'A' && u <= 'F' ? u - 'A' + 10 : 99;
  }

  // After the closing quote: X, O or B turns digits of that base into a number.
  bool radixLiteral(const std::string& text, Position start) {
    // On false nothing has been consumed, so lexString still pushes the text as a string. 'FF'X
    // gives 255; '12'B stays a string because 2 is no binary digit, and B is then read as a name.
    const char k = static_cast<char>(std::toupper(static_cast<unsigned char>(peek(0))));
    const int base = k == 'X' ? 16 : k == 'O' ? 8 : k == 'B' ? 2 : 0;
    if (base == 0 || text.empty()) return false;
    for (char c : text)
      if (digitValue(c) >= base) return false;
    // 'abc'B with a letter after it is a string followed by a name, not a binary number.
    if (identPart(peek(1)) && !isIntegerSuffixStart(peek(1))) return false;
    advance();
    pushRadix(text, base, start);
    return true;
  }

  // The letters that can begin a suffix in integerLiteral's table; a new suffix with another first
  // letter must be added here too.
  static bool isIntegerSuffixStart(char c) {
    const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u == 'B' || u == 'S' || u == 'L' || u == 'U';
  }

  void lexRadix(int base, Position start) {
    std::string text;
    while (digitValue(peek(0)) < base) {
      text += peek(0);
      advance();
    }
    pushRadix(text, base, start);
  }

  void pushRadix(const std::string& digits, int base, Position start) {
    unsigned long long n = 0;
    for (char c : digits) {
      // Tests n * base + digit against the 64-bit maximum before computing it, since unsigned
      // arithmetic would wrap unnoticed. In base 16, sixteen F digits pass and a seventeenth digit
      // fails.
      if (n > (~0ULL - static_cast<unsigned>(digitValue(c))) / static_cast<unsigned>(base))
        fail("Integer constant is too large", start);
      n = n * static_cast<unsigned>(base) + static_cast<unsigned>(digitValue(c));
    }
    Token t;
    t.kind = TokenKind::Number;
    t.pos = start;
    t.value = integerLiteral(n, readSuffix(), start, true);
    tokens_.push_back(std::move(t));
  }

  // Takes up to three letters, the length of the longest suffix, ULL. Whatever they spell counts
  // as a suffix; integerLiteral refuses the unknown ones.
  std::string readSuffix() {
    std::string suffix;
    while (suffix.size() < 3 && std::isalpha(static_cast<unsigned char>(peek(0)))) {
      suffix += static_cast<char>(std::toupper(static_cast<unsigned char>(peek(0))));
      advance();
    }
    return suffix;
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
    // The exponent is added separately below, always with 'e', because strtod does not know IDL's
    // 'D': 1.5D3 is converted as "1.5e3" and the D only selects the type.
    std::string digits(src_.substr(begin, i_ - begin));
    const char e = static_cast<char>(std::toupper(static_cast<unsigned char>(peek(0))));
    if (e == 'E' || e == 'D') {
      const char next = peek(1);
      const bool signedExp = (next == '+' || next == '-') &&
                             std::isdigit(static_cast<unsigned char>(peek(2)));
      // "1e" alone is 1.0 as "1d" is 1D; "1eq" would be no number at all.
      const bool bareExp = !std::isalnum(static_cast<unsigned char>(next)) && next != '_' && next != '$';
      if (std::isdigit(static_cast<unsigned char>(next)) || signedExp || e == 'D' || real || bareExp) {
        real = true;
        isDouble = e == 'D';
        advance();
        std::string exponent;
        if (signedExp) {
          exponent += peek(0);
          advance();
        }
        while (std::isdigit(static_cast<unsigned char>(peek(0)))) {
          exponent += peek(0);
          advance();
        }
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
      const std::string suffix = readSuffix();
      // strtoull sets errno on overflow but never clears it, so an old ERANGE would make a good
      // number fail.
      errno = 0;
      const unsigned long long n = std::strtoull(digits.c_str(), nullptr, 10);
      if (errno == ERANGE) fail("Integer constant is too large", start);
      t.value = integerLiteral(n, suffix, start, false);
      // Marks a decimal constant whose type was not chosen by a suffix; under DEFINT32 the parser
      // turns such an INT into a LONG.
      t.plainInteger = suffix.empty();
    }
    tokens_.push_back(std::move(t));
  }

  // Decimal constants must fit their type; quoted (hexadecimal ...) ones with a suffix may use
  // every bit and wrap ('FFFFFFFF'XL is the LONG -1).
  Value integerLiteral(unsigned long long n, const std::string& suffix, Position start, bool radix) {
    // max limits decimal constants and radixMax quoted ones: 40000S is refused, while 'FFFF'XS
    // passes with all 16 bits set.
    struct Limit { const char* suffix; Type type; unsigned long long max, radixMax; };
    static constexpr Limit kLimits[] = {
        {"B", Type::Byte, 255, 255},           {"UB", Type::Byte, 255, 255},
        {"S", Type::Int, 32767, 65535},        {"U", Type::UInt, 65535, 65535},
        {"US", Type::UInt, 65535, 65535},      {"L", Type::Long, 2147483647ULL, 4294967295ULL},
        {"UL", Type::ULong, 4294967295ULL, 4294967295ULL},
        {"LL", Type::Long64, 9223372036854775807ULL, ~0ULL},
        {"ULL", Type::ULong64, ~0ULL, ~0ULL},
    };
    const auto wrap = [](Type t, unsigned long long v) {
      return Value::integer(t, static_cast<std::int64_t>(v));
    };
    if (suffix.empty()) {
      // Without suffix: INT, or LONG (LONG64) when it does not fit.
      if (n <= 32767ULL) return wrap(Type::Int, n);
      // Quoted constants take this path too, so 'FFFF'X is the LONG 65535, not a negative INT.
      if (n <= 2147483647ULL) return wrap(Type::Long, n);
      if (n > 9223372036854775807ULL) fail("Integer constant is too large", start);
      return wrap(Type::Long64, n);
    }
    for (const Limit& l : kLimits) {
      if (suffix == l.suffix) {
        if (n > (radix ? l.radixMax : l.max)) fail("Integer constant is too large for its type", start);
        return wrap(l.type, n);
      }
    }
    fail("Unknown integer suffix: " + suffix, start);
  }

  // The first character is stepped over unchecked, since a leading '!' would not pass identPart. A
  // single ':' never joins the name, which leaves labels and ranges such as a[i:j] intact.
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
    std::string name = upper(src_.substr(begin, i_ - begin));
    // AND=, MOD=, EQ= ... are compound assignments.
    if (isWordAssignment(name) && peek(0) == '=' && peek(1) != '=') {
      advance();
      push(TokenKind::Operator, name + "=", start);
      return;
    }
    // Reserved words become operators, so the parser tests IF or EQ just as it tests "+", and they
    // cannot serve as variable names.
    const TokenKind kind = isReservedWord(name) ? TokenKind::Operator : TokenKind::Identifier;
    push(kind, std::move(name), start);
  }

  static bool isWordAssignment(const std::string& name) {
    for (const char* w : {"AND", "OR", "XOR", "MOD", "EQ", "NE", "LT", "LE", "GT", "GE"})
      if (name == w) return true;
    return false;
  }

  void lexOperator(Position start) {
    // Longest first: "##=" before "##" before "#".
    static constexpr std::string_view kMulti[] = {"##=", "->", "&&", "||", "++", "--", "##", "+=",
                                                  "-=", "*=", "/=", "^=", "#=", "<=", ">="};
    // The first match wins, so an entry that begins with another entry must stand before it.
    for (std::string_view op : kMulti) {
      if (src_.substr(i_, op.size()) == op) {
        for (std::size_t k = 0; k < op.size(); ++k) advance();
        push(TokenKind::Operator, std::string(op), start);
        return;
      }
    }
    const char c = src_[i_];
    static constexpr std::string_view kOne = "+-*/^=()[],~:.<>#?{}";
    if (kOne.find(c) == std::string_view::npos) {
      // An unprintable byte is shown as '?' to keep raw control characters out of the message.
      std::string shown = std::isprint(static_cast<unsigned char>(c)) ? std::string(1, c) : "?";
      fail("Illegal character '" + shown + "'", start);
    }
    advance();
    push(TokenKind::Operator, std::string(1, c), start);
  }

  // Only a view: the source must outlive the Lexer. The tokens hold copies of their text and do
  // not depend on it.
  std::string_view src_;
  std::size_t i_ = 0;
  int line_ = 1;
  int column_ = 1;
  std::vector<Token> tokens_;
};

}  // namespace

// Expects an upper-case name; "if" is not found.
bool isReservedWord(const std::string& name) {
  for (const char* w : kReserved)
    if (name == w) return true;
  return false;
}

std::vector<Token> tokenize(std::string_view source) { return Lexer(source).run(); }

}  // namespace console
