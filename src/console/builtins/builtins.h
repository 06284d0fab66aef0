// The built-in procedures and functions of the console (PRINT, HELP, OBJ_NEW, STRING ...),
// registered in one table.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host_bridge.h"
#include "value.h"

namespace console {

class Interpreter;

// The arguments of one built-in call as the caller wrote them.
struct BuiltinCall {
  std::string routine;
  std::vector<PassedArgument>& args;
  std::vector<std::string> names;  // variable name of each argument, "" for an expression

  std::vector<std::size_t> positional() const;
  const PassedArgument* keyword(std::string_view name) const;  // exact name, upper case
  // The value of argument i; an undefined variable is an error "ROUTINE: Variable is undefined".
  const Value& defined(std::size_t i) const;
};

using BuiltinEntry = std::optional<Value> (*)(Interpreter&, BuiltinCall&);

struct Builtin {
  const char* name;
  bool function;
  int minArgs;
  int maxArgs;  // -1: any number
  // Keywords accepted (full names; unique abbreviations match); null entry ends the list.
  std::vector<const char*> keywords;
  bool anyKeyword;  // keywords pass on unchecked (OBJ_NEW hands them to INIT)
  BuiltinEntry entry;
};

const Builtin* findBuiltin(std::string_view name, bool function);
// Matches a keyword as written against a list of names: exact or unique abbreviation.
// Throws Error naming `routine` when none or several match.
std::string matchKeyword(const std::string& written, const std::vector<std::string>& names,
                         const std::string& routine);

}  // namespace console
