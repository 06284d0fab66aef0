// Values crossing into the host: conversion to and from host variables, and calls of module
// routines and methods with IDL's argument passing (named variables by reference, written
// back after the call; expressions as temporaries).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/session.h"
#include "value.h"

namespace console {

using Slot = std::shared_ptr<Value>;

// An argument of a call: `named` arguments are variables and pass by reference.
struct PassedArgument {
  std::string keyword;  // empty for a positional argument
  Slot slot;
  bool named = false;
};

Value fromHost(const IDL_VARIABLE* v);               // throws Error for a structure
void assignToHost(const Value& value, IDL_VARIABLE* v);  // v keeps its flags

// Calls a module routine (function or procedure); `self` is set for a method. Returns a
// function's result. Throws Error (already printed) when the routine ended with an error.
std::optional<Value> callModuleRoutine(std::string_view name, bool function, const Slot* self,
                                       std::string_view method,
                                       std::vector<PassedArgument>& args);
// A tag of an object's instance structure (self.tag in a method): null when the class has
// no such tag. The object must be valid.
std::optional<Value> readObjectTag(std::uint32_t id, const std::string& tag);
// Writes a tag, converted to its type (a scalar fills an array tag); false when there is none.
bool writeObjectTag(std::uint32_t id, const std::string& tag, const Value& value);

// OBJ_NEW of a class the host knows; returns the object id (0 when INIT returned 0).
std::uint32_t newHostObject(std::string_view className, std::vector<PassedArgument>& args);

}  // namespace console
