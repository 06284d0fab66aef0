// How a method ends on an error of its own: an access-layer error, a missing file or exhausted
// memory becomes the host's message for the running routine (code -2, action 2).
#pragma once

#include <new>

#include "host_operations.h"
#include "idl_interface/idl_interface.h"

namespace sonarel {

// Runs `body`; on an access-layer error or an allocation failure, runs `beforeReport` (when
// given) and reports the error's text through the host, which ends the call. Everything local
// to `body`, the keyword processor included, is destroyed before the report. The host's own
// unwinding from its error operations passes through untouched.
template <typename Body>
void runReportingErrors(Body&& body, void (*beforeReport)() = nullptr) {
  // Memory can run out again while the audio shuts down; the first error is still the one
  // reported, and nothing leaves the routine.
  auto prepareReport = [beforeReport] {
    if (!beforeReport) return;
    try {
      beforeReport();
    } catch (const std::bad_alloc&) {
    }
  };
  try {
    body();
  } catch (const IDLInterface::IDLInterfaceException& error) {
    prepareReport();
    idl::Message(idl::MSG_CODE_TEXT, idl::MSG_LONGJMP, error.what());
  } catch (const std::bad_alloc& error) {
    prepareReport();
    idl::Message(idl::MSG_CODE_TEXT, idl::MSG_LONGJMP, error.what());
  }
}

}  // namespace sonarel
