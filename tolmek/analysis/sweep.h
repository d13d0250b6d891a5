// A whole pairwise analysis: a plan run by an executor, its results
// collected in a deterministic order when seeded.

#ifndef TOLMEK_ANALYSIS_SWEEP_H_
#define TOLMEK_ANALYSIS_SWEEP_H_

#include <limits>
#include <vector>

#include "tolmek/analysis/data_set.h"
#include "tolmek/analysis/executor.h"
#include "tolmek/analysis/plan.h"
#include "tolmek/analysis/run_task.h"
#include "tolmek/model/record.h"

// The significance test of one selected pair over the delay range.
struct PairTest {
  unsigned int source = 0;
  unsigned int target = 0;
  bool tested = false;  // false: no run of the pair was made
  double p_value = std::numeric_limits<double>::quiet_NaN();
  double q_value = std::numeric_limits<double>::quiet_NaN();
  bool link = false;  // q_value <= the false-discovery level
};

struct SweepResult {
  const DataSet* data = nullptr;  // what was analysed; outlives the result
  Plan plan;
  AnalysisSettings settings;
  // The results of the observed tasks (surrogate 0): in the order they
  // finished, or, with a seed, in (delay, target, source) order whatever ran
  // them.
  std::vector<TaskResult> runs;
  // The results of the surrogate tasks, in task_order.
  std::vector<TaskResult> surrogate_runs;
  // With surrogates: one test per selected pair, by source then target;
  // empty without.
  std::vector<PairTest> pair_tests;
  // True when a stop was asked for and some task never ran.
  bool stopped = false;

  // The records of the observed runs that finished, in the order of `runs`.
  std::vector<RECORD__> records() const;
  // The observed runs that failed, in (delay, target, source) order.
  std::vector<const TaskResult*> failures() const;
  // The observed runs that were skipped, in (delay, target, source) order.
  std::vector<const TaskResult*> skipped() const;
};

// Runs every task of `plan` on `data` through `executor` and collects the
// results; with surrogates, fills the p-values and pair tests (test_pairs).
// `data` must outlive the result.
SweepResult run_sweep(const Plan& plan, const DataSet& data,
                      const AnalysisSettings& settings, Executor& executor,
                      RunObserver& observer);

#endif  // TOLMEK_ANALYSIS_SWEEP_H_
