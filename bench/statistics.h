// Median and spread of the repetitions of one measurement.
#pragma once

#include <vector>

namespace bench {

struct Figures {
  double median = 0.0;
  double min = 0.0;
  double max = 0.0;
  int count = 0;
};

// Median (mean of the middle two for an even count), min and max of the finite samples (a
// failed repetition is recorded as NaN); all zero when there are none.
Figures summarize(std::vector<double> samples);

// a[i] / b[i] of paired, interleaved repetitions; pairs with a failed member are skipped.
std::vector<double> ratios(const std::vector<double>& a, const std::vector<double>& b);

}  // namespace bench
