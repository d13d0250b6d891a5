/*
 * Tests run_sweep with a real OpenMP executor on a small three-variable data set, and with a
 * canned executor that returns fixed results in a scrambled order. The OpenMP cases check the
 * observer's counting, the equality of seeded output across thread counts, the effect of the
 * surrogate index on seeded draws, and stop requests. The canned case checks how results are split
 * into observed and surrogate runs, sorted and filtered.
 */
#include "tolmek/analysis/sweep.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tolmek/analysis/executor.h"

namespace {

std::vector<symbol> symbols(std::initializer_list<unsigned> values) {
  std::vector<symbol> out;
  for (unsigned v : values) out.push_back(symbol(v));
  return out;
}

// Each of the three variables is paired with both others, giving six ordered pairs. With the plan
// on the next line this makes the six tasks the first test expects.
const Selection kAllPairs = {{0, {1, 2}}, {1, {0, 2}}, {2, {0, 1}}};

DataSet three_variables() {
  return make_data_set({symbols({0, 1, 0, 1, 1, 0, 1, 0}),
                        symbols({1, 1, 0, 0, 1, 0, 0, 1}),
                        symbols({0, 0, 1, 1, 0, 1, 1, 0})});
}

AnalysisSettings quick_settings(bool seeded, std::uint32_t seed = 3) {
  AnalysisSettings s;
  // Sets the eps minimum and maximum to the same value and NUM_EACH to 1. Every test builds on
  // these settings.
  s.params.EPS_MIN_ = s.params.EPS_MAX_ = 0.01;
  s.params.NUM_EACH = 1;
  s.has_seed = seeded;
  s.seed = seed;
  return s;
}

// Counts the calls and the `done` values, and stops after `stop_after`.
class CountingObserver : public RunObserver {
 public:
  explicit CountingObserver(std::size_t stop_after = 0)
      : stop_after_(stop_after) {}
  void finished(const TaskResult&, std::size_t done,
                std::size_t total) override {
    dones.push_back(done);
    totals.push_back(total);
  }
  // A stop_after of 0 never asks to stop. Otherwise a stop is asked for once that many tasks have
  // reported finishing.
  bool stop_requested() const override {
    return stop_after_ != 0 && dones.size() >= stop_after_;
  }
  std::vector<std::size_t> dones;
  std::vector<std::size_t> totals;

