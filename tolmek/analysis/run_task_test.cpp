/*
 * Tests for valid_segments and run_task. The segment table checks how gaps in either stream,
 * validity flags, the common length and min_length cut a pair. The run_task tests build a lagged
 * pair, blank positions (by symbol only, or also by flag) and check gamma, length, skipping and
 * surrogate shifts. Some rebuild the expected inference by hand: they join the same segments,
 * install a HashSeedSource keyed like run_task's, run selgrim_x directly and require identical
 * results.
 */
#include "tolmek/analysis/run_task.h"

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tolmek/analysis/surrogates.h"
#include "tolmek/infer/selgrim.h"
#include "tolmek/stream/random_source.h"

namespace {

// Held as a plain uint32_t so it can sit in the initializer lists passed to symbols.
constexpr std::uint32_t kMissing = kMissingSymbol;

std::vector<symbol> symbols(std::initializer_list<std::uint32_t> values) {
  return std::vector<symbol>(values.begin(), values.end());
}

// x: fair coin flips; y(t) = x(t - 1) (y(0) = 0).
DataSet lagged(std::size_t length, std::uint32_t seed) {
  std::mt19937 gen(seed);
  std::vector<symbol> x(length), y(length, 0);
  // The low bit of each draw makes a fair 0/1 symbol; y then repeats x one step later, so source 0
  // fully determines target 1 at delay 1.
  for (symbol& s : x) s = static_cast<std::uint32_t>(gen() & 1u);
  for (std::size_t t = 1; t < length; ++t) y[t] = x[t - 1];
  return make_data_set({x, y}, {"x", "y"});
}

// Marks `positions` of variable `v` missing: the missing symbol, and a 0
// among its validity flags when `flags`.
void blank(DataSet& data, unsigned int v, const std::vector<std::size_t>& at,
           bool flags) {
  // Flags are created lazily, all 1, so only the blanked positions become invalid; with flags
  // false the symbol alone marks the gap, letting tests cover both ways of marking.
  if (flags && data.valid[v].empty())
    data.valid[v].assign(data.sequences[v].size(), 1);
  for (std::size_t t : at) {
    data.sequences[v][t] = kMissing;
    if (flags) data.valid[v][t] = 0;
  }
}

// A fixed seed with has_seed set makes every run reproducible and lets the by-hand checks key
// their seed source on the same seed 11; `repetitions` goes to NUM_EACH.
AnalysisSettings seeded(int repetitions = 2) {
  AnalysisSettings s;
  s.params.EPS_MIN_ = 0.005;
  s.params.EPS_MAX_ = 0.02;
  s.params.EPS_STEP_ = 0.005;
  s.params.NUM_EACH = repetitions;
  s.has_seed = true;
  s.seed = 11;
  return s;
}

// Pairs compare and print under gtest, so the expected segments can be written as brace lists.
std::vector<std::pair<std::size_t, std::size_t>> as_pairs(
    const std::vector<Segment>& segments) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  for (const Segment& s : segments) out.push_back({s.begin, s.end});
  return out;
}

}  // namespace

// Worked case "short segments dropped": the source gaps at 2 and 6 leave runs [0, 2), [3, 6) and
// [7, 11); with min_length 3 the first (length 2) is dropped. In "only the common length" the gap
// at 3 lies past the target's length 3, so nothing is cut.
TEST(ValidSegmentsTest, CutsAtEveryMissingValueOfEitherStream) {
  const std::vector<std::uint8_t> none;
  const struct {
    const char* name;
    std::vector<symbol> source;
    std::vector<std::uint8_t> source_valid;
    std::vector<symbol> target;
    std::size_t min_length;
    std::vector<std::pair<std::size_t, std::size_t>> want;
  } kCases[] = {
      {"no gap",
       symbols({0, 1, 0, 1}),
       none,
       symbols({1, 1, 0, 0}),
       1,
       {{0, 4}}},
      {"gaps in both",
       symbols({0, kMissing, 0, 1, 1, 0, 1}),
       none,
       symbols({1, 1, 0, 0, kMissing, 0, 1}),
       1,
       {{0, 1}, {2, 4}, {5, 7}}},
      {"a flag marks a gap",
       symbols({0, 1, 0, 1, 1}),
       {1, 1, 0, 1, 1},
       symbols({1, 1, 0, 0, 1}),
       1,
       {{0, 2}, {3, 5}}},
      {"gaps at both ends and in a row",
       symbols({kMissing, 1, 0, kMissing, kMissing, 1, kMissing}),
       none,
       symbols({0, 1, 0, 1, 1, 1, 1}),
       1,
       {{1, 3}, {5, 6}}},
      {"short segments dropped",
       symbols({0, 1, kMissing, 0, 1, 0, kMissing, 1, 1, 1, 0}),
       none,
       symbols({0, 1, 0, 0, 1, 0, 1, 1, 1, 1, 0}),
       3,
       {{3, 6}, {7, 11}}},
      {"only the common length",
       symbols({0, 1, 0, kMissing, 1}),
       none,
       symbols({1, 0, 1}),
       1,
       {{0, 3}}},
      {"nothing valid",
       symbols({kMissing, kMissing}),
       none,
       symbols({0, 1}),
       1,
       {}},
  };
  // The target flags are always empty here; every target gap comes from its symbols.
  for (const auto& c : kCases) {
    EXPECT_EQ(c.want, as_pairs(valid_segments(c.source, c.source_valid,
                                              c.target, none, c.min_length)))
        << c.name;
  }
}

