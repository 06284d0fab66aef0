// Runs a program as a child process and collects its standard output and the CPU time it and
// every descendant it waited for used (sox's input pipes, for instance).
#pragma once

#include <string>
#include <vector>

namespace bench {

struct ChildResult {
  int exitCode = -1;      // -1 when it could not start or died of a signal
  std::string output;     // standard output; standard error goes to ours
  double cpuSeconds = 0;  // user + system time of the child and its waited-for descendants
};

// argv[0] is looked up in PATH when it holds no slash.
ChildResult runChild(const std::vector<std::string>& argv);

// The path of the running executable, so a benchmark can run itself in a child mode.
std::string selfExecutable();

}  // namespace bench
