// CATCH, EXECUTE and the system variables that describe errors: the evaluator's side of IDL's
// error handling (MESSAGE, ON_ERROR, STOP and RETALL are built-ins).
#include <numbers>

#include "builtins.h"
#include "system_routines.h"
#include "interpreter.h"
#include "parser.h"

namespace console {

void Interpreter::catchStatement(const Stmt& s) {
  Frame& f = frames_.back();
  std::string variable;
  bool cancel = false;
  for (const Argument& a : s.args) {
    if (!a.keyword.empty()) {
      matchKeyword(a.keyword, {"CANCEL"}, "CATCH");
      cancel = !a.value || isNonZero(evalDefined(*a.value));
    } else if (a.value && a.value->kind == ExprKind::Variable && a.value->name[0] != '!') {
      variable = a.value->name;
    } else {
      throw Error("CATCH: Expression must be named variable in this context: <Expression>.");
    }
  }
  if (cancel) {
    f.catchVariable.clear();
    f.catchAt = nullptr;
    return;
  }
  if (variable.empty()) throw Error("CATCH: Incorrect number of arguments.");
  f.catchVariable = variable;
  f.catchAt = &s;
  *slot(variable) = Value::integer(Type::Long, 0);
}

std::size_t Interpreter::takeError(const Block& block, const Error& e) {
  Frame& f = frames_.back();
  if (f.catchVariable.empty() || !e.catchable) return std::string::npos;
  std::size_t resume = std::string::npos;
  for (std::size_t i = 0; i < block.size(); ++i)
    if (block[i].get() == f.catchAt) resume = i + 1;
  if (resume == std::string::npos) return resume;  // a CATCH inside a block: not resumable here
  errorState_ = {e.name, e.code, e.what()};
  *slot(f.catchVariable) = Value::integer(Type::Long, e.code);
  trace_.clear();
  traced_ = false;
  return resume;
}

void Interpreter::execCatching(const Block& block) {
  std::size_t start = 0;
  while (true) {
    try {
      execBlock(block, start);
      return;
    } catch (const Error& e) {
      start = takeError(block, e);
      if (start == std::string::npos) throw;
    }
  }
}

void Interpreter::ioError(const Error& e) {
  const std::string label = frames_.back().ioErrorLabel;
  if (label.empty()) throw e;
  const std::string text = e.what();
  errorState_ = {e.name, e.code, text.substr(0, text.find('\n'))};  // the system's reason stays out of MSG
  throw GotoSignal{label};
}

bool Interpreter::execute(const std::string& statements) {
  // Each level parses and runs anew: a bound well below the evaluator's keeps the stack safe.
  constexpr int kMaxExecuteDepth = 40;
  if (executeDepth_ >= kMaxExecuteDepth) throw Error("EXECUTE: calls are nested too deeply.");
  ++executeDepth_;
  struct Leave {
    int& depth;
    ~Leave() { --depth; }
  } leave{executeDepth_};
  Program program;
  try {
    program = parseProgram(statements, "");
  } catch (const SyntaxError& e) {
    print("% " + e.message + ".\n");
    return false;
  }
  if (!program.routines.empty()) {
    print("% Routine definitions are not allowed in EXECUTE.\n");
    return false;
  }
  try {
    try {
      execBlock(program.main);
    } catch (const GotoSignal& g) {
      throw Error("Label " + g.label + " is undefined.");  // no jump out of the string
    }
  } catch (const Error& e) {
    if (!e.catchable) throw;
    if (!e.printed && *e.what()) print("% " + std::string(e.what()) + "\n");
    trace_.clear();
    traced_ = false;
    return false;
  }
  return true;
}

std::string Interpreter::routineName(int level) const {
  const std::size_t up = static_cast<std::size_t>(level < 0 ? -level : level);
  if (up >= frames_.size()) return frames_.front().routine;
  return frames_[frames_.size() - 1 - up].routine;
}

Value Interpreter::systemVariable(const std::string& name, const std::string& tag) {
  if (tag.empty()) {
    if (name == "!PI") return Value::real(Type::Float, std::numbers::pi);
    if (name == "!DPI") return Value::real(Type::Double, std::numbers::pi);
    if (name == "!NULL") return Value::nullValue();
    if (name == "!ERR") return Value::integer(Type::Long, errorState_.code);
    if (name == "!ERROR_STATE") throw Error("Structures are not supported here: print a tag of !ERROR_STATE.");
  } else if (name == "!ERROR_STATE") {
    if (tag == "NAME") return Value::string(errorState_.name);
    if (tag == "CODE") return Value::integer(Type::Long, errorState_.code);
    if (tag == "MSG") return Value::string(errorState_.message);
    if (tag == "MSG_PREFIX") return Value::string("% ");
    throw Error("Tag name " + tag + " is undefined for structure !ERROR_STATE.");
  }
  if (std::optional<Value> v = librarySystemVariable(name, tag)) return *v;
  throw Error("Not a legal system variable: " + name + ".");
}

}  // namespace console
