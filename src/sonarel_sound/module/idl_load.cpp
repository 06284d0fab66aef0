// The entry point: the message block, the routines and the exit handler. The module defines
// no structure and leaves SONAREL's tables alone.
#include <cstdint>

#include "audio/module_sounds.h"
#include "host_operations.h"
#include "module/message_block.h"
#include "module/routine_tables.h"

using namespace sonarel_sound;

extern "C" __attribute__((visibility("default"))) std::int32_t IDL_Load() {
  messageBlock = idl::DefineMessageBlock("SonarelSound", static_cast<int>(messageTable.size()), messageTable.data());
  if (messageBlock == nullptr) return 0;
  const bool registered =
      idl::RegisterRoutines(functionTable.data(), idl::KIND_FUNCTIONS, static_cast<int>(functionTable.size())) != 0 &&
      idl::RegisterRoutines(procedureTable.data(), idl::KIND_PROCEDURES, static_cast<int>(procedureTable.size())) != 0;
  if (registered)
    idl::RegisterExitHandler(shutdownSounds);
  else
    idl::MessageFromBlock(messageBlock, SONAREL_SOUND_ERROR, idl::MSG_RET, "Unable to initialize SonarelSound dll");
  return 1;
}
