// Case 11, the console's memory per script line: the peak resident memory (VmHWM) of a fresh
// process that runs a generated script of 100 000 lines (assignments, string building,
// IF/ELSE, calls to library functions, in turn) through the console's interpreter, against its
// peer, the same process running a one-line script; the difference per line is the case's
// figure. Target: under 1 KB per line.
//   sonarel-bench-script [--reps 3] [--lines 100000]
#include <cmath>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "child_process.h"
#include "evaluation/interpreter.h"
#include "options.h"
#include "peak_memory.h"
#include "report.h"

namespace {

std::string generatedScript(int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i) {
    const std::string n = std::to_string(i);
    switch (i % 4) {
      case 0: text += "x = " + n + " + " + std::to_string(i % 7) + " * 3\n"; break;
      case 1: text += "s = 'line " + n + "' + strtrim(" + n + ", 2)\n"; break;
      case 2: text += "if x gt " + n + " then y = [1, 2, 3] else y = 0\n"; break;
      default: text += "z = total(findgen(" + std::to_string(i % 10 + 1) + ")) / " + std::to_string(i % 9 + 1) + ".0\n";
    }
  }
  return text;
}

int childMode(int lines) {
  const std::string script = generatedScript(lines);
  console::Options options;
  options.out = &std::cout;  // the script prints nothing
  options.keepGoing = true;
  {
    console::Interpreter interpreter(options);
    interpreter.runSource(script, "generated.pro");
  }
  std::printf("%ld\n", bench::peakResidentKiB());
  return 0;
}

double measure(int lines) {
  const auto run = bench::runChild({bench::selfExecutable(), "--lines", std::to_string(lines), "child"});
  return run.exitCode == 0 ? std::stod(run.output) : std::nan("");
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Options options(argc, argv);
  const int lines = options.integer("lines", 100000);
  if (!options.words().empty() && options.words()[0] == "child") {
    try {
      return childMode(lines);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "sonarel-bench-script child: %s\n", e.what());
      return 1;
    }
  }
  const int reps = options.integer("reps", 3);
  std::vector<double> big, one, perLine;
  for (int rep = 0; rep < reps; ++rep) {
    big.push_back(measure(lines) / 1024.0);
    one.push_back(measure(1) / 1024.0);
    perLine.push_back((big.back() - one.back()) * 1024.0 / lines);  // KiB per line
  }
  bench::printTableHeader();
  bench::printRow("script-memory", std::to_string(lines) + "-line script", bench::summarize(big), "MiB peak");
  bench::printRow("script-memory", "1-line script", bench::summarize(one), "MiB peak");
  bench::printRow("script-memory", "peak per line", bench::summarize(perLine), "KiB", 1.0);
  bench::printResult("script-memory", bench::summarize(perLine).median, "KiB-per-line");
  return 0;
}
