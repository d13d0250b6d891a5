// Executors run the tasks of a plan, wherever they run them (threads of this
// process, or processes of a cluster), and hand back one result per task.

#ifndef TOLMEK_ANALYSIS_EXECUTOR_H_
#define TOLMEK_ANALYSIS_EXECUTOR_H_

#include <cstddef>
#include <string>
#include <vector>

#include "tolmek/analysis/data_set.h"
#include "tolmek/analysis/plan.h"
#include "tolmek/analysis/run_task.h"

// Told of every finished task, one call at a time, and asked whether to go
// on.
class RunObserver {
 public:
  virtual ~RunObserver() = default;
  // `result` has just finished; `done` of `total` tasks are finished.
  virtual void finished(const TaskResult& result, std::size_t done,
                        std::size_t total) {
    (void)result;
    (void)done;
    (void)total;
  }
  // True when no further task should start (a stop was asked for). Tasks
  // already running finish; the others are left out of the results.
  virtual bool stop_requested() const { return false; }
};

class Executor {
 public:
  virtual ~Executor() = default;
  // Runs every task of `tasks` on `data` and returns their results, in the
  // order they finished (left out: tasks not started after a stop). Calls
  // `observer` for each, never two calls at once.
  virtual std::vector<TaskResult> run(const std::vector<Task>& tasks,
                                      const DataSet& data,
                                      const AnalysisSettings& settings,
                                      RunObserver& observer) = 0;
  // A short description for the sweep line ("2 threads").
  virtual std::string describe() const = 0;
};

// Runs tasks on the threads of this process: one task per unit of work,
// handed out as threads become free, and each inference's candidates scored
// as tasks of the same team, so idle threads help the last runs.
class OpenMPExecutor : public Executor {
 public:
  // `threads` threads; 0: as many as OpenMP would use.
  explicit OpenMPExecutor(int threads = 0);
  std::vector<TaskResult> run(const std::vector<Task>& tasks,
                              const DataSet& data,
                              const AnalysisSettings& settings,
                              RunObserver& observer) override;
  std::string describe() const override;
  int threads() const { return threads_; }

 private:
  int threads_;
};

#endif  // TOLMEK_ANALYSIS_EXECUTOR_H_
