// Builds the syntax tree of a file or of REPL input from its tokens.
#pragma once

#include <string>
#include <string_view>

#include "ast.h"
#include "lexer.h"

namespace console {

// Throws SyntaxError; `atEnd` is set when the input ends inside a block or routine.
Program parseProgram(std::string_view source, const std::string& file);

}  // namespace console
