#include "tolmek/analysis/executor.h"

#include <omp.h>

#include <string>
#include <utility>

#include "tolmek/stream/random_source.h"

OpenMPExecutor::OpenMPExecutor(int threads)
    : threads_(threads > 0 ? threads : omp_get_max_threads()) {}

std::string OpenMPExecutor::describe() const {
  return std::to_string(threads_) + (threads_ == 1 ? " thread" : " threads");
}

std::vector<TaskResult> OpenMPExecutor::run(const std::vector<Task>& tasks,
                                            const DataSet& data,
                                            const AnalysisSettings& settings,
                                            RunObserver& observer) {
  std::vector<TaskResult> results;
  results.reserve(tasks.size());
  gsl_environment_setup();

  // One unit of work per task, handed out one at a time as threads become
  // free: a target with many sources, or runs of very different cost, still
  // keep every thread busy.
  const long n_tasks = static_cast<long>(tasks.size());
#pragma omp parallel for schedule(dynamic, 1) num_threads(threads_)
  for (long i = 0; i < n_tasks; ++i) {
    bool stop = false;
#pragma omp critical(quorvane_results)
    stop = observer.stop_requested();
    if (stop) continue;
    TaskResult result =
        run_task(tasks[static_cast<std::size_t>(i)], data, settings);
#pragma omp critical(quorvane_results)
    {
      results.push_back(std::move(result));
      observer.finished(results.back(), results.size(), tasks.size());
    }
  }
  return results;
}
