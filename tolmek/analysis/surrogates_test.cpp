/*
 * Checks the surrogate test from its parts up to whole sweeps. The parts are the shift range, the
 * keyed offsets (bijective, keyed by seed and pair, evenly spread), the circular shift and the
 * shifted task source, planning and its refusals, the p-value and Benjamini-Hochberg arithmetic on
 * hand cases, and test_pairs on a hand-built sweep result. Real sweeps must then match a hand-run
 * inference, be identical across thread counts, leave the observed runs unchanged and find a
 * planted coupling. Data come from seeded sticky binary chains and fixed settings, so every
 * expected value repeats.
 */
#include "tolmek/analysis/surrogates.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "tolmek/analysis/analysis_error.h"
#include "tolmek/analysis/executor.h"
#include "tolmek/infer/selgrim.h"
#include "tolmek/stream/random_source.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Builds a symbol sequence from literal values for short hand-made variables.
std::vector<symbol> symbols(std::initializer_list<unsigned> values) {
  std::vector<symbol> out;
  for (unsigned v : values) out.push_back(symbol(v));
  return out;
}

// A binary chain that repeats its last symbol with probability `repeat`.
std::vector<symbol> sticky_chain(std::size_t length, double repeat,
                                 unsigned seed) {
  // The generator is seeded, so each (length, repeat, seed) always gives the same chain. The drawn
  // start may already flip at the first symbol. With repeat 0.9, runs average ten symbols.
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<symbol> s(length);
  std::uint32_t x = gen() & 1u;
  for (symbol& v : s) {
    if (u(gen) >= repeat) x ^= 1u;
    v = x;
  }
  return s;
}

// The source one step later: position t holds the source's symbol t - 1.
std::vector<symbol> one_step_later(const std::vector<symbol>& src) {
  // Position 0 has no earlier source symbol and holds 0; from position 1 on, the target is exactly
  // the source one step late.
  std::vector<symbol> tgt(src.size(), 0);
  for (std::size_t t = 1; t < src.size(); ++t) tgt[t] = src[t - 1];
  return tgt;
}

// Settings small enough for fast inference, seeded so every run and every surrogate shift repeats.
// Each test picks the number of surrogates, the mode and the seed.
AnalysisSettings quick_settings(unsigned surrogates, const char* mode = "full",
                                std::uint32_t seed = 3) {
  AnalysisSettings s;
  s.params.EPS_MIN_ = 0.01;
  s.params.EPS_MAX_ = 0.05;
  s.params.EPS_STEP_ = 0.02;
  s.params.NUM_EACH = 2;
  s.params.EVALUATION_DEPTH = 3;
  s.has_seed = true;
  s.seed = seed;
  s.surrogates = surrogates;
  s.surrogate_mode = mode;
  return s;
}

// One shift_range case: the inputs, then the expected first offset and count.
struct RangeCase {
  std::uint64_t length, last_delay, first, count;
};
// Traces: {54, 5} gives first = max(6, 5) = 6 and count = 54 - 12 + 1 = 43. {0, 0} gives first =
// max(1, 0) = 1, and 2 > 0, so count is 0. {4, 1} gives first 2 and count 4 - 4 + 1 = 1. {1000000,
// 200000} gives count 1000000 - 400002 + 1 = 599999.
const RangeCase kRanges[] = {{2000, 3, 200, 1601},     // a tenth of the length
                             {20000, 5, 2000, 16001},  // likewise
                             {54, 5, 6, 43},           // past the last delay
                             {10, 1, 2, 7},            // both bounds small
                             {4, 1, 2, 1},             // the middle alone
                             {3, 1, 2, 0},             // no shift left
                             {0, 0, 1, 0},             // empty source
                             {100, 60, 61, 0},  // delays beyond half the length
                             {1000000, 200000, 200001, 599999}};

TEST(ShiftRangeTest, StartsPastTheLastDelayAndAtATenth) {
  for (const RangeCase& c : kRanges) {
    const ShiftRange r = shift_range(c.length, c.last_delay);
    EXPECT_EQ(r.first, c.first) << c.length << " " << c.last_delay;
    EXPECT_EQ(r.count, c.count) << c.length << " " << c.last_delay;
  }
}

