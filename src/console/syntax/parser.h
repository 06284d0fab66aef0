// Builds the syntax tree of a file or of REPL input from its tokens.
#pragma once

#include <string>
#include <string_view>

#include "ast.h"
#include "lexer.h"

namespace console {

// Throws SyntaxError; `atEnd` is set when the input ends inside a block or routine.
Program parseProgram(std::string_view source, const std::string& file);

// True when `text` ends inside a block or routine, or after a '$' continuation: the prompt
// and batch files then take the next line too.
bool isUnfinished(const std::string& text);

}  // namespace console
