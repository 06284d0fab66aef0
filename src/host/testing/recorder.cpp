/*
 * Ties a recorder's lifetime to the shared operation hook: construction attaches it and
 * destruction detaches it. The queries scan the recorded calls in call order and return copies or
 * counts, which stay valid after clear().
 */
#include "host/testing/recorder.h"

#include "operation_observers.h"

namespace host::testing {

Recorder::Recorder() { detail::attach(this); }
Recorder::~Recorder() { detail::detach(this); }

std::vector<std::string> Recorder::operations() const {
  std::vector<std::string> out;
  for (const auto& c : calls_) out.push_back(c.operation);
  return out;
}

std::vector<RecordedCall> Recorder::callsOf(std::string_view operation) const {
  std::vector<RecordedCall> out;
  for (const auto& c : calls_)
    if (c.operation == operation) out.push_back(c);
  return out;
}

std::size_t Recorder::count(std::string_view operation) const {
  std::size_t n = 0;
  for (const auto& c : calls_) n += c.operation == operation;
  return n;
}

}  // namespace host::testing
