/*
 * Answers the ROUTINE_NAMES forms by testing the keywords in a fixed order and acting on the first
 * one present. VARIABLES, FETCH and STORE turn their keyword's value into an absolute call level,
 * then work directly on the variable table the interpreter holds for that level, so a STORE
 * changes that routine's own variables.
 */
#include "routine_names.h"

#include <cctype>

#include "builtin_arguments.h"
#include "interpreter.h"

namespace console {

namespace {

// Gives an absolute level from 1 to the current one: at call level 3, 0 gives 3 and -1 gives 2,
// while 4 and -3 (which gives 0) are refused.
int levelOf(const Interpreter& in, const BuiltinCall& c, const PassedArgument& k) {
  if (!k.slot->defined()) throw Error(c.routine + ": Variable is undefined: " + k.keyword + ".");
  const std::int64_t asked = intAt(convert(*k.slot, Type::Long64), 0);
  const std::int64_t level = asked > 0 ? asked : in.callLevel() + asked;
  if (level < 1 || level > in.callLevel())
    throw Error(c.routine + ": Illegal call level: " + std::to_string(asked) + ".");
  return static_cast<int>(level);
}

std::string variableName(const BuiltinCall& c, std::size_t n) {
  const std::vector<std::size_t> pos = c.positional();
  if (pos.size() <= n) throw Error(c.routine + ": Incorrect number of arguments.");
  std::string name = scalarText(c, pos[n]);
  for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return name;
}

}  // namespace

std::optional<Value> routineNames(Interpreter& in, BuiltinCall& c) {
  if (keywordFlag(c, "LEVEL")) return Value::integer(Type::Long, in.callLevel());
  if (const PassedArgument* k = c.keyword("VARIABLES")) {
    Value names = Value::zeros(Type::String, 0, true);
    for (const auto& [name, slot] : in.variablesAt(levelOf(in, c, *k))) names.strings.push_back(name);
    return names.strings.empty() ? Value::string("") : names;
  }
  if (const PassedArgument* k = c.keyword("FETCH")) {
    const std::string name = variableName(c, 0);
    auto& vars = in.variablesAt(levelOf(in, c, *k));
    // A lookup with find adds no entry for a missing name, unlike the [] that STORE uses.
    const auto it = vars.find(name);
    if (it == vars.end() || !it->second->defined()) throw Error(c.routine + ": Variable is undefined: " + name + ".");
    return *it->second;
  }
  if (const PassedArgument* k = c.keyword("STORE")) {
    const std::string name = variableName(c, 0);
    const std::vector<std::size_t> pos = c.positional();
    if (pos.size() < 2) throw Error(c.routine + ": Incorrect number of arguments.");
    const Value& value = c.defined(pos[1]);
    // An existing slot is written through its pointer, so whatever shares it sees the new value.
    Slot& slot = in.variablesAt(levelOf(in, c, *k))[name];
    if (slot) *slot = value;
    else slot = std::make_shared<Value>(value);
    return value;
  }
  throw Error(c.routine + ": Only the LEVEL, VARIABLES, FETCH and STORE forms are supported here.");
}

}  // namespace console
