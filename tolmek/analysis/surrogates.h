// The significance test of a pairwise analysis. Each surrogate of a pair
// (s, t) runs the pair's every delay on s's sequence circularly shifted: the
// shift keeps the source's own dynamics but breaks any coupling with the
// target, so the surrogates' gammas show what an independent source of the
// same dynamics reaches. From them come a p-value per run and per pair, and
// Benjamini-Hochberg q-values over the pairs.

#ifndef TOLMEK_ANALYSIS_SURROGATES_H_
#define TOLMEK_ANALYSIS_SURROGATES_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tolmek/analysis/data_set.h"
#include "tolmek/analysis/plan.h"
#include "tolmek/analysis/run_task.h"
#include "tolmek/analysis/sweep.h"
#include "tolmek/stream/symbol.h"

// The offsets a source of L symbols tested over delays up to `last_delay` is
// shifted by: [m, L - m] with m = max(last_delay + 1, floor(L / 10)), so no
// shift comes near the identity or near any delay tested; `count` is 0 when
// m > L - m.
struct ShiftRange {
  std::uint64_t first = 0;  // m
  std::uint64_t count = 0;  // L - 2m + 1, or 0
};
ShiftRange shift_range(std::uint64_t length, std::uint64_t last_delay);

// The offset of surrogate `i` (1, 2, ...) of the pair (source, target):
// element i - 1 of a pseudo-random permutation of `range` keyed by (key,
// source, target). Surrogates 1 to range.count thus get distinct offsets,
// each uniform over the range, and surrogate i's offset does not depend on
// how many surrogates are run. Precondition: 1 <= i <= range.count.
std::uint64_t surrogate_offset(std::uint32_t key, unsigned int source,
                               unsigned int target, unsigned int i,
                               const ShiftRange& range);

// `values` shifted circularly by `offset` (< values.size(), or 0): position
// t of the result holds values[(t - offset) mod L].
template <typename T>
std::vector<T> circular_shift(const std::vector<T>& values,
                              std::size_t offset) {
  std::vector<T> out(values.size());
  for (std::size_t t = 0; t < values.size(); ++t)
    out[(t + offset) % values.size()] = values[t];
  return out;
}

// The source of a task as its inference reads it: the variable's sequence
// and validity flags (empty: every position valid), both shifted by the
// surrogate's offset for a surrogate task. The offset derives from
// settings.seed (drawn at random by plan_surrogates without a seed), the
// pair, the surrogate index and the pair's last delay (settings.delay_end,
// or the last one the target's length allows). Throws AnalysisError when the
// source has no shift for the surrogate.
struct TaskSource {
  std::vector<symbol> sequence;
  std::vector<std::uint8_t> valid;
  std::uint64_t offset = 0;  // 0 for an observed task
};
TaskSource task_source(const Task& task, const DataSet& data,
                       const AnalysisSettings& settings);

// The last delay the pair of `target` runs in a plan ending at `delay_end`:
// the smaller of delay_end and the last delay the target's length allows.
std::uint64_t pair_last_delay(const DataSet& data, unsigned int target,
                              unsigned int delay_end);

// Adds settings.surrogates surrogates to `plan`: after the observed tasks,
// each observed task again with surrogate 1, then each with surrogate 2, and
// so on (task_order). Records the plan's last delay in settings.delay_end
// and, without a seed, draws settings.seed at random (only the shifts use
// it then). Throws AnalysisError when the mode or the false-discovery level
// is invalid, when a tested source has fewer distinct shifts than
// surrogates asked for (the message names the source and gives the largest
// number of surrogates that can be run), or when the plan would make more
// than kMaxSurrogateRuns surrogate runs.
void plan_surrogates(Plan& plan, const DataSet& data,
                     AnalysisSettings& settings);

// The most surrogate runs one analysis makes: their results are held in
// memory until the p-values are computed.
constexpr std::uint64_t kMaxSurrogateRuns = 10000000;

// The runs a plan makes: observed and surrogate tasks.
struct RunCount {
  std::size_t observed = 0;
  std::size_t surrogate = 0;
};
RunCount count_runs(const Plan& plan);

// (1 + #{i : surrogates[i] >= observed}) / (surrogates.size() + 1). A NaN
// gamma reaches nothing: a NaN surrogate is never counted, and an observed
// NaN gives 1 (there is nothing to be significant about). A surrogate whose
// run failed or never ran is to be given as +infinity: it counts as
// reaching, which keeps the test valid.
double surrogate_p_value(double observed,
                         const std::vector<double>& surrogates);

// Benjamini-Hochberg adjusted p-values, in the order of `p`: with m values
// and p(1) <= ... <= p(m), q(k) = min over j >= k of p(j) * m / j, at most 1.
// Equal p-values get equal q-values.
std::vector<double> bh_q_values(const std::vector<double>& p);

// Fills from `result`'s surrogate runs the p-value of each observed run that
// finished and one pair test per selected pair, by source then target. A
// pair's statistic is its largest gamma over the delays whose observed run
// finished, a surrogate's the largest over the same delays (NaN gammas left
// out). A pair none of whose runs finished is not tested. The q-values
// adjust the p-values of the tested pairs; link = q <= settings.fdr. Does
// nothing without surrogates.
void test_pairs(SweepResult& result);

#endif  // TOLMEK_ANALYSIS_SURROGATES_H_
