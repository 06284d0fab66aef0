/*
 * Reads lines with readline() on a terminal or getline() otherwise, joins them until the parser
 * finds the input complete, and hands each entry to the interpreter. LineSource hides which of the
 * two is in use; its history is loaded, extended and saved only on a terminal. The loop ends with
 * the input.
 */
#include "repl.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include <editline/readline.h>

#include "interpreter.h"
#include "parser.h"

namespace console {

namespace {

constexpr const char* kPrompt = "dlmhost> ";
constexpr const char* kMorePrompt = "      - ";

// True when the input so far ends inside a block or routine, or with a '$' continuation.
bool unfinished(const std::string& text) {
  // Blanks and line ends after the '$' do not count: "PRINT, $ \n" is unfinished.
  const std::size_t last = text.find_last_not_of(" \t\r\n");
  if (last != std::string::npos && text[last] == '$') return true;
  try {
    // A trial parse whose tree is dropped. An error in the middle of the text counts as finished,
    // so that runSource() gets the text rather than more lines being asked for.
    parseProgram(text, "");
  } catch (const SyntaxError& e) {
    return e.atEnd;
  }
  return false;
}

class LineSource {
 public:
  LineSource() : interactive_(::isatty(STDIN_FILENO) != 0) {
    if (!interactive_) return;
    if (const char* home = std::getenv("HOME")) historyFile_ = std::string(home) + "/.dlmhost_history";
    using_history();
    if (!historyFile_.empty()) read_history(historyFile_.c_str());
  }
  ~LineSource() {
    if (interactive_ && !historyFile_.empty()) write_history(historyFile_.c_str());
  }
  std::optional<std::string> next(const char* prompt) {
    if (!interactive_) {
      std::string line;
      if (!std::getline(std::cin, line)) return std::nullopt;
      return line;
    }
    char* raw = readline(prompt);
    if (raw == nullptr) return std::nullopt;
    std::string line(raw);
    // readline() allocates the line and the caller frees it, hence the copy above.
    std::free(raw);
    return line;
  }
  void remember(const std::string& entry) {
    if (interactive_ && !entry.empty()) add_history(entry.c_str());
  }

 private:
  bool interactive_;
  std::string historyFile_;
};

}  // namespace

void runRepl(Interpreter& interpreter) {
  LineSource lines;
  std::string pending;
  while (true) {
    std::optional<std::string> line = lines.next(pending.empty() ? kPrompt : kMorePrompt);
    if (!line) break;
    pending += *line + "\n";
    if (unfinished(pending)) continue;
    // Drops the last line end; a block of several lines becomes one history entry.
    std::string entry = pending.substr(0, pending.size() - 1);
    lines.remember(entry);
    pending.clear();
    interpreter.runSource(entry, "");
  }
  // Input that ended inside a block is still run.
  if (!pending.empty()) interpreter.runSource(pending, "");
}

}  // namespace console
