// The StopEvent handed to callbacks; it holds a reference to its stream until released.
#pragma once

#include "audiere.h"

namespace audiere {

class StopEventImpl final : public RefImplementation<StopEvent> {
 public:
  StopEventImpl(OutputStream* stream, Reason reason) : stream_(stream), reason_(reason) {}

  OutputStream* getOutputStream() override { return stream_.get(); }
  Reason getReason() override { return reason_; }

 private:
  OutputStreamPtr stream_;
  Reason reason_;
};

}  // namespace audiere
