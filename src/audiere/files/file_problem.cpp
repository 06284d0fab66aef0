/*
 * Both ways of reporting end in one bounded copy into the caller's record, so a long reason is cut
 * to fit and the text passed in need not outlive the call.
 */
#include "files/file_problem.h"

#include <cstdio>
#include <cstring>

namespace audiere {

bool setProblem(FileProblem* problem, const char* reason, int systemError) {
  if (!problem) return true;
  problem->systemError = systemError;
  std::snprintf(problem->reason, sizeof problem->reason, "%s", reason);
  return true;
}

bool setSystemProblem(FileProblem* problem, int systemError) {
  char text[sizeof(FileProblem::reason)];
  return setProblem(problem, strerror_r(systemError, text, sizeof text), systemError);  // GNU: the text itself
}

}  // namespace audiere
