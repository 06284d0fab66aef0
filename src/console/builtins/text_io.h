// FORMAT= for PRINT and STRING, and text files: OPENR/OPENW/OPENU, PRINTF, READF, READS,
// CLOSE, FREE_LUN, GET_LUN, EOF, POINT_LUN and ON_IOERROR.
#pragma once

#include <optional>

#include "builtins.h"

namespace console {

std::optional<Value> printFormatted(Interpreter& in, BuiltinCall& c);   // PRINT, FORMAT=
std::optional<Value> stringFormatted(Interpreter& in, BuiltinCall& c);  // STRING(..., FORMAT=)
// FIX, LONG, FLOAT ... with TYPE=: the value converted to that type code.
std::optional<Value> convertToTypeCode(BuiltinCall& c, const Value& v);

std::optional<Value> openFile(Interpreter& in, BuiltinCall& c);  // OPENR, OPENW, OPENU
std::optional<Value> printToFile(Interpreter& in, BuiltinCall& c);
std::optional<Value> readFromFile(Interpreter& in, BuiltinCall& c);
std::optional<Value> readFromString(Interpreter& in, BuiltinCall& c);
std::optional<Value> closeFiles(Interpreter& in, BuiltinCall& c);  // CLOSE and FREE_LUN
std::optional<Value> getLun(Interpreter& in, BuiltinCall& c);
std::optional<Value> endOfFile(Interpreter& in, BuiltinCall& c);
std::optional<Value> pointLun(Interpreter& in, BuiltinCall& c);
std::optional<Value> onIoError(Interpreter& in, BuiltinCall& c);

}  // namespace console
