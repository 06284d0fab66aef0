#include "stop_callback.h"

#include <iostream>

namespace sonarel {

void MyStopCallback::streamStopped(audiere::StopEvent* event) {
  std::cout << "Stopped!  Reason: ";
  switch (event->getReason()) {
    case audiere::StopEvent::STOP_CALLED:
      std::cout << "Stop Called";
      break;
    case audiere::StopEvent::STREAM_ENDED:
      std::cout << "Stream Ended";
      break;
    default:
      std::cout << "Unknown";
      break;
  }
  std::cout << std::endl;
}

}  // namespace sonarel
