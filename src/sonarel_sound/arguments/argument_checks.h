// The checks of the routines' arguments, with the interpreter's wording for what a routine
// cannot take. Errors are thrown as SoundError (see sound_error.h) unless the host has an
// operation of its own for them (a scalar required: ErrorNotScalar).
#pragma once

#include <string>

#include "idl_c_api.h"

namespace sonarel_sound {

// An array of a numeric, non-complex type: data that can be sound.
void requireSampleArray(const IDL_VARIABLE* v, const std::string& name);
// A scalar number in low..high; an array goes to the host's ErrorNotScalar (no return).
double scalarInRange(IDL_VARIABLE* v, const std::string& name, double low, double high, const std::string& unit);
// As KEYWORD_SET: defined and nonzero (a non-empty string, any array).
bool keywordSet(IDL_VARIABLE* v);

}  // namespace sonarel_sound
