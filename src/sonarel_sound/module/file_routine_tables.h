// The tables of the file routines (SONAREL_READ, SONAREL_QUERY, SONAREL_WRITE), registered
// beside SONAREL_SOUND's own.
#pragma once

#include <array>

#include "idl_c_api.h"

namespace sonarel_sound {

extern const std::array<IDL_SYSFUN_DEF2, 2> fileFunctionTable;
extern const std::array<IDL_SYSFUN_DEF2, 1> fileProcedureTable;

}  // namespace sonarel_sound
