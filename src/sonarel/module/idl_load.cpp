/*
 * Registers the module with the host in a fixed order, with the message block first because the
 * report of a refused routine table is drawn from it.
 */
#include "idl_load.h"

#include "audio/sound_registry.h"
#include "idl_c_api.h"
#include "instance_structure.h"
#include "message_block.h"
#include "routine_tables.h"

using namespace sonarel;

extern "C" std::int32_t IDL_Load() {
  messageBlock = IDL_MessageDefineBlock("Sonarel", static_cast<int>(messageTable.size()), messageTable.data());
  if (messageBlock == nullptr) return 0;

  // The procedures are offered only once the functions are accepted.
  const bool registered =
      IDL_SysRtnAdd(functionTable.data(), IDL_TRUE, static_cast<int>(functionTable.size())) != 0 &&
      IDL_SysRtnAdd(procedureTable.data(), IDL_FALSE, static_cast<int>(procedureTable.size())) != 0;
  if (registered)
    IDL_ExitRegister(shutdownAudio);
  else
    IDL_MessageFromBlock(messageBlock, SONAREL_ERROR, IDL_MSG_RET, "Unable to initialize Sonarel dll");

  // Reached after a refused table too, so the host is asked for SONAREL whenever 1 is returned.
  defineInstanceStructure();
  return 1;
}
