#include "stop_callback.h"

#include <iostream>
#include <string>

namespace sonarel {

namespace {

const char* reasonText(int reason) {
  switch (reason) {
    case audiere::StopEvent::STOP_CALLED: return "Stop Called";
    case audiere::StopEvent::STREAM_ENDED: return "Stream Ended";
    default: return "Unknown";
  }
}

}  // namespace

void MyStopCallback::streamStopped(audiere::StopEvent* event) {
  // One write of the whole line: this runs on the event thread while the console prints.
  const std::string line = std::string("Stopped!  Reason: ") + reasonText(event->getReason()) + "\n";
  std::cout.write(line.data(), static_cast<std::streamsize>(line.size()));
  std::cout.flush();
}

}  // namespace sonarel
