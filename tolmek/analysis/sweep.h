// A whole pairwise analysis: a plan run by an executor, its results
// collected in a deterministic order when seeded.

#ifndef TOLMEK_ANALYSIS_SWEEP_H_
#define TOLMEK_ANALYSIS_SWEEP_H_

#include <vector>

#include "tolmek/analysis/data_set.h"
#include "tolmek/analysis/executor.h"
#include "tolmek/analysis/plan.h"
#include "tolmek/analysis/run_task.h"
#include "tolmek/model/record.h"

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
  // True when a stop was asked for and some task never ran.
  bool stopped = false;

  // The records of the observed runs that finished, in the order of `runs`.
  std::vector<RECORD__> records() const;
  // The observed runs that failed, in (delay, target, source) order.
  std::vector<const TaskResult*> failures() const;
};

// Runs every task of `plan` on `data` through `executor` and collects the
// results. `data` must outlive the result.
SweepResult run_sweep(const Plan& plan, const DataSet& data,
                      const AnalysisSettings& settings, Executor& executor,
                      RunObserver& observer);

#endif  // TOLMEK_ANALYSIS_SWEEP_H_
