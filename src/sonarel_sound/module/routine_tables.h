// The module's function and procedure tables as the host registers them.
#pragma once

#include <array>

#include "idl_c_api.h"

namespace sonarel_sound {

extern const std::array<IDL_SYSFUN_DEF2, 1> functionTable;
extern const std::array<IDL_SYSFUN_DEF2, 2> procedureTable;

}  // namespace sonarel_sound
