// The string built-ins: STRMID, STRPOS, STRPUT, STRSPLIT, STRJOIN, STRCOMPRESS, STRCMP,
// STRMATCH, STREGEX and the characters of strings for BYTE; elementwise over arrays.
#pragma once

#include <optional>

#include "builtins.h"

namespace console {

std::optional<Value> strMid(Interpreter& in, BuiltinCall& c);
std::optional<Value> strPos(Interpreter& in, BuiltinCall& c);
std::optional<Value> strPut(Interpreter& in, BuiltinCall& c);
std::optional<Value> strSplit(Interpreter& in, BuiltinCall& c);
std::optional<Value> strJoin(Interpreter& in, BuiltinCall& c);
std::optional<Value> strCompress(Interpreter& in, BuiltinCall& c);
std::optional<Value> strCmp(Interpreter& in, BuiltinCall& c);
std::optional<Value> strMatch(Interpreter& in, BuiltinCall& c);
std::optional<Value> strRegex(Interpreter& in, BuiltinCall& c);
// BYTE of a string array: a [longest, n] byte array, shorter strings padded with zeros.
Value stringArrayBytes(const Value& strings);

}  // namespace console
