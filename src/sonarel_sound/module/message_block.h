// The module's message block "SonarelSound" and the handle the host gave for it.
#pragma once

#include <array>

#include "idl_c_api.h"

namespace sonarel_sound {

constexpr int SONAREL_SOUND_ERROR = 0;  // "%NError: %s."

extern const std::array<IDL_MSG_DEF, 1> messageTable;
// What DefineMessageBlock returned; null until IDL_Load runs.
extern IdlMessageBlock* messageBlock;

}  // namespace sonarel_sound