TEST(SurrogateOffsetTest, OffsetsOfAllSurrogatesAreTheWholeRangeOnce) {
  for (const RangeCase& c : kRanges) {
    const ShiftRange r = shift_range(c.length, c.last_delay);
    // Ranges with no shift have no surrogates to number, and the range of 599999 shifts is left
    // out to keep the exhaustive check short. Keys 0, 1 and 77 show the bijection for more than
    // one key.
    if (r.count == 0 || r.count > 20000) continue;
    for (const std::uint32_t key : {0u, 1u, 77u}) {
      std::vector<std::uint64_t> offsets;
      for (unsigned i = 1; i <= r.count; ++i) {
        offsets.push_back(surrogate_offset(key, 2, 5, i, r));
      }
      // The sorted offsets equal first, first + 1, and so on exactly when surrogates 1 to count
      // cover the range once each.
      std::sort(offsets.begin(), offsets.end());
      for (std::uint64_t k = 0; k < r.count; ++k) {
        ASSERT_EQ(offsets[k], r.first + k)
            << "length " << c.length << " key " << key;
      }
    }
  }
  // A very long source: the first surrogates stay in range and distinct.
  const ShiftRange huge = shift_range(4000000000u, 10);
  std::set<std::uint64_t> seen;
  for (unsigned i = 1; i <= 1000; ++i) {
    const std::uint64_t o = surrogate_offset(9, 0, 1, i, huge);
    EXPECT_GE(o, huge.first);
    EXPECT_LT(o, huge.first + huge.count);
    seen.insert(o);
  }
  // 1000 distinct offsets means no two of the first thousand surrogates share a shift.
  EXPECT_EQ(seen.size(), 1000u);
}

TEST(SurrogateOffsetTest, KeyedByKeyAndPairNotByTheNumberOfSurrogates) {
  const ShiftRange r = shift_range(2000, 3);
  auto first_ten = [&r](std::uint32_t key, unsigned s, unsigned t) {
    std::vector<std::uint64_t> out;
    for (unsigned i = 1; i <= 10; ++i)
      out.push_back(surrogate_offset(key, s, t, i, r));
    return out;
  };
  // The same inputs repeat exactly. Changing the key, swapping source and target, or changing the
  // target each change the first ten offsets. The number of surrogates is not an input, so offset
  // i is the same however many are run.
  EXPECT_EQ(first_ten(4, 0, 1), first_ten(4, 0, 1));
  EXPECT_NE(first_ten(4, 0, 1), first_ten(5, 0, 1));
  EXPECT_NE(first_ten(4, 0, 1), first_ten(4, 1, 0));
  EXPECT_NE(first_ten(4, 0, 1), first_ten(4, 0, 2));
}

TEST(SurrogateOffsetTest, OffsetsAreSpreadEvenlyOverTheRange) {
  // The first and the second offset of 5,000 pairs over the 21 offsets 4
  // to 24. The keys are fixed, so this never flakes.
  const ShiftRange r = shift_range(28, 3);
  ASSERT_EQ(r.count, 21u);
  for (const unsigned i : {1u, 2u}) {
    std::vector<double> counts(r.count, 0.0);
    const unsigned pairs = 5000;
    for (unsigned p = 0; p < pairs; ++p) {
      ++counts[surrogate_offset(1, p, p + 1, i, r) - r.first];
    }
    // Each offset expects 5000 / 21 ≈ 238 hits. chi2 sums the squared deviations, each scaled by
    // that expectation.
    const double expected = static_cast<double>(pairs) / r.count;
    double chi2 = 0.0;
    for (double c : counts) chi2 += (c - expected) * (c - expected) / expected;
    // 20 degrees of freedom: above 60 has probability below 1e-5 for
    // uniform draws.
    EXPECT_LT(chi2, 60.0) << "surrogate " << i;
  }
}

TEST(CircularShiftTest, MovesEveryValueForwardAndAround) {
  const std::vector<int> v = {1, 2, 3, 4, 5};
  // Offset 2 moves the value at t to (t + 2) mod 5: 1 lands at 2 and 4 wraps to 0. Offset 4 is a
  // shift back by one.
  EXPECT_EQ(circular_shift(v, 2), (std::vector<int>{4, 5, 1, 2, 3}));
  EXPECT_EQ(circular_shift(v, 0), v);
  EXPECT_EQ(circular_shift(v, 4), (std::vector<int>{2, 3, 4, 5, 1}));
  EXPECT_TRUE(circular_shift(std::vector<int>(), 0).empty());
}

