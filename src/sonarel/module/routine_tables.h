// The module's function and procedure tables as the host registers them.
#pragma once

#include <array>

#include "idl_c_api.h"

namespace sonarel {

extern const std::array<IDL_SYSFUN_DEF2, 3> functionTable;
extern const std::array<IDL_SYSFUN_DEF2, 12> procedureTable;

}  // namespace sonarel
