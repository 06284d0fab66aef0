// IDL's default output formats: PRINT and STRING lines, and HELP's description of a variable.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "value.h"

namespace console {

// How an object reference finds its class name ("" for a dead object); set by the evaluator.
using ClassNameOf = std::string (*)(std::uint32_t heapId);
void setClassNameOf(ClassNameOf resolver);

// Element i in the default format of its type: byte I4, int and uint I8, long and ulong I12,
// long64 I22, float G13.6, double G16.8, strings as they are, objects <ObjHeapVar1(CLASS)>.
std::string formatScalar(const Value& v, std::size_t i, bool quoteStrings);
// What PRINT writes for its items (without the line end).
std::string formatLine(const std::vector<Value>& items);
// What PRINT writes, line by line: an array ends its line, and an element that would pass
// `width` columns starts a new one.
std::vector<std::string> printLines(const std::vector<Value>& items, std::size_t width);
// "Array[3, 2]"
std::string dimensionsText(const Value& v);
// A value as error texts name an expression: <INT      (       5)>, <LONG      Array[3]>.
std::string describeValue(const Value& v);
// HELP, s, /STRUCTURE: "** Structure NAME, 2 tags, length=8, data length=8, refs=1:" and a line
// per tag ("   X               FLOAT           0.00000").
std::string helpStructure(const Value& s);
// The HELP line of one variable: "X               STRING    = 'abc'".
std::string helpLine(const std::string& name, const Value& v);

}  // namespace console
