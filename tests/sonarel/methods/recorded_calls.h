// The host's call recorder and fault plan together, for the length of one check.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "host/testing/fault_plan.h"
#include "host/testing/recorder.h"

namespace methods_test {

using host::testing::RecordedCall;

class RecordedCalls {
 public:
  std::vector<RecordedCall> of(std::string_view operation) const { return recorder_.callsOf(operation); }
  std::size_t count(std::string_view operation) const { return recorder_.count(operation); }
  void clear() { recorder_.clear(); }
  // From now on every call of `operation` refuses, as the host's operation table says.
  void refuse(std::string_view operation) { plan_.refuseAll(operation); }

 private:
  host::testing::FaultPlan plan_;
  host::testing::Recorder recorder_;
};

}  // namespace methods_test
