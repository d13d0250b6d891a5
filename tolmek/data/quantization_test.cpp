#include "tolmek/data/quantization.h"

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr double kNa = std::numeric_limits<double>::quiet_NaN();

std::string text(const std::vector<double>& values) {
  std::string t;
  for (double x : values) t += std::to_string(x) + " ";
  return "[" + t + "]";
}

TEST(QuantileThresholdsTest, ThresholdJIsTheValueAtCeilJNOverK) {
  struct Case {
    std::vector<double> values;
    unsigned int bins;
    std::vector<double> want;
  };
  const Case kCases[] = {
      // n = 6, K = 3: x(2) and x(4); input order does not matter.
      {{5, 1, 4, 2, 3, 6}, 3, {3, 5}},
      // n = 10, K = 4: x(3), x(5), x(8).
      {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 4, {3, 5, 8}},
      // n = 5, K = 2: x(3).
      {{10, 20, 30, 40, 50}, 2, {40}},
      // Ties: x(2) = x(4) = 0 merge into one threshold.
      {{0, 0, 0, 0, 0, 0, 1, 2}, 4, {0, 1}},
      {{1, 1, 1, 1, 2}, 2, {1}},
      {{7, 7, 7}, 5, {7}},
      // Fewer values than bins: indices reaching n are left out.
      {{5}, 2, {}},
      {{1, 2}, 3, {2}},
      {{1, 2, 3}, 10, {2, 3}},
      // Missing values are not counted: n = 3 of 1 2 3, x(ceil(3/2)) = 3.
      {{kNa, 3, kNa, 1, 2}, 2, {3}},
      {{kNa, kNa}, 3, {}},
      {{}, 3, {}},
      // Fewer than two bins: no threshold.
      {{1, 2, 3}, 1, {}},
      {{1, 2, 3}, 0, {}},
      {{-2.5, -1e300, 1e300, 0.0}, 2, {0.0}},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.want, quantile_thresholds(c.values, c.bins))
        << text(c.values) << " K=" << c.bins;
  }
}

TEST(QuantileThresholdsTest, DistinctValuesFillEveryBinWithinOne) {
  // Bin j holds the indices ceil(j n / K) to ceil((j + 1) n / K) - 1, so its
  // count differs from n / K by less than one.
  std::mt19937_64 gen(5);
  std::normal_distribution<double> normal(0.0, 1.0);
  for (unsigned int n : {1u, 7u, 100u, 1001u}) {
    std::vector<double> values(n);
    for (double& x : values) x = normal(gen);
    for (unsigned int bins : {2u, 3u, 7u, 10u}) {
      const std::vector<double> t = quantile_thresholds(values, bins);
      const std::vector<symbol> symbols = quantize_all(values, t);
      std::vector<double> counts(bins, 0.0);
      for (symbol s : symbols) {
        ASSERT_LT(s.value, bins);
        ++counts[s.value];
      }
      for (unsigned int j = 0; j < bins && bins <= n; ++j) {
        EXPECT_LT(std::abs(counts[j] - double(n) / bins), 1.0)
            << "n=" << n << " K=" << bins << " bin " << j;
      }
    }
  }
}

TEST(DifferencerTest, GapMissesTheValueAfterItAndRestarts) {
  struct Case {
    std::vector<double> in;
    std::vector<double> want;  // NaN for missing
  };
  const Case kCases[] = {
      {{1, 3, 2}, {1, 2, -1}},
      {{1, kNa, 3, 4, 6}, {1, kNa, kNa, 1, 2}},
      {{kNa, 5, 7}, {kNa, kNa, 2}},
      {{2, kNa, kNa, 9, 10}, {2, kNa, kNa, kNa, 1}},
      {{4, kNa}, {4, kNa}},
  };
  for (const auto& c : kCases) {
    Differencer d;
    std::vector<double> got;
    for (double x : c.in) got.push_back(d.next(x));
    ASSERT_EQ(c.want.size(), got.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      if (std::isnan(c.want[i])) {
        EXPECT_TRUE(std::isnan(got[i])) << text(c.in) << " at " << i;
      } else {
        EXPECT_EQ(c.want[i], got[i]) << text(c.in) << " at " << i;
      }
    }
  }
}

TEST(QuantizeVariableTest, EachKindUsesItsThresholds) {
  const std::vector<double> values = {0.5, kNa, 2.5, 1.5};
  Quantization q;
  std::vector<double> thresholds;

  q.kind = Quantization::Kind::kCommonPartition;
  q.partition = {1.0, 2.0};
  EXPECT_EQ((std::vector<symbol>{0, kMissingSymbol, 2, 1}),
            quantize_variable(values, q, 0, thresholds));
  EXPECT_EQ(q.partition, thresholds);

  // Differences 0.5, -, -, -1.
  q.derivative = true;
  q.partition = {0.0};
  EXPECT_EQ((std::vector<symbol>{1, kMissingSymbol, kMissingSymbol, 0}),
            quantize_variable(values, q, 0, thresholds));

  // Per-variable partitions ignore derivative reading.
  q.kind = Quantization::Kind::kPartitionPerVariable;
  q.partitions = {{9.0}, {2.0}};
  EXPECT_EQ((std::vector<symbol>{0, kMissingSymbol, 1, 0}),
            quantize_variable(values, q, 1, thresholds));
  EXPECT_EQ(q.partitions[1], thresholds);

  // Three values, K = 2: x(ceil(3/2)) = x(2) = 2.5.
  q.kind = Quantization::Kind::kBins;
  q.bins = 2;
  q.derivative = false;
  EXPECT_EQ((std::vector<symbol>{0, kMissingSymbol, 1, 0}),
            quantize_variable(values, q, 0, thresholds));
  EXPECT_EQ((std::vector<double>{2.5}), thresholds);
}

}  // namespace
