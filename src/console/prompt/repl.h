// The interactive console: prompt "dlmhost> ", line editing and history (libedit), and more
// lines asked for while a block or routine is unfinished.
#pragma once

namespace console {

class Interpreter;

// Reads statements until end of input or EXIT (ExitRequest passes through).
void runRepl(Interpreter& interpreter);

}  // namespace console
