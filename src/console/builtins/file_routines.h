// The file built-ins: FILE_TEST, FILE_SEARCH, FILE_BASENAME, FILE_DIRNAME, FILEPATH,
// FILE_LINES, FILE_MKDIR, FILE_DELETE, FILE_MOVE, FILE_COPY, FILE_INFO, FILE_WHICH and CD.
#pragma once

#include <optional>

#include "builtins.h"

namespace console {

// Each function here takes the running interpreter and the call, and hands back an optional Value.
// The help function in help.cpp has the same signature and gives std::nullopt once it has printed
// its text, having no value to return.
std::optional<Value> fileTest(Interpreter& in, BuiltinCall& c);
std::optional<Value> fileSearch(Interpreter& in, BuiltinCall& c);
std::optional<Value> fileBasename(Interpreter& in, BuiltinCall& c);
std::optional<Value> fileDirname(Interpreter& in, BuiltinCall& c);
std::optional<Value> filePath(Interpreter& in, BuiltinCall& c);
std::optional<Value> fileLines(Interpreter& in, BuiltinCall& c);
std::optional<Value> fileMkdir(Interpreter& in, BuiltinCall& c);
std::optional<Value> fileDelete(Interpreter& in, BuiltinCall& c);
std::optional<Value> fileMove(Interpreter& in, BuiltinCall& c);
std::optional<Value> fileCopy(Interpreter& in, BuiltinCall& c);
std::optional<Value> fileInfo(Interpreter& in, BuiltinCall& c);
std::optional<Value> fileWhich(Interpreter& in, BuiltinCall& c);
// Serves the built-in that the list above calls CD; its name is the one here that does not mirror
// the built-in's.
std::optional<Value> changeDirectory(Interpreter& in, BuiltinCall& c);

}  // namespace console
