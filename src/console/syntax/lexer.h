// Turns IDL source text into tokens: ';' comments, '$' line continuation, '&' statement
// separator, quoted strings with doubled quotes, integer suffixes B L U UL LL, floats and
// doubles. Reserved words (EQ, AND, BEGIN, ...) come out as operators.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "token.h"

namespace console {

struct SyntaxError {
  std::string message;  // without "% "
  Position pos;
  bool atEnd = false;   // the input ended too early (the REPL then asks for more lines)
};

// Throws SyntaxError.
std::vector<Token> tokenize(std::string_view source);

bool isReservedWord(const std::string& upperName);

}  // namespace console