TEST(TaskSourceTest, SurrogateShiftsSymbolsAndValidityTogether) {
  DataSet data =
      make_data_set({sticky_chain(60, 0.5, 1), sticky_chain(60, 0.5, 2)});
  // Only source 0 has flags. Four positions are invalid, including both ends, so the wrap is
  // checked too.
  data.valid[0].assign(60, 1);
  for (std::size_t k : {0u, 7u, 33u, 59u}) data.valid[0][k] = 0;
  AnalysisSettings settings = quick_settings(5);
  settings.delay_end = 3;
  // shift_range(60, 3) gives first = max(4, 6) = 6 and count = 60 - 12 + 1 = 49.
  const ShiftRange range = shift_range(60, 3);
  ASSERT_EQ(range.first, 6u);

  // Task fields are source, target, delay and surrogate here; surrogate 0 is the observed task.
  const TaskSource observed = task_source(Task{0, 1, 2, 0}, data, settings);
  EXPECT_EQ(observed.sequence, data.sequences[0]);
  EXPECT_EQ(observed.valid, data.valid[0]);
  EXPECT_EQ(observed.offset, 0u);

  for (unsigned i = 1; i <= 5; ++i) {
    // Every delay of the pair sees the same shift.
    const TaskSource a = task_source(Task{0, 1, 1, i}, data, settings);
    const TaskSource b = task_source(Task{0, 1, 3, i}, data, settings);
    EXPECT_EQ(a.offset, surrogate_offset(settings.seed, 0, 1, i, range));
    EXPECT_EQ(a.offset, b.offset);
    EXPECT_EQ(a.sequence, b.sequence);
    // Position (k + offset) mod 60 must hold symbol and flag k, the rule circular_shift follows.
    for (std::size_t k = 0; k < 60; ++k) {
      const std::size_t to = (k + a.offset) % 60;
      EXPECT_EQ(a.sequence[to], data.sequences[0][k]) << i << " " << k;
      EXPECT_EQ(a.valid[to], data.valid[0][k]) << i << " " << k;
    }
  }
  // Without flags there are none after the shift either.
  EXPECT_TRUE(task_source(Task{1, 0, 1, 1}, data, settings).valid.empty());
  // Beyond the range: refused.
  ASSERT_EQ(range.count, 49u);
  // Surrogate 50 exceeds the 49 shifts and throws; 49, the last one, does not.
  EXPECT_THROW(task_source(Task{0, 1, 1, 50}, data, settings), AnalysisError);
  EXPECT_NO_THROW(task_source(Task{0, 1, 1, 49}, data, settings));
}

TEST(TaskSourceTest, ShortTargetEndsThePairsDelaysEarlier) {
  // A 3-symbol target runs delays up to 4 only: the shifts start at 5, not
  // past the range's last delay 30.
  const DataSet data =
      make_data_set({sticky_chain(100, 0.5, 1), symbols({0, 1, 0})});
  // Target 1 has 3 symbols, so its last delay is 3 + 1 = 4 whatever delay_end is. Target 0 has 100
  // symbols, so delay_end 30 is the smaller.
  EXPECT_EQ(pair_last_delay(data, 1, 30), 4u);
  EXPECT_EQ(pair_last_delay(data, 0, 30), 30u);
}

