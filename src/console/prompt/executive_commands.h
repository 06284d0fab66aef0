// What an IDL user types at the prompt besides statements: .RUN FILE, .COMPILE FILE, @FILE (a
// batch file, run line by line as if typed), RETALL and .RESET_SESSION. EXIT is a statement.
#pragma once

#include <string>

namespace console {

class Interpreter;

class ExecutiveCommands {
 public:
  explicit ExecutiveCommands(Interpreter& interpreter) : interpreter_(interpreter) {}
  // Runs `line` when it is one of these commands and returns true; false for a statement.
  bool handle(const std::string& line);

 private:
  void runFile(const std::string& name, bool runMain);
  void runBatch(const std::string& name);

  Interpreter& interpreter_;
  int batchDepth_ = 0;
};

// The file a command names: as given, else with ".pro" (".run hello" finds hello.pro).
std::string findProgramFile(const std::string& name, const char* extension);

}  // namespace console
