// A method's instance structure and its named fields.
#pragma once

#include <string>

#include "idl_c_api.h"
#include "variable_ref.h"

namespace IDLInterface {

// The instance structure of the object reference `self`. A `self` of another type goes to the
// host's ErrorNotObjectRef, which reports it and ends the routine.
VariableRef selfInstance(IDL_VARIABLE* self);

// The field `name` (any letter case) of a structure variable; the result carries the tag's
// descriptor, so its type and array flag are the tag's. Throws IDLInterfaceException.
VariableRef getField(const VariableRef& structure, const std::string& name);

}  // namespace IDLInterface
