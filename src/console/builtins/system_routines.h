// Types and the system: SIZE, ISA, TYPENAME, SYSTIME, TIC/TOC, SETENV, DEFSYSV and the system
// variables of the library (!DTOR, !RADEG, !VALUES, !VERSION, !PATH and those DEFSYSV makes).
#pragma once

#include <optional>
#include <string>

#include "builtins.h"

namespace console {

std::optional<Value> sizeOf(Interpreter& in, BuiltinCall& c);
std::optional<Value> isA(Interpreter& in, BuiltinCall& c);
std::optional<Value> typeNameOf(Interpreter& in, BuiltinCall& c);
std::optional<Value> sysTime(Interpreter& in, BuiltinCall& c);
std::optional<Value> ticStart(Interpreter& in, BuiltinCall& c);
std::optional<Value> tocPrint(Interpreter& in, BuiltinCall& c);
std::optional<Value> tocElapsed(Interpreter& in, BuiltinCall& c);
std::optional<Value> setEnv(Interpreter& in, BuiltinCall& c);
std::optional<Value> defSysV(Interpreter& in, BuiltinCall& c);
// The value of a library system variable (a tag of it when `tag` is not empty); nullopt when
// `name` is none of them. Throws Error for a tag the structure lacks.
std::optional<Value> librarySystemVariable(const std::string& name, const std::string& tag);

}  // namespace console
