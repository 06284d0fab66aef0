// How a method ends on an error of its own: an access-layer error, a missing file or exhausted
// memory becomes the host's message for the running routine (code -2, action 2).
#pragma once

#include <cstring>
#include <new>

#include "idl_c_api.h"
#include "idl_interface/idl_interface.h"

namespace sonarel {

// The text of the error being reported. The report does not return: the host leaves the module
// by a longjmp, so the text lives where nothing needs releasing, and no allocation can fail.
inline char* reportText() {
  static char text[4096];
  return text;
}

inline void keepReportText(const char* what) {
  std::strncpy(reportText(), what, 4095);
  reportText()[4095] = '\0';
}

// Runs `body`; on an access-layer error or an allocation failure, runs `beforeReport` (when
// given) and reports the error's text through the host, which ends the call. Everything local
// to `body`, the keyword processor included, is destroyed before the report, and the report is
// made outside the handler, so the exception is gone too.
template <typename Body>
void runReportingErrors(Body&& body, void (*beforeReport)() = nullptr) {
  bool failed = false;
  try {
    body();
  } catch (const IDLInterface::IDLInterfaceException& error) {
    keepReportText(error.what());
    failed = true;
  } catch (const std::bad_alloc& error) {
    keepReportText(error.what());
    failed = true;
  }
  if (!failed) return;
  // Memory can run out again while the audio shuts down; the first error is still the one
  // reported, and nothing leaves the routine.
  if (beforeReport) {
    try {
      beforeReport();
    } catch (const std::bad_alloc&) {
    }
  }
  IDL_Message(IDL_M_NAMED_GENERIC, IDL_MSG_LONGJMP, reportText());
}

}  // namespace sonarel
