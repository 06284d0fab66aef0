/*
 * Defines the one-entry message table and the block handle that IDL_Load fills.
 */
#include "module/message_block.h"

namespace sonarel_sound {

const std::array<IDL_MSG_DEF, 1> messageTable = {{
    {"SonarelSound_ERROR", "%NError: %s."},
}};

IdlMessageBlock* messageBlock = nullptr;

}  // namespace sonarel_sound
