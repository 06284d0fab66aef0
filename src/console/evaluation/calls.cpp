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

// The cast to unsigned char is needed because std::toupper is undefined for a negative char, which
// a byte above 127 can be.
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
  // The current folder comes first, so its NAME.pro wins over one of the same name on IDL_PATH:
  // compileFromPath takes the first file it finds.
  std::vector<std::filesystem::path> folders{"."};
  if (const char* path = std::getenv("IDL_PATH")) {
    std::stringstream list(path);
    std::string folder;
    // With "+/a::/b" the pieces are "+/a", "" and "/b"; the first loses its plus sign and the
    // empty one is skipped.
    while (std::getline(list, folder, ':')) {
      if (!folder.empty() && folder[0] == '+') folder.erase(0, 1);
      if (!folder.empty() && folder != "<IDL_DEFAULT>") folders.emplace_back(folder);
    }
  }
  return folders;
}

}  // namespace

// Returns false when the name is none of the three, so that callRoutine goes on with its own
// lookup. True means the call was made and `result` holds its outcome, which is empty for a
// procedure.
bool Interpreter::callIndirect(const std::string& name, bool function, std::span<const Argument> args,
                               std::optional<Value>& result) {
  const bool isCall = name == (function ? "CALL_FUNCTION" : "CALL_PROCEDURE");
  const bool isMethod = name == "CALL_METHOD";
  if (!isCall && !isMethod) return false;
  // CALL_METHOD needs the method name and the object, the other two just the routine name; these
  // leading arguments must be positional.
  const std::size_t needed = isMethod ? 2 : 1;
  if (args.size() < needed || !args[0].keyword.empty() || !args[0].value ||
      (isMethod && (!args[1].keyword.empty() || !args[1].value)))
    throw Error(name + ": Incorrect number of arguments.");
  const Value target = evalDefined(*args[0].value);
  if (target.type != Type::String || target.array)
    throw Error(name + ": String expression required in this context: " +
                (args[0].value->kind == ExprKind::Variable ? args[0].value->name : "<Expression>") + ".");
  // Routines are looked up by exact key, so the string is put in upper case first. The remaining
  // arguments are handed on as unevaluated expressions, which lets a variable among them still go
  // by reference.
  const std::string routine = upper(target.strings[0]);
  if (isMethod) result = callMethod(*args[1].value, routine, function, args.subspan(2));
  else result = callRoutine(routine, function, args.subspan(1), nullptr);
  return true;
}

// True if `written` is a prefix of one of the names: XR matches XRANGE, XRANGES does not. callUser
// uses it to tell a routine's own, possibly shortened, keyword from one meant for _EXTRA.
bool Interpreter::matchesAny(const std::string& written, const std::vector<std::string>& names) {
  for (const std::string& n : names)
    if (n.compare(0, written.size(), written) == 0) return true;
  return false;
}

// _EXTRA gets a structure of the keywords (copies), _REF_EXTRA their names, the variables kept
// by the frame so that passing it on passes them by reference.
void Interpreter::collectExtra(const Routine::KeywordParam& extra, const std::vector<PassedArgument>& extras,
                               Frame& frame) {
  if (extra.keyword == "_REF_EXTRA") {
    Value names = Value::zeros(Type::String, 0, true);
    for (const PassedArgument& a : extras) names.strings.push_back(a.keyword);
    frame.vars[extra.variable] = std::make_shared<Value>(std::move(names));
    frame.refExtra = extras;
    return;
  }
  auto def = std::make_shared<StructDef>();
  std::vector<Value> fields;
  for (const PassedArgument& a : extras) {
    // A structure cannot hold two tags of one name, so a keyword given twice is refused here.
    if (def->tagIndex(a.keyword) != std::string::npos) throw Error("Duplicate keyword " + a.keyword + " in call to: " + frame.routine);
    def->tags.push_back(a.keyword);
    def->zero.push_back(zeroLike(*a.slot));
    fields.push_back(*a.slot);
  }
  frame.vars[extra.variable] = std::make_shared<Value>(Value::structure(def, std::move(fields)));
}

void Interpreter::passExtra(const Value& extra, std::vector<PassedArgument>& passed, std::vector<std::string>* names) {
  if (!extra.defined()) return;  // no keywords to pass on
  if (extra.type == Type::Struct && !extra.array) {
    for (std::size_t t = 0; t < extra.def->tags.size(); ++t) {
      // The field is copied into a new slot that is not marked as named, so what the callee
      // assigns to it does not reach the structure.
      passed.push_back({extra.def->tags[t], std::make_shared<Value>(extra.fields[t]), false});
      // `names` runs parallel to `passed`; an empty entry keeps the two in step.
      if (names) names->emplace_back();
    }
    return;
  }
  if (extra.type == Type::String) {
    // The names _REF_EXTRA collected: the caller's own variables.
    for (const std::string& name : extra.strings)
      for (const PassedArgument& a : frames_.back().refExtra)
        if (a.keyword == name) {
          // The stored argument is passed on with its slot, so the callee writes to the original
          // variable.
          passed.push_back(a);
          if (names) names->emplace_back();
        }
    return;
  }
  throw Error("Keyword _EXTRA must be a structure or the names of _REF_EXTRA.");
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
  // Methods and system variables are not looked for as files.
  if (name.find("::") != std::string::npos || name.empty() || name[0] == '!') return false;
  for (const std::filesystem::path& folder : searchFolders()) {
    const std::filesystem::path file = folder / (lower(name) + ".pro");
    // With an error code, a folder that cannot be read counts as having no such file instead of
    // raising an exception.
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
    // The first file found settles the search: its routines are defined, its main program is not
    // run, and the result is false if it did not define the wanted routine.
    for (const auto& r : program.routines) defineRoutine(r);
    return routines_.count((function ? "F:" : "P:") + name) != 0;
  }
  return false;
}

}  // namespace console
