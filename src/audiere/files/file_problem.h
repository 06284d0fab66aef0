// Filling a FileProblem: a reason of the library's own, or the system's words for an errno value.
#pragma once

#include "audiere_files.h"

namespace audiere {

// Both return true, so that a check can end with `return setProblem(...)`; problem may be null.
bool setProblem(FileProblem* problem, const char* reason, int systemError = 0);
bool setSystemProblem(FileProblem* problem, int systemError);

}  // namespace audiere
