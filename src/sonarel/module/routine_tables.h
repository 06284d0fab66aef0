// The module's function and procedure tables as the host registers them.
#pragma once

#include <array>

#include "host_operations.h"

namespace sonarel {

extern const std::array<idl::RoutineEntry, 3> functionTable;
extern const std::array<idl::RoutineEntry, 12> procedureTable;

}  // namespace sonarel
