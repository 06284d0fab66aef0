/*
 * Holds the module's one message and its block pointer, null until IDL_Load sets it.
 */
#include "message_block.h"

namespace sonarel {

const std::array<IDL_MSG_DEF, 1> messageTable = {{
    {"Sonarel_ERROR", "%NError: %s."},
}};

IdlMessageBlock* messageBlock = nullptr;

}  // namespace sonarel
