/*
 * Turns interpreter variables into a checked array, a number in range or a yes or no. Both
 * throwing checks ask typeRefusal first, so a wrong type is reported before a wrong shape or
 * value. An array where a scalar is due leaves through the host's longjmp, not through a C++
 * exception.
 */
#include "arguments/argument_checks.h"

#include <cmath>
#include <cstdio>

#include "arguments/sample_data.h"
#include "arguments/sound_error.h"

namespace sonarel_sound {
namespace {

// What a variable of a type that is no number is refused with; "" for a number.
std::string typeRefusal(const IDL_VARIABLE* v, const std::string& name) {
  switch (v->type) {
    case IDL_TYP_UNDEF: return "Variable is undefined: " + name + ".";
    case IDL_TYP_STRING: return "String expression not allowed in this context: " + name + ".";
    case IDL_TYP_STRUCT: return "Struct expression not allowed in this context: " + name + ".";
    case IDL_TYP_OBJREF: return "Object reference type not allowed in this context: " + name + ".";
    case IDL_TYP_PTR: return "Pointer type not allowed in this context: " + name + ".";
    case IDL_TYP_COMPLEX: case IDL_TYP_DCOMPLEX: return "Complex expression not allowed in this context: " + name + ".";
    default: return isSampleType(v->type) ? "" : "Expression must be numeric in this context: " + name + ".";
  }
}

std::string number(double x) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", x);
  return text;
}

}  // namespace

void requireSampleArray(const IDL_VARIABLE* v, const std::string& name) {
  if (const std::string refusal = typeRefusal(v, name); !refusal.empty()) throw SoundError(refusal);
  // The flag is tested before value.arr, because the value union holds an array pointer only for
  // arrays.
  if (!(v->flags & IDL_V_ARR) || !v->value.arr) throw SoundError("Expression must be an array in this context: " + name + ".");
}

double scalarInRange(IDL_VARIABLE* v, const std::string& name, double low, double high, const std::string& unit) {
  if (const std::string refusal = typeRefusal(v, name); !refusal.empty()) throw SoundError(refusal);
  if (v->flags & IDL_V_NOT_SCALAR) IDL_MessageVE_NOTSCALAR(v, IDL_MSG_LONGJMP);
  const double x = IDL_DoubleScalar(v);
  // The negated range test also refuses NaN, which fails both comparisons; the limits themselves
  // are accepted.
  if (!(x >= low && x <= high))
    throw SoundError(name + " must be " + number(low) + " to " + number(high) + unit + ", not " + number(x) + ".");
  return x;
}

bool keywordSet(IDL_VARIABLE* v) {
  if (!v || v->type == IDL_TYP_UNDEF) return false;
  // Arrays are settled here, since IDL_DoubleScalar below takes only scalars.
  if (v->flags & IDL_V_NOT_SCALAR) return true;
  // The length decides, not the content: the string "0" counts as set.
  if (v->type == IDL_TYP_STRING) return v->value.str.slen > 0;
  if (!isSampleType(v->type)) return true;
  return IDL_DoubleScalar(v) != 0.0;
}

}  // namespace sonarel_sound
