// Calls by name (CALL_FUNCTION, CALL_PROCEDURE, CALL_METHOD), ARG_PRESENT, and routines that
// are compiled from NAME.pro on the path when first called.
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "interpreter.h"
#include "parser.h"

namespace console {

namespace {

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The current folder, then the folders of IDL_PATH (separated by ':'; a leading '+' is dropped).
std::vector<std::filesystem::path> searchFolders() {
  std::vector<std::filesystem::path> folders{"."};
  if (const char* path = std::getenv("IDL_PATH")) {
    std::stringstream list(path);
    std::string folder;
    while (std::getline(list, folder, ':')) {
      if (!folder.empty() && folder[0] == '+') folder.erase(0, 1);
      if (!folder.empty() && folder != "<IDL_DEFAULT>") folders.emplace_back(folder);
    }
  }
  return folders;
}

}  // namespace

bool Interpreter::callIndirect(const std::string& name, bool function, std::span<const Argument> args,
                               std::optional<Value>& result) {
  const bool isCall = name == (function ? "CALL_FUNCTION" : "CALL_PROCEDURE");
  const bool isMethod = name == "CALL_METHOD";
  if (!isCall && !isMethod) return false;
  const std::size_t needed = isMethod ? 2 : 1;
  if (args.size() < needed || !args[0].keyword.empty() || !args[0].value ||
      (isMethod && (!args[1].keyword.empty() || !args[1].value)))
    throw Error(name + ": Incorrect number of arguments.");
  const Value target = evalDefined(*args[0].value);
  if (target.type != Type::String || target.array)
    throw Error(name + ": String expression required in this context: " +
                (args[0].value->kind == ExprKind::Variable ? args[0].value->name : "<Expression>") + ".");
  const std::string routine = upper(target.strings[0]);
  if (isMethod) result = callMethod(*args[1].value, routine, function, args.subspan(2));
  else result = callRoutine(routine, function, args.subspan(1), nullptr);
  return true;
}

bool Interpreter::routineExists(const std::string& name) const {
  for (bool function : {false, true})
    if (routines_.count((function ? "F:" : "P:") + name) || host::findRoutine(name, function)) return true;
  return false;
}

bool Interpreter::argumentPresent(const std::string& parameter) const {
  return frames_.back().byReference.count(parameter) != 0;
}

bool Interpreter::compileFromPath(const std::string& name, bool function) {
  if (name.find("::") != std::string::npos || name.empty() || name[0] == '!') return false;
  for (const std::filesystem::path& folder : searchFolders()) {
    const std::filesystem::path file = folder / (lower(name) + ".pro");
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) continue;
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    Program program;
    try {
      program = parseProgram(text.str(), file.string());
    } catch (const SyntaxError& e) {
      throw Error(e.message + ": " + file.string() + ", line " + std::to_string(e.pos.line) + ".");
    }
    print("% Compiled module: " + name + ".\n");
    for (const auto& r : program.routines) defineRoutine(r);
    return routines_.count((function ? "F:" : "P:") + name) != 0;
  }
  return false;
}

}  // namespace console
