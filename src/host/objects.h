// The object heap: each object is an instance structure of its class, found by heap id.
// Internal to the host library.
#pragma once

#include "host_operations.h"

namespace host::detail {

bool isObjectInstance(const idl::Variable* v);
// Frees every object without running CLEANUP.
void clearObjects();

}  // namespace host::detail
