/*
 * Holds the message table, whose entry 0 is the one SONAREL_SOUND_ERROR selects.
 */
#include "module/message_block.h"

namespace sonarel_sound {

const std::array<idl::MessageEntry, 1> messageTable = {{
    {"SonarelSound_ERROR", "%NError: %s."},
}};

idl::MessageBlock* messageBlock = nullptr;

}  // namespace sonarel_sound
