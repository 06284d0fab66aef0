// A stop event on its way from a stream to its device's event thread. Events are collected
// while the device's lock is held and posted after it is released.
#pragma once

#include <memory>
#include <vector>

#include "audiere.h"

namespace audiere {

class StreamCore;

struct PendingStop {
  // Made on the caller's thread, which holds the stream; null for an end that the decoder
  // thread found (it holds no reference: the event thread takes one if the stream still lives).
  StopEventPtr event;
  std::shared_ptr<StreamCore> stream;
  StopEvent::Reason reason = StopEvent::STREAM_ENDED;
};
using PendingStops = std::vector<PendingStop>;

// Hands each to its stream's event thread; call without holding any lock of the library.
void postStops(PendingStops& stops);

}  // namespace audiere
