// Everything that owns a thread of the library registers here, so that unloading the library
// (dlclose) or leaving the process stops those threads while the library's code is still
// mapped, even when the application never released its devices and streams.
#pragma once

#include <memory>

namespace audiere {

class TeardownHook {
 public:
  // Stops the object's threads and frees what it holds of OpenAL; called at most once from the
  // library's teardown. The object must stay usable (as a dead object) afterwards.
  virtual void teardown() = 0;

 protected:
  ~TeardownHook() = default;
};

// Registers a live object; expired entries are dropped on the next registration.
void registerForTeardown(const std::weak_ptr<TeardownHook>& hook);

// True once the library is being unloaded or the process is leaving: nothing new is opened.
bool libraryTornDown();

// Runs fn at teardown after every hook (undoes process-wide settings such as handlers).
void atLibraryTeardown(void (*fn)());

}  // namespace audiere
