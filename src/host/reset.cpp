// Starting afresh within one process, for tests and for a console that restarts its session.
#include "host/session.h"
#include "messages.h"
#include "modules.h"
#include "objects.h"
#include "routines.h"
#include "structures.h"

namespace host {

void resetHost() {
  unloadModules();
  detail::clearExitHandlers();
  detail::clearObjects();
  detail::clearRoutines();
  detail::clearRoutineHandles();
  detail::clearMessageBlocks();
  detail::clearStructures();
  setInterruptPending(false);
}

}  // namespace host
