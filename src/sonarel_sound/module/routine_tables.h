// The module's function and procedure tables as the host registers them.
#pragma once

#include <array>

#include "host_operations.h"

namespace sonarel_sound {

extern const std::array<idl::RoutineEntry, 1> functionTable;
extern const std::array<idl::RoutineEntry, 2> procedureTable;

}  // namespace sonarel_sound
