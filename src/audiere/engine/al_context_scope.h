// Makes an OpenAL context current on the calling thread for one scope, restoring the thread's
// previous context after it. Every thread that calls AL does so through one of these (or sets
// its context once, as the library's own threads do), so several devices work in one process.
#pragma once

#include <AL/alc.h>

namespace audiere {

class AlContextScope {
 public:
  explicit AlContextScope(ALCcontext* context);
  ~AlContextScope();
  AlContextScope(const AlContextScope&) = delete;
  AlContextScope& operator=(const AlContextScope&) = delete;

 private:
  ALCcontext* previous_ = nullptr;
  bool changed_ = false;
};

}  // namespace audiere
