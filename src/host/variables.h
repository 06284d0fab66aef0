// Variables and temporaries: the host knows every descriptor it made (named or temporary) and
// releases only values it owns. Internal to the host library.
#pragma once

#include <cstdint>
#include <string>

#include "host_operations.h"

namespace host::detail {

idl::Variable* makeTemporary();
bool isTemporary(const idl::Variable* v);
bool isNamed(const idl::Variable* v);
// A descriptor the host can vouch for: its own temporaries and named variables, object
// instances and the descriptors of structure tags.
bool knownVariable(const idl::Variable* v);
// Releases the value; `v` becomes undefined and keeps only its temporary flag.
void releaseValue(idl::Variable* v);
void destroyTemporary(idl::Variable* v);
// Makes a named variable a temporary (a result the host takes over).
void adoptAsTemporary(idl::Variable* v);
// Deep copy of the value; `to` keeps its temporary flag.
void assignCopy(const idl::Variable* from, idl::Variable* to);
// `to` takes `from`'s value as it is; `from` becomes undefined.
void moveValue(idl::Variable* from, idl::Variable* to);
std::string variableName(const idl::Variable* v);
// A scalar number's value; false for anything else (strings are not converted here).
bool numberOf(const idl::Variable* v, double& out);
// Reports through `action` and returns 0 when `v` has no numeric value.
double toDouble(const idl::Variable* v, int action);
// Wraps like IDL's integer conversions do; NaN and out-of-range values saturate first.
std::int64_t toInteger(double value);

}  // namespace host::detail