// Source gaps are marked by symbol only and target gaps also by flag, so both markings must cut.
// Task{source, target, delay, 0} is an observed run; the surrogate test uses 1 in the last field.
TEST(RunTaskTest, ScatteredGapsKeepALaggedCopyAligned) {
  DataSet data = lagged(1500, 5);
  blank(data, 0, {40, 41, 300, 777, 1020}, false);
  blank(data, 1, {200, 640, 641, 1499}, true);
  const AnalysisSettings settings = seeded();
  const TaskResult forward = run_task(Task{0, 1, 1, 0}, data, settings);
  ASSERT_EQ(TaskStatus::kOk, forward.status) << forward.error;
  EXPECT_GT(forward.record.gamma, 0.9);
  // 1500 positions, 9 of them missing; no segment is short.
  EXPECT_EQ(1491u, forward.length);
  // Backwards, and one step too late, the source explains nothing.
  const TaskResult backward = run_task(Task{1, 0, 1, 0}, data, settings);
  ASSERT_EQ(TaskStatus::kOk, backward.status) << backward.error;
  EXPECT_LT(backward.record.gamma, 0.1);
  const TaskResult late = run_task(Task{0, 1, 2, 0}, data, settings);
  ASSERT_EQ(TaskStatus::kOk, late.status) << late.error;
  EXPECT_LT(late.record.gamma, 0.1);
}

// Delay 3 shifts the target by 2, so 120 positions leave 118 aligned ones. The source gaps 10, 16
// and 30 and the target positions 0 and 50 leave five runs; the run [11, 16) is shorter than 7 and
// is dropped.
TEST(RunTaskTest, GapsRunTheInferenceOnTheSegmentsJoined) {
  // Delay 3: target position t holds y(t + 2). Source gaps at 10 and 30,
  // target gaps at y(52) (position 50) and y(2) (position 0); a segment of
  // 5 < 7 positions (depth 5 + 2) from 11 to 16 is left out by a gap at 16.
  // Both ways of choosing a candidate.
  for (const char* select : {"annihilation", "bic"}) {
    SCOPED_TRACE(select);
    DataSet data = lagged(120, 9);
    blank(data, 0, {10, 16, 30}, false);
    blank(data, 1, {2, 52}, false);
    AnalysisSettings settings = seeded();
    settings.params.SELECT_ = select;
    const Task task{0, 1, 3, 0};
    const TaskResult r = run_task(task, data, settings);
    ASSERT_EQ(TaskStatus::kOk, r.status) << r.error;

    // By hand: the segments [1, 10), [17, 30), [31, 50), [51, 118).
    const std::vector<std::pair<std::size_t, std::size_t>> segments = {
        {1, 10}, {17, 30}, {31, 50}, {51, 118}};
    std::vector<symbol> src, tgt;
    std::vector<std::size_t> ends;
    for (const auto& [b, e] : segments) {
      for (std::size_t t = b; t < e; ++t) {
        src.push_back(data.sequences[0][t]);
        tgt.push_back(data.sequences[1][t + 2]);
      }
      // `ends` holds cumulative ends: 9, 22, 41, 108. So 108 positions are used, and that must
      // equal r.length.
      ends.push_back(src.size());
    }
    EXPECT_EQ(src.size(), r.length);
    // The seed source is keyed by the seed and the task's source, target and delay, as run_task
    // keys its draws. While `scope` lives, the direct selgrim_x draws the same numbers.
    HashSeedSource seeds(settings.seed, 0, 1, 3);
    ScopedSeedSource scope(&seeds);
    const selgrim_x x(Symbolic_string_(src), Symbolic_string_(tgt),
                      settings.params, ends);
    EXPECT_EQ(x.gamma, r.record.gamma);
    EXPECT_EQ(x.mrgeps, r.record.mrgeps);
    // annerr can be NaN (the "bic" choice computes none), and NaN never equals itself, so NaN-ness
    // is compared first.
    EXPECT_EQ(std::isnan(x.annerr), std::isnan(r.record.annerr));
    if (!std::isnan(x.annerr)) {
      EXPECT_EQ(x.annerr, r.record.annerr);
    }
    // A non-empty automaton keeps the model comparison below from passing on two empty models.
    EXPECT_FALSE(r.record.pfsa.aut.empty());
    EXPECT_EQ(x.model.aut, r.record.pfsa.aut);
    EXPECT_EQ(x.model.pit, r.record.pfsa.pit);
  }
}

