#include "engine/al_context_scope.h"

#include "engine/al_extensions.h"
#include "engine/library_teardown.h"

namespace audiere {

AlContextScope::AlContextScope(ALCcontext* context) {
  // After teardown OpenAL may already be finalised: a thread still in the library calls it no more.
  if (!context || libraryTornDown()) return;
  const AlExtensions& al = alExtensions();
  previous_ = al.getThreadContext();
  if (previous_ != context) changed_ = al.setThreadContext(context) == ALC_TRUE;
}

AlContextScope::~AlContextScope() {
  // Restoring a context that was destroyed meanwhile fails; then the thread has none.
  if (changed_ && alExtensions().setThreadContext(previous_) != ALC_TRUE)
    alExtensions().setThreadContext(nullptr);
}

}  // namespace audiere
