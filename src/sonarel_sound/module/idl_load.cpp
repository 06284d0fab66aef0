// The entry point: the message block, the routines (the array sounds' and the files') and the
// exit handler. The module leaves SONAREL's tables alone.
#include <cstdint>

#include "audio/module_sounds.h"
#include "idl_c_api.h"
#include "module/file_routine_tables.h"
#include "module/message_block.h"
#include "module/routine_tables.h"

using namespace sonarel_sound;

extern "C" __attribute__((visibility("default"))) std::int32_t IDL_Load() {
  messageBlock = IDL_MessageDefineBlock("SonarelSound", static_cast<int>(messageTable.size()), messageTable.data());
  if (messageBlock == nullptr) return 0;
  const bool registered =
      IDL_SysRtnAdd(functionTable.data(), IDL_TRUE, static_cast<int>(functionTable.size())) != 0 &&
      IDL_SysRtnAdd(procedureTable.data(), IDL_FALSE, static_cast<int>(procedureTable.size())) != 0 &&
      IDL_SysRtnAdd(fileFunctionTable.data(), IDL_TRUE, static_cast<int>(fileFunctionTable.size())) != 0 &&
      IDL_SysRtnAdd(fileProcedureTable.data(), IDL_FALSE, static_cast<int>(fileProcedureTable.size())) != 0;
  if (registered)
    IDL_ExitRegister(shutdownSounds);
  else
    IDL_MessageFromBlock(messageBlock, SONAREL_SOUND_ERROR, IDL_MSG_RET, "Unable to initialize SonarelSound dll");
  return 1;
}
