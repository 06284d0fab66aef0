// Makes chosen calls of named host operations refuse, as the operation table says they refuse
// (DefineMessageBlock returns null, RegisterRoutines 0, HostAlloc null, ...), while it lives.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace host::testing {

class FaultPlan {
 public:
  FaultPlan();
  ~FaultPlan();
  FaultPlan(const FaultPlan&) = delete;
  FaultPlan& operator=(const FaultPlan&) = delete;

  // The nth call of `operation` from now (1 = the next one) refuses. Throws
  // std::invalid_argument for a name that is no host operation, or nth < 1.
  FaultPlan& refuse(std::string_view operation, int nth = 1);
  // Every call of `operation` from now refuses.
  FaultPlan& refuseAll(std::string_view operation);
  // How many calls this plan has refused.
  int refusals() const { return refusals_; }

  // Counts the call; true when it must refuse.
  bool decide(std::string_view operation);

 private:
  struct Rule {
    int seen = 0;
    std::map<int, bool> nth;  // call numbers that refuse
    bool all = false;
  };
  std::map<std::string, Rule, std::less<>> rules_;
  int refusals_ = 0;
};

}  // namespace host::testing