 private:
  std::size_t stop_after_;
};

// Writes one line per finished observed record, so comparing two logs compares the records and
// their order together.
std::string log_of(const SweepResult& result) {
  std::ostringstream log;
  for (RECORD__ r : result.records()) log << r << "\n";
  return log.str();
}

TEST(RunSweepTest, ObserverSeesEveryTaskOnceInCountingOrder) {
  const DataSet data = three_variables();
  const Plan plan = plan_tasks(data, kAllPairs, 1, 1);
  // Two threads run the tasks, yet `done` must still count 1 to 6 in call order, each total being
  // 6.
  OpenMPExecutor executor(2);
  CountingObserver observer;
  const SweepResult result =
      run_sweep(plan, data, quick_settings(true), executor, observer);
  ASSERT_EQ(result.runs.size(), 6u);
  EXPECT_EQ(observer.dones, (std::vector<std::size_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(observer.totals, std::vector<std::size_t>(6, 6));
  EXPECT_TRUE(result.failures().empty());
  EXPECT_FALSE(result.stopped);
  // Seeded: ordered by delay, target and source, each task once.
  for (std::size_t i = 0; i < result.runs.size(); ++i) {
    // Seeded runs match plan.tasks index by index, so this expects plan_tasks to list its tasks in
    // the same (delay, target, source) order.
    EXPECT_EQ(result.runs[i].task, plan.tasks[i]);
    EXPECT_EQ(result.runs[i].status, TaskStatus::kOk);
    EXPECT_EQ(result.runs[i].record.src, plan.tasks[i].source);
    EXPECT_EQ(result.runs[i].record.tgt, plan.tasks[i].target);
    EXPECT_EQ(result.runs[i].record.delay, plan.tasks[i].delay);
    EXPECT_EQ(result.runs[i].length, 8u);
  }
}

TEST(RunSweepTest, SeededResultsAreIdenticalWithOneAndTwoThreads) {
  const DataSet data = three_variables();
  const Plan plan = plan_tasks(data, kAllPairs, 1, 2);
  AnalysisSettings settings = quick_settings(true, 11);
  settings.params.NUM_EACH = 2;
  auto run_with = [&](int threads) {
    OpenMPExecutor executor(threads);
    CountingObserver observer;
    return log_of(run_sweep(plan, data, settings, executor, observer));
  };
  const std::string one = run_with(1);
  // Twelve finished records give twelve newlines. The runs with one thread, two threads and one
  // thread again must produce the same log, so the seeded draws cannot depend on the number of
  // threads.
  EXPECT_EQ(std::count(one.begin(), one.end(), '\n'), 12);
  EXPECT_EQ(one, run_with(2));
  EXPECT_EQ(one, run_with(1));
}

TEST(RunSweepTest, SurrogateIndexChangesTheSeededDraws) {
  // The same pair and delay as surrogate 1 draws from other seeds, so on a
  // pair whose scoring is random the annihilation errors differ.
  DataSet data = make_data_set(
      {symbols({0, 1, 1, 0, 1, 0, 0, 1, 1, 1, 0, 0, 1, 0, 1, 1, 0, 0, 0, 1}),
       symbols({1, 0, 1, 1, 0, 0, 1, 0, 1, 0, 0, 1, 1, 1, 0, 0, 1, 0, 1, 1})});
  AnalysisSettings settings = quick_settings(true, 5);
  // The fields are source, target, delay, surrogate, so the two tasks differ only in the surrogate
  // index.
  const Task observed{0, 1, 1, 0};
  const Task surrogate{0, 1, 1, 1};
  const TaskResult a = run_task(observed, data, settings);
  const TaskResult b = run_task(surrogate, data, settings);
  const TaskResult a_again = run_task(observed, data, settings);
  ASSERT_EQ(a.status, TaskStatus::kOk);
  ASSERT_EQ(b.status, TaskStatus::kOk);
  // Rerunning the same task with the same seed reproduces its annihilation error, so the
  // difference on the next line comes from the surrogate index alone.
  EXPECT_EQ(a.record.annerr, a_again.record.annerr);
  EXPECT_NE(a.record.annerr, b.record.annerr);
}

TEST(RunSweepTest, StopRequestLeavesLaterTasksOut) {
  const DataSet data = three_variables();
  const Plan plan = plan_tasks(data, kAllPairs, 1, 2);
  OpenMPExecutor executor(1);
  // With one thread and a stop asked for after three finished tasks, exactly three observed runs
  // come back.
  CountingObserver observer(3);
  const SweepResult result =
      run_sweep(plan, data, quick_settings(true), executor, observer);
  EXPECT_EQ(result.runs.size(), 3u);
  EXPECT_TRUE(result.stopped);
}

// Hands back canned results in a scrambled order, as a real executor may.
class CannedExecutor : public Executor {
 public:
  explicit CannedExecutor(std::vector<TaskResult> results)
      : results_(std::move(results)) {}
  // Ignores the tasks and the observer and returns the same results on every call, so one executor
  // can serve both the unseeded and the seeded sweep below.
  std::vector<TaskResult> run(const std::vector<Task>&, const DataSet&,
                              const AnalysisSettings&, RunObserver&) override {
    return results_;
  }
  std::string describe() const override { return "canned"; }

 private:
  std::vector<TaskResult> results_;
};

// The record mirrors the task's source, target and delay so that ordering checks can read either.
// Failed results carry the error "boom".
TaskResult canned(Task task, TaskStatus status, double gamma = 0.5) {
  TaskResult r;
  r.task = task;
  r.status = status;
  r.record.src = task.source;
  r.record.tgt = task.target;
  r.record.delay = task.delay;
  r.record.gamma = gamma;
  if (status == TaskStatus::kFailed) r.error = "boom";
  return r;
}

TEST(RunSweepTest, SplitsSurrogatesAndKeepsFailuresOutOfTheRecords) {
  const DataSet data = three_variables();
  Plan plan = plan_tasks(data, kAllPairs, 1, 1);
  // The observed tasks come back as 2→1 failed, 1→0 ok and 0→2 failed, with surrogates 2 and 1 of
  // pair 0→1 in between. Unseeded runs keep that order. Surrogates sort to 1 then 2. Only 1→0
  // gives a record, with gamma 0.7. Both failures have delay 1, and target 1 sorts before target
  // 2. Seeded runs sort by target: 1→0, then 2→1, then 0→2.
  CannedExecutor executor({canned({2, 1, 1, 0}, TaskStatus::kFailed),
                           canned({0, 1, 1, 2}, TaskStatus::kOk, 0.1),
                           canned({1, 0, 1, 0}, TaskStatus::kOk, 0.7),
                           canned({0, 1, 1, 1}, TaskStatus::kOk, 0.2),
                           canned({0, 2, 1, 0}, TaskStatus::kFailed)});
  CountingObserver observer;
  // The same observer is reused; this executor never calls it.
  const SweepResult unseeded =
      run_sweep(plan, data, quick_settings(false), executor, observer);
  // Unseeded: observed runs in the order they finished.
  ASSERT_EQ(unseeded.runs.size(), 3u);
  EXPECT_EQ(unseeded.runs[0].task, (Task{2, 1, 1, 0}));
  EXPECT_EQ(unseeded.runs[2].task, (Task{0, 2, 1, 0}));
  // Surrogates always in task order.
  ASSERT_EQ(unseeded.surrogate_runs.size(), 2u);
  EXPECT_EQ(unseeded.surrogate_runs[0].task.surrogate, 1u);
  EXPECT_EQ(unseeded.surrogate_runs[1].task.surrogate, 2u);
  // Only the finished observed run makes a record.
  const auto records = unseeded.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].gamma, 0.7);
  // Failures by delay, target, source.
  const auto failures = unseeded.failures();
  ASSERT_EQ(failures.size(), 2u);
  EXPECT_EQ(failures[0]->task, (Task{2, 1, 1, 0}));
  EXPECT_EQ(failures[1]->task, (Task{0, 2, 1, 0}));
  EXPECT_EQ(failures[0]->error, "boom");
  // Seeded: observed runs by delay, target, source too.
  const SweepResult seeded =
      run_sweep(plan, data, quick_settings(true), executor, observer);
  EXPECT_EQ(seeded.runs[0].task, (Task{1, 0, 1, 0}));
  EXPECT_EQ(seeded.runs[1].task, (Task{2, 1, 1, 0}));
  EXPECT_EQ(seeded.runs[2].task, (Task{0, 2, 1, 0}));
}

}  // namespace
