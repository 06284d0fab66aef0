/*
 * Prints the benchmark's results to standard output, as aligned rows for a reader and RESULT lines
 * for a program. Each function flushes after its line, so finished results show up during a long
 * run and survive a later crash.
 */
#include "report.h"

#include <cstdio>

namespace bench {

void printTableHeader() {
  // These widths repeat those in printRow; change both together or the columns drift apart.
  std::printf("%-24s %-18s %11s  %-25s %-14s %s\n", "case", "contender", "median", "[min .. max]",
              "unit", "target");
  std::fflush(stdout);
}

void printRow(const std::string& caseName, const std::string& contender, const Figures& figures,
              const std::string& unit, std::optional<double> limit) {
  char spread[64];
  std::snprintf(spread, sizeof spread, "[%.4g .. %.4g]", figures.min, figures.max);
  std::string verdict;
  if (limit) {
    char text[64];
    // The limit is an upper bound and inclusive: a median of 2 against a limit of 2 is met.
    std::snprintf(text, sizeof text, "<= %g: %s", *limit, figures.median <= *limit ? "met" : "MISSED");
    verdict = text;
  }
  std::printf("%-24s %-18s %11.4g  %-25s %-14s %s\n", caseName.c_str(), contender.c_str(),
              figures.median, spread, unit.c_str(), verdict.c_str());
  std::fflush(stdout);
}

void printNote(const std::string& caseName, const std::string& text) {
  std::printf("%-24s %s\n", caseName.c_str(), text.c_str());
  std::fflush(stdout);
}

void printResult(const std::string& caseName, double value, const std::string& unit) {
  std::printf("RESULT %s %.4g %s\n", caseName.c_str(), value, unit.c_str());
  std::fflush(stdout);
}

}  // namespace bench