TEST(PlanSurrogatesTest, AddsEverySurrogateOfEveryObservedTaskInTaskOrder) {
  const DataSet data =
      make_data_set({sticky_chain(40, 0.5, 1), sticky_chain(40, 0.5, 2),
                     sticky_chain(40, 0.5, 3)});
  // Selection maps target to sources: pairs (1, 0), (2, 0) and (0, 1), each over delays 1 and 2,
  // give 6 observed tasks. 3 surrogates add 18, for 24 in all.
  const Selection selection = {{0, {1, 2}}, {1, {0}}};
  Plan plan = plan_tasks(data, selection, 1, 2);
  const std::vector<Task> observed = plan.tasks;
  AnalysisSettings settings = quick_settings(3);
  plan_surrogates(plan, data, settings);
  ASSERT_EQ(plan.tasks.size(), observed.size() * 4);
  EXPECT_TRUE(std::is_sorted(plan.tasks.begin(), plan.tasks.end(), task_order));
  // Task k is observed task k mod 6 with surrogate k / 6; for example, task 13 is observed task 1
  // with surrogate 2.
  for (std::size_t k = 0; k < plan.tasks.size(); ++k) {
    Task want = observed[k % observed.size()];
    want.surrogate = static_cast<unsigned>(k / observed.size());
    EXPECT_EQ(plan.tasks[k], want) << k;
  }
  const RunCount count = count_runs(plan);
  EXPECT_EQ(count.observed, 6u);
  EXPECT_EQ(count.surrogate, 18u);
  EXPECT_EQ(settings.delay_end, 2u);
  EXPECT_EQ(settings.seed, 3u);  // seeded: kept
  // Planning again replaces the surrogates.
  settings.surrogates = 1;
  plan_surrogates(plan, data, settings);
  EXPECT_EQ(count_runs(plan).surrogate, 6u);
  settings.surrogates = 0;
  plan_surrogates(plan, data, settings);
  EXPECT_EQ(plan.tasks, observed);
}

TEST(PlanSurrogatesTest, UnseededDrawsAKeyForTheShifts) {
  const DataSet data =
      make_data_set({sticky_chain(40, 0.5, 1), sticky_chain(40, 0.5, 2)});
  Plan plan = plan_tasks(data, {{0, {1}}}, 1, 1);
  AnalysisSettings a = quick_settings(2);
  a.has_seed = false;
  AnalysisSettings b = a;
  // Each call draws its own seed into settings.seed and leaves has_seed false, so a later plan
  // draws again.
  plan_surrogates(plan, data, a);
  plan_surrogates(plan, data, b);
  EXPECT_NE(a.seed, b.seed);
  EXPECT_FALSE(a.has_seed);
}

TEST(PlanSurrogatesTest, RefusesMoreSurrogatesThanShiftsNamingTheLargest) {
  // Source 1 has 30 symbols: with delays up to 4, shifts 5 to 25 (21).
  const DataSet data = make_data_set(
      {sticky_chain(200, 0.5, 1), sticky_chain(30, 0.5, 2)}, {"long", "short"});
  // Pairs (1, 0) and (0, 1) over delays 2 to 4 give 6 observed tasks. Source 0 (200 symbols) has
  // first = max(5, 20) = 20 and 161 shifts. Source 1 has first = max(5, 3) = 5 and 21 shifts, so
  // it bounds the surrogates.
  const Selection selection = {{0, {1}}, {1, {0}}};
  Plan plan = plan_tasks(data, selection, 2, 4);
  AnalysisSettings settings = quick_settings(22);
  try {
    plan_surrogates(plan, data, settings);
    FAIL() << "not refused";
  } catch (const AnalysisError& e) {
    EXPECT_EQ(std::string(e.what()),
              "22 surrogates need as many distinct shifts of each source, "
              "but source 'short' (1) (30 symbols, delays up to 4 with target "
              "'long' (0)) has 21 (shifts 5 to 25); at most 21 surrogates can "
              "be run");
  }
  settings.surrogates = 21;
  EXPECT_NO_THROW(plan_surrogates(plan, data, settings));
  // 21 surrogates of 6 observed tasks make 126 surrogate tasks.
  EXPECT_EQ(count_runs(plan).surrogate, 21u * 6u);

  // A pair that never runs does not count; a source with no shift at all
  // allows none.
  const DataSet tiny =
      make_data_set({sticky_chain(200, 0.5, 1), symbols({0, 1, 1})});
  // Only source 1 with target 0 is selected. Source 1's 3 symbols give first = max(2, 0) = 2, and
  // 2 * 2 > 3, so there is no shift and the message leaves out the span.
  Plan tiny_plan = plan_tasks(tiny, {{0, {1}}}, 1, 1);
  settings.surrogates = 1;
  try {
    plan_surrogates(tiny_plan, tiny, settings);
    FAIL() << "not refused";
  } catch (const AnalysisError& e) {
    EXPECT_NE(std::string(e.what()).find("has 0; at most 0 surrogates"),
              std::string::npos)
        << e.what();
  }
}

