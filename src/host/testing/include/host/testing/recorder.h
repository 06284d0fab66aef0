// Records every host operation call with its salient arguments, in order, while it lives.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace host::testing {

struct RecordedCall {
  std::string operation;               // as the operation table names it
  std::vector<std::string> arguments;  // texts quoted, variables as <INT      (       1)>
  bool refused;                        // a fault plan made it refuse
};

class Recorder {
 public:
  Recorder();
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  const std::vector<RecordedCall>& calls() const { return calls_; }
  // The operation names in call order.
  std::vector<std::string> operations() const;
  std::vector<RecordedCall> callsOf(std::string_view operation) const;
  std::size_t count(std::string_view operation) const;
  void clear() { calls_.clear(); }

  void record(RecordedCall call) { calls_.push_back(std::move(call)); }

 private:
  std::vector<RecordedCall> calls_;
};

}  // namespace host::testing
