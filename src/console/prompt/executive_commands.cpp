/*
 * Recognises the prompt's commands in a line and carries them out through the interpreter.
 * handle() sorts a line into batch file, RETALL, dot command or statement, and leaves statements
 * to its caller. Program files are found, read whole and passed on as text. A batch file feeds its
 * lines back into handle(), so batch files can start others; batchDepth_ counts that nesting.
 */
#include "executive_commands.h"

#include <cctype>
#include <optional>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "interpreter.h"
#include "parser.h"

namespace console {

namespace {

// Stops a batch file that names itself, directly or through others, before the recursion exhausts
// the stack.
constexpr int kMaxBatchDepth = 20;

std::string trim(const std::string& s) {
  const std::size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// An executive command may be abbreviated to any prefix of at least `minimum` letters.
bool isCommand(const std::string& word, const char* name, std::size_t minimum) {
  const std::string full = name;
  return word.size() >= minimum && word.size() <= full.size() && full.compare(0, word.size(), word) == 0;
}

std::optional<std::string> readFile(const std::string& path) {
  std::error_code ec;
  // findProgramFile() returns an empty path when it finds nothing. Directories are refused by name
  // because opening one as a stream can succeed.
  if (path.empty() || std::filesystem::is_directory(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

std::string findProgramFile(const std::string& name, const char* extension) {
  std::error_code ec;
  if (std::filesystem::is_regular_file(name, ec)) return name;
  const std::string withExtension = name + extension;
  if (std::filesystem::is_regular_file(withExtension, ec)) return withExtension;
  return "";
}

bool ExecutiveCommands::handle(const std::string& line) {
  const std::string text = trim(line);
  if (text.empty()) return false;
  if (text[0] == '@') {
    runBatch(trim(text.substr(1)));
    return true;
  }
  if (text[0] != '.') {
    if (upper(text) == "RETALL") {
      interpreter_.resetToMain();
      return true;
    }
    return false;
  }
  const std::size_t space = text.find_first_of(" \t");
  // For ".run hello" the space is at 4, so the word is the 3 characters after the dot, "RUN".
  // Without a space, npos takes the rest.
  const std::string word = upper(text.substr(1, space == std::string::npos ? space : space - 1));
  const std::string argument = space == std::string::npos ? "" : trim(text.substr(space));
  // .RUN or .COMPILE without a file name falls through to the "incomplete" message.
  if (isCommand(word, "RUN", 1) && !argument.empty()) runFile(argument, true);
  else if (isCommand(word, "COMPILE", 3) && !argument.empty()) runFile(argument, false);
  else if (isCommand(word, "RESET_SESSION", 5)) interpreter_.resetSession();
  else interpreter_.print("% Unknown or incomplete executive command: ." + word + ".\n");
  return true;
}

void ExecutiveCommands::runFile(const std::string& name, bool runMain) {
  const std::string path = findProgramFile(name, ".pro");
  const std::optional<std::string> source = readFile(path);
  if (!source) {
    interpreter_.print("% Error opening file. File: " + name + "\n");
    return;
  }
  interpreter_.runFile(*source, path, runMain, true);
}

// Each line as if typed at the prompt; a line ending in '$' or an open block takes the next.
void ExecutiveCommands::runBatch(const std::string& name) {
  const std::string path = findProgramFile(name, ".pro");
  const std::optional<std::string> source = readFile(path);
  if (!source) {
    interpreter_.print("% Error opening file. File: " + name + "\n");
    return;
  }
  if (batchDepth_ >= kMaxBatchDepth) {
    interpreter_.print("% Batch files are nested too deeply: " + name + "\n");
    return;
  }
  ++batchDepth_;
  // The destructor lowers the count on every way out, also when a statement throws Interrupted
  // through this function.
  struct Depth {
    int& d;
    ~Depth() { --d; }
  } depth{batchDepth_};
  std::istringstream lines(*source);
  std::string line, pending;
  while (std::getline(lines, line)) {
    // Commands count only at the start of a statement; inside an open block the line is part of
    // the block.
    if (pending.empty() && handle(line)) continue;
    pending += line + "\n";
    if (isUnfinished(pending)) continue;
    interpreter_.runSource(pending, "");
    pending.clear();
  }
  // The file ended inside a block or after '$': what was gathered is still run, not dropped.
  if (!pending.empty()) interpreter_.runSource(pending, "");
}

}  // namespace console
