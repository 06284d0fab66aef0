// CATCH, EXECUTE and the system variables that describe errors: the evaluator's side of IDL's
// error handling (MESSAGE, ON_ERROR, STOP and RETALL are built-ins).
#include <numbers>

#include "builtins.h"
#include "system_routines.h"
#include "interpreter.h"
#include "module_registry.h"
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

namespace {

// Finds `target` in `block` or in the IF, CASE and label blocks inside it, recording the
// statement taken at each level; loops and SWITCH are not entered (their state cannot be resumed).
bool pathTo(const Block& block, const Stmt* target, CatchPath& path) {
  for (std::size_t i = 0; i < block.size(); ++i) {
    path.push_back({&block, i});
    const Stmt& s = *block[i];
    if (&s == target) return true;
    if (s.kind == StmtKind::If && (pathTo(s.body, target, path) || pathTo(s.elseBody, target, path))) return true;
    if (s.kind == StmtKind::Label && pathTo(s.body, target, path)) return true;
    if (s.kind == StmtKind::Case)
      for (const CaseItem& item : s.cases)
        if (pathTo(item.body, target, path)) return true;
    path.pop_back();
  }
  return false;
}

}  // namespace

CatchPath Interpreter::takeError(const Block& block, const Error& e) {
  Frame& f = frames_.back();
  CatchPath path;
  if (f.catchVariable.empty() || !e.catchable || !pathTo(block, f.catchAt, path)) return {};
  errorState_ = {e.name, e.code, e.what()};
  *slot(f.catchVariable) = Value::integer(Type::Long, e.code);
  trace_.clear();
  traced_ = false;
  return path;
}

void Interpreter::resumeAfter(const CatchPath& path, std::size_t level) {
  if (level + 1 >= path.size()) return;
  const Block& inner = *path[level + 1].first;
  try {
    resumeAfter(path, level + 1);
  } catch (const GotoSignal& g) {
    // GOTO out of the resumed part to a label of this level's block.
    const std::size_t target = labelIndex(inner, g.label);
    if (target == std::string::npos) throw;
    execBlock(inner, target);
    return;
  }
  execBlock(inner, path[level + 1].second + 1);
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
    if (name == "!DLM_PATH") return Value::string(options_.modules ? options_.modules->searchPath() : "");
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
