// The tokens of the IDL language subset.
#pragma once

#include <string>

#include "value.h"

namespace console {

enum class TokenKind {
  End,         // end of input
  Newline,     // end of a statement (a line end or '&')
  Identifier,  // upper-cased; CLASS::NAME is one identifier
  Number,      // `value` holds the literal
  String,      // `text` holds the characters
  Operator,    // `text`: + - * / ^ = += -= *= /= ( ) [ ] , -> && || ~ : . and reserved words
};

struct Position {
  int line = 1;
  int column = 1;
};

struct Token {
  TokenKind kind = TokenKind::End;
  std::string text;  // identifier or operator (upper case), or string contents
  Value value;       // for Number
  Position pos;
  bool plainInteger = false;  // a decimal integer without type suffix (LONG under DEFINT32)
};

}  // namespace console
