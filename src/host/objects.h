// The object heap: each object is an instance structure of its class, found by heap id.
// Internal to the host library.
#pragma once

#include "idl_c_api.h"

namespace host::detail {

bool isObjectInstance(const IDL_VARIABLE* v);
// Frees every object without running CLEANUP.
void clearObjects();

}  // namespace host::detail
