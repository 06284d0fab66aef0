/*
 * Reduces repeated measurements to a few figures, and pairs two series into ratios that can be
 * summarized the same way.
 */
#include "statistics.h"

#include <algorithm>
#include <cmath>

namespace bench {

Figures summarize(std::vector<double> samples) {
  // Must precede the sort, since NaN has no consistent order.
  std::erase_if(samples, [](double v) { return !std::isfinite(v); });
  Figures f;
  if (samples.empty()) return f;
  std::sort(samples.begin(), samples.end());
  const std::size_t n = samples.size();
  // Sorted samples 1, 2, 4, 9 give (2 + 4) / 2 = 3.
  f.median = n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2.0;
  f.min = samples.front();
  f.max = samples.back();
  f.count = static_cast<int>(n);
  return f;
}

std::vector<double> ratios(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> r;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (std::isfinite(a[i]) && std::isfinite(b[i]) && b[i] != 0.0) r.push_back(a[i] / b[i]);
  return r;
}

}  // namespace bench
