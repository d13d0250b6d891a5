// Runs under mpirun with several ranks (see cluster_test_main.cpp): rank 0
// runs these tests, the other ranks serve.

#include "tolmek/cluster/cluster.h"

#include <atomic>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tolmek/analysis/executor.h"
#include "tolmek/analysis/plan.h"
#include "tolmek/analysis/surrogates.h"
#include "tolmek/analysis/wire.h"

// Set by the test main on rank 0 before any test runs; only rank 0 runs these tests.
extern const Cluster* g_cluster;

namespace {

// Each of `variables` sequences gets `length` symbols, each 0 or 1, drawn from a Mersenne Twister
// seeded with `seed`. The same arguments therefore always give the same data set.
DataSet random_variables(int variables, int length, unsigned seed) {
  std::mt19937 gen(seed);
  std::vector<std::vector<symbol>> sequences(variables);
  for (auto& s : sequences) {
    for (int t = 0; t < length; ++t) s.push_back(symbol(gen() % 2));
  }
  return make_data_set(std::move(sequences));
}

// Every ordered pair of distinct variables: for n = 3, target 0 gets sources 1 and 2, target 1
// gets 0 and 2, and target 2 gets 0 and 1. That makes n·(n−1) pairs with no variable as its own
// source.
Selection all_pairs(unsigned n) {
  Selection s;
  for (unsigned t = 0; t < n; ++t) {
    for (unsigned src = 0; src < n; ++src) {
      if (src != t) s[t].insert(src);
    }
  }
  return s;
}

// A fixed seed makes repeated runs reproducible, which lets a local run serve as the reference for
// an MPI run.
AnalysisSettings seeded(std::uint32_t seed) {
  AnalysisSettings s;
  s.params.EPS_MIN_ = 0.01;
  s.params.EPS_MAX_ = 0.03;
  s.params.NUM_EACH = 2;
  s.has_seed = true;
  s.seed = seed;
  return s;
}

// Counts calls; fails the test when two overlap; stops after `stop_after`
// (0: never).
class CheckingObserver : public RunObserver {
 public:
  explicit CheckingObserver(std::size_t stop_after = 0)
      : stop_after_(stop_after) {}
  void finished(const TaskResult&, std::size_t done,
                std::size_t total) override {
    // exchange returns the old value, so true means another call has not yet left.
    EXPECT_FALSE(inside_.exchange(true)) << "two calls at once";
    dones.push_back(done);
    totals.push_back(total);
    inside_ = false;
  }
  bool stop_requested() const override {
    // With stop_after 3, this turns true once the third result has been reported; with 0 it never
    // does.
    return stop_after_ != 0 && dones.size() >= stop_after_;
  }
  std::vector<std::size_t> dones;
  std::vector<std::size_t> totals;

 private:
  std::size_t stop_after_;
  std::atomic<bool> inside_{false};
};

// Every result as bytes, by task: equal strings mean equal members, bit for
// bit.
std::map<std::string, std::string> by_task(
    const std::vector<TaskResult>& results) {
  std::map<std::string, std::string> out;
  for (const TaskResult& r : results) {
    // The task's encoding is the key, so two results for one task collide and fail the check. The
    // map also orders results by key, which makes comparisons ignore arrival order.
    const std::string key = wire_encode(r.task);
    EXPECT_EQ(out.count(key), 0u) << "a task came back twice";
    out[key] = wire_encode(r);
  }
  return out;
}

// Plans with and without surrogate tests: the shifts of a surrogate derive
// from settings other ranks must receive (the seed, the plan's last delay:
// on 30 symbols the shifts start past it), and the mode and the choice among
// the candidates change what a run does.
struct PlanCase {
  const char* name;
  int length;
  unsigned int surrogates;
  const char* mode;
  const char* select;
};

TEST(MpiExecutorTest, ResultsMatchOneProcessBitForBit) {
  ASSERT_GE(g_cluster->size(), 2) << "run under mpirun -n 2 or more";
  const PlanCase cases[] = {{"observed runs", 80, 0, "full", "annihilation"},
                            {"surrogates, full", 30, 3, "full", "annihilation"},
                            {"surrogates, bound, bic", 30, 4, "bound", "bic"}};
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.name);
    const DataSet data = random_variables(4, c.length, 7);
    Plan plan = plan_tasks(data, all_pairs(4), 1, 3);
    AnalysisSettings settings = seeded(42);
    settings.surrogates = c.surrogates;
    settings.surrogate_mode = c.mode;
    settings.params.SELECT_ = c.select;
    plan_surrogates(plan, data, settings);
    // 12 ordered pairs from all_pairs(4), times 3, times the observed run plus each surrogate. For
    // the second case that is 12·3·4 = 144 tasks.
    ASSERT_EQ(plan.tasks.size(), 4u * 3u * 3u * (c.surrogates + 1));
    // A one-thread local run gives the reference bytes for each task.
    OpenMPExecutor local(1);
    CheckingObserver local_observer;
    const auto want =
        by_task(local.run(plan.tasks, data, settings, local_observer));
    ASSERT_EQ(want.size(), plan.tasks.size());

