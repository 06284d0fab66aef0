// Small readers of built-in arguments shared by the string, system and file routines.
#pragma once

#include <string>
#include <string_view>

#include "builtins.h"
#include "error.h"
#include "operators.h"

namespace console {

// A keyword given and non-zero (/FOLD_CASE).
inline bool keywordFlag(const BuiltinCall& c, std::string_view name) {
  const PassedArgument* k = c.keyword(name);
  return k && k->slot->defined() && isNonZero(*k->slot);
}

inline std::string argumentName(const BuiltinCall& c, std::size_t i) {
  return c.names[i].empty() ? "<Expression>" : c.names[i];
}

// Positional argument i as one string (a scalar string is required).
inline std::string scalarText(const BuiltinCall& c, std::size_t i) {
  const Value& v = c.defined(i);
  if (v.type != Type::String || v.array)
    throw Error(c.routine + ": String expression required in this context: " + argumentName(c, i) + ".");
  return v.strings[0];
}

// Positional argument i as a scalar LONG64 (numbers only).
inline std::int64_t scalarInteger(const BuiltinCall& c, std::size_t i) {
  const Value& v = c.defined(i);
  if (v.array) throw Error(c.routine + ": Expression must be a scalar in this context: " + argumentName(c, i) + ".");
  return intAt(convert(v, Type::Long64), 0);
}

// Stores an output keyword's value (COUNT=) when the caller passed it.
inline void setOutputKeyword(const BuiltinCall& c, std::string_view name, Value v) {
  if (const PassedArgument* k = c.keyword(name)) *k->slot = std::move(v);
}

// A value with the type and array shape of `shape`, elements to be pushed.
inline Value likeShape(Type t, const Value& shape) {
  Value r = Value::zeros(t, 0, shape.array);
  r.dims = shape.dims;
  return r;
}

}  // namespace console