// At delay 1 the target is unshifted: gaps at 2 and 195 give [0, 2), [3, 195) and [196, 200). Only
// the middle run reaches 7 positions, 192 of them. A single segment is checked against selgrim_x
// given no segment ends.
TEST(RunTaskTest, OneSegmentLeftRunsAsAPlainPair) {
  // Gaps only near the ends: the one segment left is run as two streams.
  DataSet data = lagged(200, 3);
  blank(data, 0, {2}, false);
  blank(data, 1, {195}, false);
  const AnalysisSettings settings = seeded();
  const TaskResult r = run_task(Task{0, 1, 1, 0}, data, settings);
  ASSERT_EQ(TaskStatus::kOk, r.status) << r.error;
  // [0, 2) and [196, 200) are too short.
  EXPECT_EQ(192u, r.length);
  std::vector<symbol> src(data.sequences[0].begin() + 3,
                          data.sequences[0].begin() + 195);
  std::vector<symbol> tgt(data.sequences[1].begin() + 3,
                          data.sequences[1].begin() + 195);
  HashSeedSource seeds(settings.seed, 0, 1, 1);
  ScopedSeedSource scope(&seeds);
  const selgrim_x x(Symbolic_string_(src), Symbolic_string_(tgt),
                    settings.params);
  EXPECT_EQ(x.gamma, r.record.gamma);
  EXPECT_EQ(x.model.aut, r.record.pfsa.aut);
}

// With 12 positions, the gaps 0, 5 and 10 leave 1–4, 6–9 and 11: 9 valid steps whose longest run
// is 4 < 7. src, tgt and delay stay set even when skipped.
TEST(RunTaskTest, RunsWithoutASegmentAreSkipped) {
  const struct {
    const char* name;
    std::vector<std::size_t> source_gaps;
    const char* why;
  } kCases[] = {
      {"every source value missing",
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
       "no time step where source and target both hold a value"},
      {"gaps every fifth step",
       {0, 5, 10},
       "its 9 time steps where source and target both hold a value form no "
       "run of 7 or more (evaluation depth + 2) between missing values"},
  };
  for (const auto& c : kCases) {
    DataSet data = lagged(12, 1);
    blank(data, 0, c.source_gaps, true);
    const TaskResult r = run_task(Task{0, 1, 1, 0}, data, seeded());
    EXPECT_EQ(TaskStatus::kSkipped, r.status) << c.name;
    EXPECT_EQ(c.why, r.error) << c.name;
    EXPECT_EQ(0u, r.length) << c.name;
    EXPECT_EQ(0u, r.record.src);
    EXPECT_EQ(1u, r.record.tgt);
    EXPECT_EQ(1u, r.record.delay);
  }
}

// delay_end 1 makes the surrogate's shift start past delay 1. task_source exposes the shifted
// sequence and flags, so the expected length is recomputed from them with the minimum of 7.
TEST(RunTaskTest, SurrogateGapsMoveWithTheirPositions) {
  DataSet data = lagged(400, 4);
  blank(data, 0, {10, 11, 12, 250}, true);
  blank(data, 1, {100}, false);
  AnalysisSettings settings = seeded(1);
  settings.delay_end = 1;
  const Task task{0, 1, 1, 1};
  const TaskSource source = task_source(task, data, settings);
  ASSERT_NE(0u, source.offset);
  std::size_t want = 0;
  for (const Segment& s :
       valid_segments(source.sequence, source.valid, data.sequences[1], {}, 7))
    want += s.end - s.begin;
  const TaskResult r = run_task(task, data, settings);
  ASSERT_EQ(TaskStatus::kOk, r.status) << r.error;
  // The shift is circular: the source gap at 10 must reappear at (10 + offset) mod 400.
  EXPECT_EQ(source.sequence[(10 + source.offset) % 400].value, kMissing);
  EXPECT_EQ(want, r.length);
  // Shifting breaks the one-step copy, so gamma falls below 0.1; seeded draws make a second run
  // give the identical value.
  EXPECT_LT(r.record.gamma, 0.1);
  // The same draws again.
  EXPECT_EQ(r.record.gamma, run_task(task, data, settings).record.gamma);
}

// Delay 4 shifts the target by 3, so 50 positions give a common length of 47.
TEST(RunTaskTest, WithoutGapsTheLengthIsTheCommonLength) {
  const DataSet data = lagged(50, 2);
  const TaskResult r = run_task(Task{0, 1, 4, 0}, data, seeded(1));
  ASSERT_EQ(TaskStatus::kOk, r.status) << r.error;
  EXPECT_EQ(47u, r.length);
}
