/*
 * Announces the module to the host in a fixed order. The message block comes first because a
 * refused routine table is reported through it, and that refusal does not stop the load. The
 * instance structure is defined last, whichever way registration went.
 */
#include "idl_load.h"

#include "audio/sound_registry.h"
#include "host_operations.h"
#include "instance_structure.h"
#include "message_block.h"
#include "routine_tables.h"

using namespace sonarel;

extern "C" std::int32_t IDL_Load() {
  messageBlock = idl::DefineMessageBlock("Sonarel", static_cast<int>(messageTable.size()), messageTable.data());
  if (messageBlock == nullptr) return 0;

  // The procedures are offered only once the functions are accepted.
  const bool registered =
      idl::RegisterRoutines(functionTable.data(), idl::KIND_FUNCTIONS, static_cast<int>(functionTable.size())) != 0 &&
      idl::RegisterRoutines(procedureTable.data(), idl::KIND_PROCEDURES, static_cast<int>(procedureTable.size())) != 0;
  if (registered)
    idl::RegisterExitHandler(shutdownAudio);
  else
    idl::MessageFromBlock(messageBlock, SONAREL_ERROR, idl::MSG_RET, "Unable to initialize Sonarel dll");

  defineInstanceStructure();
  return 1;
}