TEST(PlanSurrogatesTest, RefusesUnknownModeAndLevelsOutsideTheUnitInterval) {
  const DataSet data =
      make_data_set({sticky_chain(40, 0.5, 1), sticky_chain(40, 0.5, 2)});
  Plan plan = plan_tasks(data, {{0, {1}}}, 1, 1);
  AnalysisSettings settings = quick_settings(2, "fast");
  EXPECT_THROW(plan_surrogates(plan, data, settings), AnalysisError);
  // NaN fails the strict bounds just as 0 and 1 do.
  for (const double fdr : {0.0, 1.0, -0.1, 2.0, kNaN}) {
    settings = quick_settings(2);
    settings.fdr = fdr;
    EXPECT_THROW(plan_surrogates(plan, data, settings), AnalysisError) << fdr;
  }
  // Too many runs to hold: two runs of half the limit pass, one more not.
  Plan two = plan_tasks(data, {{0, {1}}}, 1, 2);
  // Two observed tasks allow at most 10000000 / 2 = 5000000 surrogates, so 5000001 is refused
  // before any shift is checked.
  settings = quick_settings(static_cast<unsigned>(kMaxSurrogateRuns / 2 + 1));
  EXPECT_THROW(plan_surrogates(two, data, settings), AnalysisError);
}

struct PValueCase {
  double observed;
  std::vector<double> surrogates;
  double want;
};

TEST(SurrogatePValueTest, CountsSurrogatesReachingTheObservedGamma) {
  // {0.0, {NaN, 0.0}}: only the 0.0 reaches, giving (1 + 1) / (2 + 1) = 2/3. With no surrogates
  // the formula gives 1 / 1.
  const PValueCase kCases[] = {
      {0.5, {0.1, 0.5, 0.7, 0.2}, 3.0 / 5},  // ties reach
      {0.5, {0.1, 0.2, 0.3}, 1.0 / 4},       // none reaches
      {0.5, {kNaN, kNaN, 0.6}, 2.0 / 4},     // NaN reaches nothing
      {0.0, {kNaN, 0.0}, 2.0 / 3},           // a zero reaches a zero
      {0.9, {kInf, 0.1}, 2.0 / 3},           // a failed run reaches
      {kNaN, {0.1, kNaN}, 1.0},              // an observed NaN: nothing
      {0.3, {}, 1.0}};
  for (const PValueCase& c : kCases) {
    EXPECT_DOUBLE_EQ(surrogate_p_value(c.observed, c.surrogates), c.want)
        << c.observed << " among " << c.surrogates.size();
  }
}

TEST(BhQValuesTest, AdjustsMonotonicallyCapsAtOneAndKeepsTies) {
  // First case, m = 4, sorted 0.01, 0.03, 0.04, 0.2: q is 0.2, then 0.04 * 4 / 3 = 0.16 / 3, then
  // min(0.03 * 2, 0.16 / 3), then 0.01 * 4 = 0.04. In {1.0, 1.0, 0.6}, 0.6 * 3 = 1.8 is capped at
  // 1.
  const std::pair<std::vector<double>, std::vector<double>> kCases[] = {
      {{0.01, 0.04, 0.03, 0.2}, {0.04, 0.16 / 3, 0.16 / 3, 0.2}},
      {{0.02, 0.02, 0.02}, {0.02, 0.02, 0.02}},
      {{0.9, 0.95}, {0.95, 0.95}},
      {{1.0, 1.0, 0.6}, {1.0, 1.0, 1.0}},
      {{0.6}, {0.6}},
      {{0.05, 0.5, 0.01, 0.05}, {0.2 / 3, 0.5, 0.04, 0.2 / 3}},
      {{}, {}}};
  for (const auto& [p, want] : kCases) {
    const std::vector<double> q = bh_q_values(p);
    ASSERT_EQ(q.size(), want.size());
    for (std::size_t k = 0; k < q.size(); ++k) {
      EXPECT_NEAR(q[k], want[k], 1e-15) << "case of " << p.size() << ", " << k;
    }
  }
}

