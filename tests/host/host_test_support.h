// Shared pieces of the host tests: a fresh host with its messages captured, named variables,
// and routines the test itself registers with the host.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "host/session.h"

namespace hosttest {

using Variable = IDL_VARIABLE;

std::string modulePath(const std::string& name);

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The message lines printed so far, each with its leading "% ".
  std::vector<std::string> lines() const;
  std::string output() const { return out_.str(); }
  void clearOutput() { out_.str(""); }
  bool loadTestModule() { return host::loadModule(modulePath("hosttest"), "hosttest"); }

  std::ostringstream out_;
};

// A named variable for the length of a test.
class Named {
 public:
  Named() : v_(host::newVariable()) {}
  ~Named() { host::freeVariable(v_); }
  Named(const Named&) = delete;
  Named& operator=(const Named&) = delete;
  Variable* get() const { return v_; }
  operator Variable*() const { return v_; }

 private:
  Variable* v_;
};

// A routine body the test registers itself: the same entry shape a module's routine has.
using Body = std::function<Variable*(int argc, Variable* argv[], char* argk)>;
// Registers `name` with the given limits and flags; slot 0..3 picks one of four trampolines.
void registerLocal(int slot, const char* name, bool function, int minArgs, int maxArgs,
                   std::int32_t flags, Body body);

}  // namespace hosttest
