/*
 * Derives symbols from one variable's continuous values. Differencer optionally turns the values
 * into differences. The thresholds come from quantile_thresholds or from the configured partition.
 * quantize_all then maps each value through quantize(), with NaN becoming kMissingSymbol.
 * quantize_variable runs these steps in that order, so for kBins the thresholds are computed from
 * the same series that is then quantized.
 */
#include "tolmek/data/quantization.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <limits>

#include "tolmek/data/data_reader.h"

double Differencer::next(double x) {
  if (std::isnan(x)) {
    after_gap_ = true;
    return x;
  }
  // The first value after a gap restarts the running value at itself, so no difference is taken
  // across the gap: 1, NaN, 3, 4 gives 1, NaN, NaN, 1.
  if (after_gap_) {
    after_gap_ = false;
    previous_ = x;
    return std::numeric_limits<double>::quiet_NaN();
  }
  // p accumulates the differences rather than copying x, so it follows x
  // only up to rounding; the next difference carries that rounding.
  const double d = x - previous_;
  previous_ = d + previous_;
  return d;
}

std::vector<double> quantile_thresholds(const std::vector<double>& values,
                                        unsigned int bins) {
  std::vector<double> sorted;
  sorted.reserve(values.size());
  for (double x : values) {
    if (!std::isnan(x)) sorted.push_back(x);
  }
  std::sort(sorted.begin(), sorted.end());
  const std::uint64_t n = sorted.size();
  std::vector<double> thresholds;
  // With bins of 0 or 1 the loop never runs, which gives no thresholds. For n = 6 and K = 3 the
  // indices are (6 + 2) / 3 = 2 and (12 + 2) / 3 = 4.
  for (std::uint64_t j = 1; j < bins; ++j) {
    // ceil(j * n / K) in integers; j * n stays far below 2^64.
    const std::uint64_t index = (j * n + bins - 1) / bins;
    if (index >= n) break;  // indices grow with j
    const double t = sorted[index];
    // The input is sorted, so equal thresholds are adjacent and comparing with the last one is
    // enough to merge ties.
    if (thresholds.empty() || thresholds.back() != t) thresholds.push_back(t);
  }
  return thresholds;
}

std::vector<symbol> quantize_all(const std::vector<double>& values,
                                 const std::vector<double>& partition) {
  std::vector<symbol> symbols;
  symbols.reserve(values.size());
  for (double x : values) {
    symbols.push_back(std::isnan(x) ? symbol(kMissingSymbol)
                                    : quantize(x, partition));
  }
  return symbols;
}

std::vector<symbol> quantize_variable(const std::vector<double>& values,
                                      const Quantization& quantization,
                                      std::size_t variable,
                                      std::vector<double>& thresholds) {
  using Kind = Quantization::Kind;
  assert(quantization.kind != Kind::kSymbolic && "continuous data only");
  // Derivative reading applies to every kind except kPartitionPerVariable, whose partitions are
  // used on the raw values.
  const bool derivative = quantization.derivative &&
                          quantization.kind != Kind::kPartitionPerVariable;
  std::vector<double> differences;
  if (derivative) {
    // A fresh Differencer per call starts the running value at 0.0, so this variable's first
    // difference equals its first value.
    Differencer differencer;
    differences.reserve(values.size());
    for (double x : values) differences.push_back(differencer.next(x));
  }
  // Binding a reference to one of the two vectors avoids copying the values when no differences
  // are taken.
  const std::vector<double>& quantized = derivative ? differences : values;
  switch (quantization.kind) {
    case Kind::kPartitionPerVariable:
      assert(variable < quantization.partitions.size() &&
             "the caller checks for a partition");
      thresholds = quantization.partitions[variable];
      break;
    case Kind::kBins:
      thresholds = quantile_thresholds(quantized, quantization.bins);
      break;
    // Any other kind, kCommonPartition among them, uses the one shared partition.
    default:
      thresholds = quantization.partition;
      break;
  }
  // The thresholds handed back to the caller are the very ones quantized against, so they describe
  // the returned symbols.
  return quantize_all(quantized, thresholds);
}