// A result for task, with the given status and gamma, whose record repeats the task's source,
// target and delay.
TaskResult run(Task task, TaskStatus status, double gamma = 0.0) {
  TaskResult r;
  r.task = task;
  r.status = status;
  r.record.src = task.source;
  r.record.tgt = task.target;
  r.record.delay = task.delay;
  r.record.gamma = gamma;
  return r;
}

TEST(TestPairsTest, HandCaseOfRunsPairsAndLinks) {
  SweepResult result;
  // Selection maps target to sources, giving pairs (1, 0), (2, 0), (0, 1) and (0, 2). With 3
  // surrogates, every p-value is a multiple of 1/4.
  result.plan.selection = {{0, {1, 2}}, {1, {0}}, {2, {0}}};
  result.settings.surrogates = 3;
  result.settings.fdr = 0.75;
  const TaskStatus ok = TaskStatus::kOk;
  const TaskStatus skipped = TaskStatus::kSkipped;
  const TaskStatus failed = TaskStatus::kFailed;
  // (0, 1): observed 0.5 and 0.2.
  result.runs.push_back(run({0, 1, 1, 0}, ok, 0.5));
  result.runs.push_back(run({0, 1, 2, 0}, ok, 0.2));
  // Rows are delays 1 and 2; columns are surrogates 1 to 3.
  const double s01[2][3] = {{0.1, 0.6, kNaN}, {0.3, 0.1, 0.05}};
  // (1, 0): observed 0.9 at delay 1; delay 2 skipped, so its surrogates'
  // high gammas do not count.
  result.runs.push_back(run({1, 0, 1, 0}, ok, 0.9));
  result.runs.push_back(run({1, 0, 2, 0}, skipped));
  const double s10[2][3] = {{0.1, 0.2, 0.3}, {0.95, 0.95, 0.95}};
  // (2, 0): nothing ran.
  result.runs.push_back(run({2, 0, 1, 0}, skipped));
  result.runs.push_back(run({2, 0, 2, 0}, failed));
  // (0, 2): observed 0.4 at delay 1 only; surrogate 1 failed, 3 never ran.
  result.runs.push_back(run({0, 2, 1, 0}, ok, 0.4));
  result.runs.push_back(run({0, 2, 2, 0}, failed));
  for (unsigned d = 1; d <= 2; ++d) {
    for (unsigned i = 1; i <= 3; ++i) {
      result.surrogate_runs.push_back(run({0, 1, d, i}, ok, s01[d - 1][i - 1]));
      result.surrogate_runs.push_back(run({1, 0, d, i}, ok, s10[d - 1][i - 1]));
      result.surrogate_runs.push_back(run({2, 0, d, i}, ok, 1.0));
    }
  }
  result.surrogate_runs.push_back(run({0, 2, 1, 1}, failed));
  result.surrogate_runs.push_back(run({0, 2, 1, 2}, ok, 0.1));
  // This surrogate belongs to the failed observed run at delay 2, so test_pairs ignores it.
  result.surrogate_runs.push_back(run({0, 2, 2, 2}, ok, 0.9));
  test_pairs(result);

  // Per run: (1 + reaching) / 4.
  const double want_runs[] = {2.0 / 4, 2.0 / 4, 1.0 / 4, kNaN,
                              kNaN,    kNaN,    3.0 / 4, kNaN};
  for (std::size_t k = 0; k < result.runs.size(); ++k) {
    if (std::isnan(want_runs[k])) {
      EXPECT_TRUE(std::isnan(result.runs[k].p_value)) << k;
    } else {
      EXPECT_DOUBLE_EQ(result.runs[k].p_value, want_runs[k]) << k;
    }
  }
  // Per pair, by source then target. (0, 1): G = 0.5 against the
  // surrogates' maxima 0.3, 0.6, 0.05.
  ASSERT_EQ(result.pair_tests.size(), 4u);
  // (0, 2): maxima +infinity, 0.1 and +infinity, two reach, 3/4. (1, 0): delay 1 only, maxima 0.1,
  // 0.2 and 0.3, 1/4. (2, 0) has no finished run and is untested.
  const std::tuple<unsigned, unsigned, bool, double> want[] = {
      {0, 1, true, 2.0 / 4},
      {0, 2, true, 3.0 / 4},
      {1, 0, true, 1.0 / 4},
      {2, 0, false, kNaN}};
  for (std::size_t k = 0; k < 4; ++k) {
    const PairTest& t = result.pair_tests[k];
    const auto& [source, target, tested, p] = want[k];
    EXPECT_EQ(t.source, source) << k;
    EXPECT_EQ(t.target, target) << k;
    EXPECT_EQ(t.tested, tested) << k;
    if (tested) {
      EXPECT_DOUBLE_EQ(t.p_value, p) << k;
      // q: 0.25 * 3 / 1, 0.5 * 3 / 2 and 0.75 * 3 / 3 are all 0.75, on
      // the level: links (q <= Q).
      EXPECT_DOUBLE_EQ(t.q_value, 0.75) << k;
      EXPECT_TRUE(t.link) << k;
    } else {
      EXPECT_TRUE(std::isnan(t.p_value));
      EXPECT_TRUE(std::isnan(t.q_value));
      EXPECT_FALSE(t.link);
    }
  }
  // At 0.7, the common q of 0.75 no longer links any pair.
  result.settings.fdr = 0.7;
  test_pairs(result);
  for (const PairTest& t : result.pair_tests) EXPECT_FALSE(t.link);
  // Without surrogates: no test.
  result.settings.surrogates = 0;
  test_pairs(result);
  EXPECT_TRUE(result.pair_tests.empty());
}

