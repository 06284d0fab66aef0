#pragma once

#include "audiere.h"

namespace sonarel {

// Writes "Stopped!  Reason: " and the reason to std::cout for every stopped stream of the device
// it is registered with. Runs on the library's event thread and touches no module state.
class MyStopCallback : public audiere::RefImplementation<audiere::StopCallback> {
 public:
  void streamStopped(audiere::StopEvent* event) override;
};

}  // namespace sonarel
