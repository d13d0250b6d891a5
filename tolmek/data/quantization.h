// Turning a variable's continuous values into symbols: derivative reading
// across gaps, thresholds at quantiles, and quantizing a whole variable. A
// missing value is a NaN here and becomes kMissingSymbol.

#ifndef TOLMEK_DATA_QUANTIZATION_H_
#define TOLMEK_DATA_QUANTIZATION_H_

#include <cstddef>
#include <vector>

#include "tolmek/data/data_file.h"
#include "tolmek/stream/symbol.h"

// The differences of derivative reading for one variable. It keeps a running
// value p, 0.0 before the variable's first value: a value x gives d = x - p,
// after which p becomes d + p (so p follows x up to rounding). A missing
// value gives a missing difference, and so does the value after it, which
// restarts p at itself.
class Differencer {
 public:
  // The difference for `x` (NaN for missing); NaN when it is missing.
  double next(double x);

 private:
  double previous_ = 0.0;
  bool after_gap_ = false;
};

// The thresholds of `bins` (K) quantiles of the values that are not NaN: with
// those n values sorted ascending as x(0) ... x(n-1), threshold j is
// x(ceil(j * n / K)) for j = 1 ... K-1, so that (a value on a threshold
// falling into the upper bin) each bin holds about n/K values when there are
// no ties. A threshold whose index reaches n (fewer values than bins) is left
// out, equal thresholds are merged. Ascending; empty for n = 0 or K < 2.
std::vector<double> quantile_thresholds(const std::vector<double>& values,
                                        unsigned int bins);

// The symbol of each value against `partition` (as quantize() gives it), and
// kMissingSymbol for a NaN.
std::vector<symbol> quantize_all(const std::vector<double>& values,
                                 const std::vector<double>& partition);

// The symbols of one variable's values (NaN for missing) as `quantization`
// says, `variable` being its index (the partition of kPartitionPerVariable;
// precondition: partitions has one for it). With `derivative`, the
// differences (Differencer) are quantized, and the quantiles of kBins are
// theirs. Sets `thresholds` to the partition used. Not for kSymbolic.
std::vector<symbol> quantize_variable(const std::vector<double>& values,
                                      const Quantization& quantization,
                                      std::size_t variable,
                                      std::vector<double>& thresholds);

#endif  // TOLMEK_DATA_QUANTIZATION_H_