// Records nothing: the sweep tests only need the results.
class QuietObserver : public RunObserver {};

TEST(SurrogateRunTest, RunsTheInferenceOnTheShiftedSource) {
  const std::vector<symbol> src = sticky_chain(600, 0.8, 11);
  // The source and its one-step copy as target. The plan tests source 0 against target 1 at delays
  // 1 and 2 with 4 surrogates.
  const DataSet data = make_data_set({src, one_step_later(src)});
  for (const char* mode : {"full", "bound"}) {
    AnalysisSettings settings = quick_settings(4, mode, 21);
    Plan plan = plan_tasks(data, {{1, {0}}}, 1, 2);
    plan_surrogates(plan, data, settings);
    // Delay 2, surrogate 3 of the pair.
    const Task task{0, 1, 2, 3};
    const TaskResult r = run_task(task, data, settings);
    ASSERT_EQ(r.status, TaskStatus::kOk) << r.error;
    EXPECT_TRUE(r.record.pfsa.aut.empty()) << mode;  // no model kept

    // The same inference by hand.
    const std::uint64_t offset = surrogate_offset(
        21, 0, 1, 3, shift_range(600, pair_last_delay(data, 1, 2)));
    // pair_last_delay(data, 1, 2) is min(2, 601) = 2, so shift_range(600, 2) gives first = max(3,
    // 60) = 60 and 481 shifts.
    std::vector<symbol> shifted = circular_shift(src, offset);
    std::vector<symbol> target = shift_target(data.sequences[1], 2);
    // Installs, for the scope of the hand-run inference, a seed source built from the seed and the
    // task's four fields.
    HashSeedSource seeds(21, 0, 1, 2, 3);
    ScopedSeedSource scope(&seeds);
    if (std::string(mode) == "full") {
      selgrim_x x(Symbolic_string_(shifted), Symbolic_string_(target),
                  settings.params);
      EXPECT_EQ(r.record.gamma, x.gamma);
      EXPECT_EQ(r.record.annerr, x.annerr);
    } else {
      selgrim_x x(Symbolic_string_(shifted), Symbolic_string_(target),
                  settings.params, selgrim_x::Stage::kPit);
      EXPECT_EQ(r.record.gamma, x.max_candidate_gamma(2));
    }
  }
}

