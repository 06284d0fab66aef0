// The benchmark table: one row per measured contender or ratio (median with min-max over the
// repetitions), a verdict against the target where there is one, and the machine-readable
// RESULT line that closes each case.
#pragma once

#include <optional>
#include <string>

#include "statistics.h"

namespace bench {

// Printed once per program, before its first row.
void printTableHeader();
// A row "case contender median [min .. max] unit", with "target <= limit: met|MISSED" after it
// when a limit is given.
void printRow(const std::string& caseName, const std::string& contender, const Figures& figures,
              const std::string& unit, std::optional<double> limit = std::nullopt);
// A row that carries a note instead of figures (a case that could not run, a warning).
void printNote(const std::string& caseName, const std::string& text);
// "RESULT <case> <value> <unit>"
void printResult(const std::string& caseName, double value, const std::string& unit);

}  // namespace bench
