// One task of an analysis to one result.

#ifndef TOLMEK_ANALYSIS_RUN_TASK_H_
#define TOLMEK_ANALYSIS_RUN_TASK_H_

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tolmek/analysis/data_set.h"
#include "tolmek/analysis/plan.h"
#include "tolmek/config/gparam.h"
#include "tolmek/model/record.h"
#include "tolmek/stream/symbol.h"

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

// The segments of an aligned pair: the maximal runs [begin, end) of
// consecutive positions t below the shorter length at which neither the
// source nor the target is missing (kMissingSymbol, or a 0 among its
// validity flags when it has them), those shorter than `min_length` left
// out. The flags, when not empty, hold one entry per symbol.
struct Segment {
  std::size_t begin = 0;
  std::size_t end = 0;
};
std::vector<Segment> valid_segments(
    const std::vector<symbol>& source,
    const std::vector<std::uint8_t>& source_valid,
    const std::vector<symbol>& target,
    const std::vector<std::uint8_t>& target_valid, std::size_t min_length);

// Runs the crossed inference of `task` on `data`: the source's sequence
// (circularly shifted for a surrogate, see task_source) against the
// target's shifted for the delay. When either holds a missing value, the
// pair is cut into its valid_segments of at least EVALUATION_DEPTH + 2
// positions and the inference pools over them (see selgrim_x); `length`
// counts their positions, and a pair with none is skipped (kSkipped, `error`
// says why). Without missing values the pair is run whole, `length` being
// the shorter of the two lengths. With a seed, every draw is keyed by the
// seed and the whole task, so the result does not depend on which thread or
// process runs it. A surrogate run keeps no model; in the "bound" mode its
// gamma is the largest among the candidates and nothing is scored. Never
// throws: a failing inference gives a kFailed result naming the problem.
// Safe to call from several threads.
TaskResult run_task(const Task& task, const DataSet& data,
                    const AnalysisSettings& settings);

#endif  // TOLMEK_ANALYSIS_RUN_TASK_H_
