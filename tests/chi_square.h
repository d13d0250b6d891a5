// Chi-square tests for the random operations: observed category counts
// against expected ones (goodness of fit) or against the counts of a second
// sample (homogeneity), decided at a false-alarm rate of 10^-6. The tests
// that use them are seeded, so a passing test cannot start failing by
// chance; the rate says how unlikely a pass was to be a fluke of the seed.

#ifndef TESTS_CHI_SQUARE_H_
#define TESTS_CHI_SQUARE_H_

#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

#include <gsl/gsl_cdf.h>

namespace testing_util {

constexpr double kFalseAlarm = 1e-6;

struct ChiSquare {
  double statistic = 0.0;
  double dof = 0.0;
  double critical = 0.0;  // the statistic's 1 - kFalseAlarm quantile
  double smallest_expected = 0.0;
  bool pass() const { return statistic <= critical; }
  std::string text() const {
    std::ostringstream s;
    s << "chi-square " << statistic << " with " << dof << " dof, critical "
      << critical << ", smallest expected count " << smallest_expected;
    return s.str();
  }
};

// Goodness of fit: counts against expected counts (the same total), cells
// with an expected count of 0 must be empty and are left out. `constraints`
// is the number of parameters fixed by the data (1: the total).
inline ChiSquare goodness_of_fit(const std::vector<double>& observed,
                                 const std::vector<double>& expected,
                                 int constraints = 1) {
  ChiSquare c;
  c.smallest_expected = -1.0;
  int cells = 0;
  for (std::size_t i = 0; i < observed.size(); ++i) {
    if (expected[i] <= 0.0) {
      if (observed[i] > 0.0) c.statistic = 1e300;  // an impossible outcome
      continue;
    }
    const double d = observed[i] - expected[i];
    c.statistic += d * d / expected[i];
    if (c.smallest_expected < 0.0 || expected[i] < c.smallest_expected)
      c.smallest_expected = expected[i];
    ++cells;
  }
  c.dof = cells - constraints;
  c.critical = gsl_cdf_chisq_Qinv(kFalseAlarm, c.dof);
  return c;
}

// Homogeneity of two samples over the same categories (a 2 x C table).
// Categories seen fewer than `pool_below` times in both samples together are
// pooled into one, so that no expected count is small.
inline ChiSquare homogeneity(std::vector<double> a, std::vector<double> b,
                             double pool_below = 20.0) {
  double rest_a = 0.0;
  double rest_b = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] + b[i] < pool_below) {
      rest_a += a[i];
      rest_b += b[i];
      a[i] = b[i] = 0.0;
    }
  }
  a.push_back(rest_a);
  b.push_back(rest_b);
  double na = 0.0;
  double nb = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    na += a[i];
    nb += b[i];
  }
  ChiSquare c;
  c.smallest_expected = -1.0;
  int cells = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double total = a[i] + b[i];
    if (total == 0.0) continue;
    const double ea = total * na / (na + nb);
    const double eb = total * nb / (na + nb);
    c.statistic +=
        (a[i] - ea) * (a[i] - ea) / ea + (b[i] - eb) * (b[i] - eb) / eb;
    const double smaller = ea < eb ? ea : eb;
    if (c.smallest_expected < 0.0 || smaller < c.smallest_expected)
      c.smallest_expected = smaller;
    ++cells;
  }
  c.dof = cells - 1;
  c.critical = gsl_cdf_chisq_Qinv(kFalseAlarm, c.dof);
  return c;
}

}  // namespace testing_util

#endif  // TESTS_CHI_SQUARE_H_