TEST(SurrogateRunTest, SeededTestIsIdenticalWithOneAndTwoThreads) {
  const DataSet data =
      make_data_set({sticky_chain(400, 0.9, 1), sticky_chain(400, 0.9, 2),
                     sticky_chain(400, 0.9, 3)});
  // All six ordered pairs over delays 1 and 2 give 12 observed runs; 5 surrogates each give 60
  // surrogate runs.
  const Selection all = {{0, {1, 2}}, {1, {0, 2}}, {2, {0, 1}}};
  for (const char* mode : {"full", "bound"}) {
    AnalysisSettings settings = quick_settings(5, mode, 8);
    Plan plan = plan_tasks(data, all, 1, 2);
    plan_surrogates(plan, data, settings);
    auto run_with = [&](int threads) {
      OpenMPExecutor executor(threads);
      QuietObserver observer;
      return run_sweep(plan, data, settings, executor, observer);
    };
    const SweepResult one = run_with(1);
    const SweepResult two = run_with(2);
    ASSERT_EQ(one.surrogate_runs.size(), 60u);
    ASSERT_EQ(two.surrogate_runs.size(), 60u);
    for (std::size_t k = 0; k < 60; ++k) {
      EXPECT_EQ(one.surrogate_runs[k].task, two.surrogate_runs[k].task);
      EXPECT_EQ(one.surrogate_runs[k].record.gamma,
                two.surrogate_runs[k].record.gamma)
          << mode << " " << k;
    }
    ASSERT_EQ(one.runs.size(), 12u);
    for (std::size_t k = 0; k < 12; ++k) {
      EXPECT_EQ(one.runs[k].p_value, two.runs[k].p_value) << mode << " " << k;
      // With 5 surrogates, the smallest p-value is (1 + 0) / (5 + 1) = 1/6.
      EXPECT_GE(one.runs[k].p_value, 1.0 / 6) << mode << " " << k;
      EXPECT_LE(one.runs[k].p_value, 1.0) << mode << " " << k;
    }
    ASSERT_EQ(one.pair_tests.size(), 6u);
    for (std::size_t k = 0; k < 6; ++k) {
      EXPECT_EQ(one.pair_tests[k].p_value, two.pair_tests[k].p_value);
      EXPECT_EQ(one.pair_tests[k].q_value, two.pair_tests[k].q_value);
      EXPECT_EQ(one.pair_tests[k].link, two.pair_tests[k].link);
      EXPECT_TRUE(one.pair_tests[k].tested);
    }

    // The observed runs are those of the same sweep without surrogates.
    AnalysisSettings plain = settings;
    // The sweep without surrogates must reproduce the observed gammas, errors and models exactly,
    // so adding surrogate runs does not change the observed ones.
    plain.surrogates = 0;
    OpenMPExecutor executor(2);
    QuietObserver observer;
    const SweepResult alone =
        run_sweep(plan_tasks(data, all, 1, 2), data, plain, executor, observer);
    ASSERT_EQ(alone.runs.size(), 12u);
    for (std::size_t k = 0; k < 12; ++k) {
      EXPECT_EQ(alone.runs[k].record.gamma, one.runs[k].record.gamma);
      EXPECT_EQ(alone.runs[k].record.annerr, one.runs[k].record.annerr);
      EXPECT_EQ(alone.runs[k].record.pfsa.aut, one.runs[k].record.pfsa.aut);
    }
    EXPECT_TRUE(alone.pair_tests.empty());
  }
}

TEST(SurrogateRunTest, CoupledPairGetsTheSmallestPValueInBothModes) {
  // The target copies the source one step later: no shift of the source
  // explains it nearly as well.
  const std::vector<symbol> src = sticky_chain(2000, 0.9, 31);
  const DataSet data = make_data_set({src, one_step_later(src)});
  for (const char* mode : {"full", "bound"}) {
    AnalysisSettings settings = quick_settings(9, mode, 4);
    settings.fdr = 0.1;  // the smallest p-value of 9 surrogates
    Plan plan = plan_tasks(data, {{1, {0}}}, 1, 2);
    plan_surrogates(plan, data, settings);
    OpenMPExecutor executor(2);
    QuietObserver observer;
    const SweepResult result =
        run_sweep(plan, data, settings, executor, observer);
    ASSERT_EQ(result.pair_tests.size(), 1u);
    // 9 surrogates give a smallest p-value of 1 / 10 = 0.1. With one tested pair, q equals p, so
    // the pair links at the level 0.1.
    EXPECT_DOUBLE_EQ(result.pair_tests[0].p_value, 0.1) << mode;
    EXPECT_DOUBLE_EQ(result.runs[0].p_value, 0.1) << mode;  // delay 1
    EXPECT_TRUE(result.pair_tests[0].link) << mode;
  }
}

}  // namespace
