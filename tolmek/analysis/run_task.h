// One task of an analysis to one result.

#ifndef TOLMEK_ANALYSIS_RUN_TASK_H_
#define TOLMEK_ANALYSIS_RUN_TASK_H_

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "tolmek/analysis/data_set.h"
#include "tolmek/analysis/plan.h"
#include "tolmek/config/gparam.h"
#include "tolmek/model/record.h"

// What shapes every inference of an analysis.
struct AnalysisSettings {
  gParam params;
  // Reproducible runs: every draw seeded from `seed` and the task. Without
  // a seed, the surrogates' shifts alone derive from `seed`
  // (plan_surrogates draws it at random).
  bool has_seed = false;
  std::uint32_t seed = 0;
  // Significance test: surrogates per selected pair (0: no test), how a
  // surrogate run is made ("full": the whole inference; "bound": the
  // candidates only, counting with their largest gamma), and the
  // false-discovery level of the links.
  unsigned int surrogates = 0;
  std::string surrogate_mode = "full";
  double fdr = 0.05;
  // The last delay of the plan's range: a surrogate's shifts start past the
  // last delay its pair runs (set by plan_surrogates).
  unsigned int delay_end = 0;
};

enum class TaskStatus {
  kOk,       // the inference ran; `record` holds its result
  kSkipped,  // nothing to infer from (no valid position)
  kFailed,   // the inference threw; `error` says what
};

struct TaskResult {
  Task task;
  TaskStatus status = TaskStatus::kOk;
  RECORD__ record;         // src, tgt and delay are set whatever the status
  std::string error;       // kFailed and kSkipped: why
  std::size_t length = 0;  // aligned valid positions the inference used
  double p_value = std::numeric_limits<double>::quiet_NaN();
};

// Runs the crossed inference of `task` on `data`: the source's sequence
// (circularly shifted for a surrogate, see task_source) against the
// target's shifted for the delay. With a seed, every draw is keyed by the
// seed and the whole task, so the result does not depend on which thread or
// process runs it. A surrogate run keeps no model; in the "bound" mode its
// gamma is the largest among the candidates and nothing is scored. Never
// throws: a failing inference gives a kFailed result naming the problem.
// Safe to call from several threads.
TaskResult run_task(const Task& task, const DataSet& data,
                    const AnalysisSettings& settings);

#endif  // TOLMEK_ANALYSIS_RUN_TASK_H_
