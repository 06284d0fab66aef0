/*
 * Defines the module's one message and its block pointer, null until IDL_Load.
 */
#include "message_block.h"

namespace sonarel {

const std::array<idl::MessageEntry, 1> messageTable = {{
    {"Sonarel_ERROR", "%NError: %s."},
}};

idl::MessageBlock* messageBlock = nullptr;

}  // namespace sonarel
