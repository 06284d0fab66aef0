// Variables and temporaries: the host knows every descriptor it made (named or temporary) and
// releases only values it owns. Internal to the host library.
#pragma once

#include <cstdint>
#include <string>

#include "idl_c_api.h"

namespace host::detail {

IDL_VARIABLE* makeTemporary();
bool isTemporary(const IDL_VARIABLE* v);
bool isNamed(const IDL_VARIABLE* v);
// A descriptor the host can vouch for: its own temporaries and named variables, object
// instances and the descriptors of structure tags.
bool knownVariable(const IDL_VARIABLE* v);
// Releases the value; `v` becomes undefined and keeps only its temporary flag.
void releaseValue(IDL_VARIABLE* v);
void destroyTemporary(IDL_VARIABLE* v);
// The serial number of the newest temporary; reclaimTemporariesSince destroys every temporary
// made after it (what a module routine held when the host ended it, as IDL reclaims them).
std::uint64_t temporarySerial();
void reclaimTemporariesSince(std::uint64_t serial);
// Makes a named variable a temporary (a result the host takes over).
void adoptAsTemporary(IDL_VARIABLE* v);
// Deep copy of the value; `to` keeps its temporary flag.
void assignCopy(const IDL_VARIABLE* from, IDL_VARIABLE* to);
// `to` takes `from`'s value as it is; `from` becomes undefined.
void moveValue(IDL_VARIABLE* from, IDL_VARIABLE* to);
std::string variableName(const IDL_VARIABLE* v);
// A scalar number's value; false for anything else (strings are not converted here).
bool numberOf(const IDL_VARIABLE* v, double& out);
// Reports through `action` and returns 0 when `v` has no numeric value.
double toDouble(const IDL_VARIABLE* v, int action);
// Wraps like IDL's integer conversions do; NaN and out-of-range values saturate first.
std::int64_t toInteger(double value);

}  // namespace host::detail
