/*
 * Runs a plan's tasks through an executor and splits the returned results into observed runs
 * (surrogate 0) and surrogate runs, then hands the sorted result to test_pairs. records(),
 * failures() and skipped() filter the observed runs by status. failures() and skipped() return
 * pointers into `runs`, sorted by task_order, so they stay valid only while that SweepResult lives
 * and its `runs` is unchanged.
 */
#include "tolmek/analysis/sweep.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "tolmek/analysis/surrogates.h"

std::vector<RECORD__> SweepResult::records() const {
  std::vector<RECORD__> out;
  out.reserve(runs.size());
  for (const TaskResult& r : runs) {
    if (r.status == TaskStatus::kOk) out.push_back(r.record);
  }
  return out;
}

namespace {

// The observed runs of `status`, in (delay, target, source) order.
std::vector<const TaskResult*> runs_with(const std::vector<TaskResult>& runs,
                                         TaskStatus status) {
  std::vector<const TaskResult*> out;
  for (const TaskResult& r : runs) {
    if (r.status == status) out.push_back(&r);
  }
  // Sorts the pointers, not the results, so `runs` keeps its own order while these lists come out
  // in task order.
  std::sort(out.begin(), out.end(),
            [](const TaskResult* a, const TaskResult* b) {
              return task_order(a->task, b->task);
            });
  return out;
}

}  // namespace

std::vector<const TaskResult*> SweepResult::failures() const {
  return runs_with(runs, TaskStatus::kFailed);
}

std::vector<const TaskResult*> SweepResult::skipped() const {
  return runs_with(runs, TaskStatus::kSkipped);
}

SweepResult run_sweep(const Plan& plan, const DataSet& data,
                      const AnalysisSettings& settings, Executor& executor,
                      RunObserver& observer) {
  SweepResult result;
  result.data = &data;
  result.plan = plan;
  result.settings = settings;
  std::vector<TaskResult> all =
      executor.run(plan.tasks, data, settings, observer);
  // An executor that hands back fewer results than there are planned tasks marks the sweep as
  // stopped.
  result.stopped = all.size() < plan.tasks.size();
  for (TaskResult& r : all) {
    if (r.task.surrogate == 0) {
      result.runs.push_back(std::move(r));
    } else {
      result.surrogate_runs.push_back(std::move(r));
    }
  }
  const auto by_task = [](const TaskResult& a, const TaskResult& b) {
    return task_order(a.task, b.task);
  };
  // Without a seed, observed runs keep the order the executor returned them in. stable_sort keeps
  // that order among results whose tasks compare equal.
  if (settings.has_seed) {
    std::stable_sort(result.runs.begin(), result.runs.end(), by_task);
  }
  // Surrogate runs are sorted with or without a seed, so test_pairs always sees them in task
  // order.
  std::stable_sort(result.surrogate_runs.begin(), result.surrogate_runs.end(),
                   by_task);
  test_pairs(result);
  return result;
}