    // Both thread counts must reproduce the reference bytes exactly.
    for (int threads : {1, 2}) {
      MpiExecutor executor(*g_cluster, threads);
      CheckingObserver observer;
      const auto got =
          by_task(executor.run(plan.tasks, data, settings, observer));
      EXPECT_TRUE(got == want) << threads << " threads per rank";
      // Across all ranks, done must still rise by one per call, 1 to N, while total stays N.
      std::vector<std::size_t> counting(plan.tasks.size());
      for (std::size_t i = 0; i < counting.size(); ++i) counting[i] = i + 1;
      EXPECT_EQ(observer.dones, counting);
      EXPECT_EQ(observer.totals,
                std::vector<std::size_t>(plan.tasks.size(), plan.tasks.size()));
    }
  }
}

TEST(MpiExecutorTest, EveryRankRunsTasks) {
  const DataSet data = random_variables(5, 120, 3);
  const Plan plan = plan_tasks(data, all_pairs(5), 1, 3);
  MpiExecutor executor(*g_cluster, 1);
  CheckingObserver observer;
  const auto results = executor.run(plan.tasks, data, seeded(1), observer);
  ASSERT_EQ(results.size(), plan.tasks.size());
  const std::vector<std::size_t> ran = executor.tasks_per_rank();
  ASSERT_EQ(ran.size(), static_cast<std::size_t>(g_cluster->size()));
  std::size_t sum = 0;
  for (std::size_t rank = 0; rank < ran.size(); ++rank) {
    // Rank 0 runs tasks on its own threads too, so every entry, rank 0's included, must be
    // positive.
    EXPECT_GT(ran[rank], 0u) << "rank " << rank << " ran nothing";
    sum += ran[rank];
  }
  // The counts add up to the task count, so no result is counted twice or lost.
  EXPECT_EQ(sum, plan.tasks.size());
}

TEST(MpiExecutorTest, StopRequestLeavesLaterTasksOutAndTheNextRunWorks) {
  const DataSet data = random_variables(5, 120, 9);
  const Plan plan = plan_tasks(data, all_pairs(5), 1, 4);
  MpiExecutor executor(*g_cluster, 1);
  CheckingObserver stopping(3);
  const auto stopped = executor.run(plan.tasks, data, seeded(2), stopping);
  // The stop is asked for after the third result, so at least three come back; results already
  // under way may add more.
  EXPECT_GE(stopped.size(), 3u);
  // At most what every rank had started or queued when the stop came.
  EXPECT_LT(stopped.size(), plan.tasks.size());

  // The same executor must run again in full after a stop, which shows no rank was left out of
  // step.
  CheckingObserver observer;
  EXPECT_EQ(executor.run(plan.tasks, data, seeded(2), observer).size(),
            plan.tasks.size());
}

TEST(MpiExecutorTest, NoTasksNoResults) {
  MpiExecutor executor(*g_cluster, 1);
  CheckingObserver observer;
  EXPECT_TRUE(executor.run({}, random_variables(2, 10, 1), seeded(1), observer)
                  .empty());
  EXPECT_TRUE(observer.dones.empty());
}

TEST(MpiExecutorTest, DescribesRanksAndThreads) {
  const std::string ranks = std::to_string(g_cluster->size()) + " ranks x ";
  EXPECT_EQ(MpiExecutor(*g_cluster, 1).describe(), ranks + "1 thread");
  EXPECT_EQ(MpiExecutor(*g_cluster, 3).describe(), ranks + "3 threads");
  // With 0 each rank uses its default, which may differ between ranks, so only the prefix is
  // checked. rfind at position 0 returns 0 only when the string starts with it.
  EXPECT_EQ(MpiExecutor(*g_cluster, 0).describe().rfind(ranks, 0), 0u);
}

}  // namespace
