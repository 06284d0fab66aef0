// Array built-ins: searching, sorting, reshaping and the statistics of arrays (WHERE, SORT,
// TOTAL, MIN, MAX, MEDIAN, HISTOGRAM, INTERPOL ...).
#pragma once

#include <optional>

#include "builtins.h"

namespace console {

// Like the others declared here, it has the signature that the table in builtins.cpp stores, so a
// new routine takes the same two parameters and needs a row there before findBuiltin can return
// it.
std::optional<Value> whereNonZero(Interpreter& in, BuiltinCall& call);
std::optional<Value> sortIndices(Interpreter& in, BuiltinCall& call);
std::optional<Value> uniqIndices(Interpreter& in, BuiltinCall& call);
std::optional<Value> reverseArray(Interpreter& in, BuiltinCall& call);
// Its table row allows two to nine positional arguments: the array and up to eight shifts, one for
// each possible dimension.
std::optional<Value> shiftArray(Interpreter& in, BuiltinCall& call);
std::optional<Value> reformArray(Interpreter& in, BuiltinCall& call);
std::optional<Value> transposeArray(Interpreter& in, BuiltinCall& call);
std::optional<Value> arrayEqual(Interpreter& in, BuiltinCall& call);
std::optional<Value> total(Interpreter& in, BuiltinCall& call);
std::optional<Value> product(Interpreter& in, BuiltinCall& call);
std::optional<Value> mean(Interpreter& in, BuiltinCall& call);
std::optional<Value> variance(Interpreter& in, BuiltinCall& call);
std::optional<Value> stddev(Interpreter& in, BuiltinCall& call);
std::optional<Value> median(Interpreter& in, BuiltinCall& call);
// The rows of MIN and MAX mirror each other: MIN accepts a MAX keyword and MAX a MIN keyword, so
// one call can ask for both extremes.
std::optional<Value> minimum(Interpreter& in, BuiltinCall& call);
std::optional<Value> maximum(Interpreter& in, BuiltinCall& call);
std::optional<Value> histogram(Interpreter& in, BuiltinCall& call);
std::optional<Value> valueLocate(Interpreter& in, BuiltinCall& call);
std::optional<Value> interpol(Interpreter& in, BuiltinCall& call);
std::optional<Value> rotateArray(Interpreter& in, BuiltinCall& call);
std::optional<Value> rebinArray(Interpreter& in, BuiltinCall& call);
// Its row allows no positional arguments at all, because the dimensions can come through the
// DIMENSION keyword instead.
std::optional<Value> makeArrayOf(Interpreter& in, BuiltinCall& call);
// OBJARR(dims): an array of null object references.
std::optional<Value> objArr(Interpreter& in, BuiltinCall& call);

}  // namespace console
