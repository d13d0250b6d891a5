// The crossed inference over data cut into segments: every statistic pooled
// over the segments, each segment a stream of its own.

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fixed_seed_source.h"
#include "tolmek/config/gparam.h"
#include "tolmek/infer/selgrim.h"
#include "tolmek/stream/random_bits.h"
#include "tolmek/stream/random_source.h"

namespace {

using Transitions = std::map<int, std::map<symbol, int>>;
using Counts = std::map<symbol, unsigned int>;
using Stage = selgrim_x::Stage;

std::vector<symbol> syms(std::initializer_list<unsigned int> values) {
  return std::vector<symbol>(values.begin(), values.end());
}

// A source of `length` symbols over 0..k-1 and a target that copies it one
// step later, except for one symbol in `noise` drawn at random.
struct Pair {
  std::vector<symbol> src;
  std::vector<symbol> tgt;
};
Pair lagged_pair(std::size_t length, unsigned int k, unsigned int noise,
                 std::uint32_t seed) {
  std::mt19937 gen(seed);
  Pair p;
  for (std::size_t t = 0; t < length; ++t) {
    p.src.push_back(static_cast<std::uint32_t>(gen() % k));
    const bool noisy = gen() % noise == 0;
    p.tgt.push_back(noisy || t == 0 ? static_cast<std::uint32_t>(gen() % k)
                                    : p.src[t - 1].value);
  }
  return p;
}

// The segments one after another and where each ends.
struct Joined {
  std::vector<symbol> src;
  std::vector<symbol> tgt;
  std::vector<std::size_t> ends;
};
Joined join(const std::vector<Pair>& segments) {
  Joined j;
  for (const Pair& p : segments) {
    j.src.insert(j.src.end(), p.src.begin(), p.src.end());
    j.tgt.insert(j.tgt.end(), p.tgt.begin(), p.tgt.end());
    j.ends.push_back(j.src.size());
  }
  return j;
}

selgrim_x segmented(const Joined& j, unsigned int src_k, unsigned int tgt_k,
                    const gParam& params, Stage last) {
  std::vector<symbol> src = j.src, tgt = j.tgt;
  return selgrim_x(Symbolic_string_(src, src_k), Symbolic_string_(tgt, tgt_k),
                   params, last, j.ends);
}

// What follows word `w` in the source, counted by brute force within each
// segment: the target symbol one step after the word's last symbol, both in
// the word's segment. Only counts above zero.
Counts counted_by_hand(const std::vector<Pair>& segments,
                       const std::vector<symbol>& w) {
  Counts c;
  for (const Pair& p : segments) {
    for (std::size_t a = 0; a + w.size() < p.src.size(); ++a) {
      if (std::equal(w.begin(), w.end(), p.src.begin() + a))
        ++c[p.tgt[a + w.size()]];
    }
  }
  return c;
}

gParam quick(int repetitions = 3) {
  gParam params;
  params.EPS_MIN_ = 0.005;
  params.EPS_MAX_ = 0.03;
  params.EPS_STEP_ = 0.005;
  params.NUM_EACH = repetitions;
  params.EVALUATION_DEPTH = 3;
  return params;
}

// Start draws read from a script; records the coordinates of each.
class ScriptedDraws : public SeedSource {
 public:
  explicit ScriptedDraws(std::vector<long> values)
      : values_(std::move(values)) {}
  unsigned long generator_seed(std::uint32_t, const DrawPosition&) override {
    return 1;
  }
  long start_draw(std::uint32_t op, const DrawPosition& at) override {
    asked.push_back({op, at.candidate, at.repetition, at.segment});
    return values_.at(asked.size() - 1);
  }
  // op, candidate, repetition, segment
  std::vector<std::vector<std::uint32_t>> asked;

 private:
  std::vector<long> values_;
};

}  // namespace

TEST(SelgrimXSegmentsTest, CountsEveryWordWithinItsSegment) {
  // Segments of different lengths, the shortest barely longer than a word:
  // every word the inference counted holds exactly the brute-force counts,
  // and none spans two segments.
  const std::vector<Pair> segments = {
      lagged_pair(300, 3, 5, 1), lagged_pair(7, 3, 5, 2),
      lagged_pair(120, 3, 5, 3), lagged_pair(41, 3, 5, 4)};
  selgrim_x x = segmented(join(segments), 3, 3, quick(), Stage::kAut);
  ASSERT_FALSE(x.aut_list.empty());
  std::size_t checked = 0;
  for (const auto& [w, counts] : x.Phi) {
    Counts nonzero;
    for (const auto& [y, n] : counts)
      if (n > 0) nonzero[y] = n;
    EXPECT_EQ(counted_by_hand(segments, w), nonzero)
        << "word of length " << w.size();
    ++checked;
  }
  EXPECT_GT(checked, 10u);
  // Every position starts an occurrence of the empty word, whatever the
  // segment's end.
  EXPECT_EQ(468u, x.Datapin[{}][0].size() + x.Datapin[{}][1].size() +
                      x.Datapin[{}][2].size());
}

TEST(SelgrimXSegmentsTest, AWordAcrossAGapIsNotCounted) {
  // Source 0 0 1 | 1 0 0: the word (1, 1) occurs only across the gap, and
  // the word (0, 0, 1) of the first segment has no target symbol after it.
  const std::vector<Pair> segments = {{syms({0, 0, 1}), syms({1, 0, 1})},
                                      {syms({1, 0, 0}), syms({0, 1, 0})}};
  selgrim_x x = segmented(join(segments), 2, 2, quick(), Stage::kMembers);
  x.getPhi(syms({1, 1}));
  x.getPhi(syms({0, 0, 1}));
  x.getPhi(syms({0}));
  EXPECT_TRUE(x.Phi[syms({1, 1})].empty());
  EXPECT_TRUE(x.Phi[syms({0, 0, 1})].empty());
  // (0) at 0, 1 and 4, followed by the target symbols 0, 1 and 0; the 0 at 5
  // ends its segment.
  EXPECT_EQ((Counts{{0, 2}, {1, 1}}), x.Phi[syms({0})]);
  EXPECT_EQ((Counts{{0, 3}, {1, 3}}), x.Phi[{}]);
}

TEST(SelgrimXSegmentsTest, TwoEqualSegmentsGiveTheCandidatesOfOne) {
  // Pooling a segment with a copy of itself doubles every count: the
  // single-precision distributions, hence the synchronizing word, the
  // candidates and their emissions, are those of the segment alone, bit for
  // bit, and so are the target entropy and, from equal start states, the
  // occupation.
  for (const unsigned int k : {2u, 3u}) {
    SCOPED_TRACE(k);
    const Pair p = lagged_pair(400, k, 4, 7);
    std::vector<symbol> src = p.src, tgt = p.tgt;
    selgrim_x one(Symbolic_string_(src, k), Symbolic_string_(tgt, k), quick(),
                  Stage::kPit);
    selgrim_x two = segmented(join({p, p}), k, k, quick(), Stage::kPit);
    ASSERT_EQ(2u, two.segment_ends.size());
    EXPECT_EQ(one.sync, two.sync);
    EXPECT_EQ(one.eps_list, two.eps_list);
    ASSERT_FALSE(one.aut_list.empty());
    EXPECT_EQ(one.aut_list, two.aut_list);
    EXPECT_EQ(one.pit_list, two.pit_list);
    ASSERT_EQ(one.count_list.size(), two.count_list.size());
    for (std::size_t i = 0; i < one.count_list.size(); ++i) {
      for (const auto& [state, counts] : one.count_list[i]) {
        for (const auto& [y, n] : counts)
          EXPECT_EQ(2 * n, two.count_list[i].at(state).at(y));
      }
    }
    EXPECT_EQ(one.target_entropy(), two.target_entropy());
    // One repetition, both segments starting in state 0 (a one-state
    // candidate, or draws of 0).
    for (std::size_t c = 0; c < one.aut_list.size(); ++c) {
      if (one.aut_list[c].size() != 1) continue;
      SparseAut a = one.aut_list[c], b = two.aut_list[c];
      EXPECT_EQ(one.occupation(a, 0, 1), two.occupation(b, 0, 1));
    }
  }
}

TEST(SelgrimXSegmentsTest, EmissionWalkRestartsInEachSegment) {
  // Candidate over two symbols: 0 --0--> 1, 0 --1--> 0, 1 --0,1--> 0.
  // Segment 1: source 0 1 1, target 1 0 1, from state 0: the target symbols
  // 1 (state 0), 0 (state 1), 1 (state 0); it ends in state 0. Segment 2:
  // source 1 0, target 0 0: 0 and 0 for state 0; it ends in state 1.
  // Segments 3 and 4 start in state 0 again, where one stream would be in
  // state 1: their target symbols 1 and 1 go to state 0.
  const std::vector<Pair> segments = {{syms({0, 1, 1}), syms({1, 0, 1})},
                                      {syms({1, 0}), syms({0, 0})},
                                      {syms({0}), syms({1})},
                                      {syms({1}), syms({1})}};
  selgrim_x x = segmented(join(segments), 2, 2, quick(), Stage::kMembers);
  SparseAut m(Transitions{{0, {{0, 1}, {1, 0}}}, {1, {{0, 0}, {1, 0}}}});
  const std::map<int, Counts> counts = x.walk_counts(m);
  const std::map<int, Counts> want = {{0, {{0, 2}, {1, 4}}}, {1, {{0, 1}}}};
  EXPECT_EQ(want, counts);
}

TEST(SelgrimXSegmentsTest, EmissionWalksFromLaterStartsCoverEverySegment) {
  // State 2 is reached only from state 1, which no walk from 0 enters: the
  // walk from 1 covers both segments before the counts are complete.
  const std::vector<Pair> segments = {{syms({0, 0}), syms({1, 1})},
                                      {syms({1, 0}), syms({0, 1})}};
  selgrim_x x = segmented(join(segments), 2, 2, quick(), Stage::kMembers);
  SparseAut m(Transitions{
      {0, {{0, 0}, {1, 0}}}, {1, {{0, 2}, {1, 2}}}, {2, {{0, 1}, {1, 1}}}});
  const std::map<int, Counts> counts = x.walk_counts(m);
  // From 0: 1 1 | 0 1 for state 0. From 1: segment 1: state 1 gets 1, state
  // 2 gets 1; segment 2: state 1 gets 0, state 2 gets 1.
  const std::map<int, Counts> want = {
      {0, {{0, 1}, {1, 3}}}, {1, {{0, 1}, {1, 1}}}, {2, {{1, 2}}}};
  EXPECT_EQ(want, counts);
}

TEST(SelgrimXSegmentsTest, OccupationDrawsAStartForEachSegment) {
  const std::vector<Pair> segments = {{syms({0, 1, 1}), syms({0, 0, 0})},
                                      {syms({1, 0}), syms({0, 0})}};
  selgrim_x x = segmented(join(segments), 2, 2, quick(), Stage::kMembers);
  SparseAut a(Transitions{
      {0, {{0, 1}, {1, 2}}}, {1, {{0, 0}, {1, -1}}}, {2, {{0, 2}, {1, 0}}}});
  // The first segment starts as a stream does: repetition 0 in 1 (5 mod
  // 2), repetition 1 in 0. The second starts where the kSegmentStart
  // generator of each repetition says (ScriptedDraws seeds every
  // generator alike).
  ScriptedDraws draws({5, 4});
  ScopedSeedSource scope(&draws);
  const std::vector<double> v = x.occupation(a, 7, 2);
  const std::vector<std::vector<std::uint32_t>> want_asked = {
      {kOccupationStart, 7, 0, 0}, {kOccupationStart, 7, 1, 0}};
  EXPECT_EQ(want_asked, draws.asked);
  std::unique_ptr<gsl_rng, GeneratorDeleter> g(make_generator(kSegmentStart));
  RandomWords words(g.get());
  RandomBitStream bits(words);
  const std::uint32_t second = bits.uniform(2);
  // First segment from 1: 1 0 2; from 0: 0 1 0. Second segment (1 0) from
  // 0: 0 2; from 1: 1 0; twice.
  std::vector<double> want = {3, 2, 1};
  if (second == 0) {
    want[0] += 2;
    want[2] += 2;
  } else {
    want[0] += 2;
    want[1] += 2;
  }
  for (double& w : want) w /= 10;
  EXPECT_EQ(want, v);
}

TEST(SelgrimXSegmentsTest, ScoringSetsUpGeneratorsPerRepetitionNotSegment) {
  // However many segments, a repetition sets up each operation's generator
  // once, and the same seeds give the same error.
  class Counting : public SeedSource {
   public:
    unsigned long generator_seed(std::uint32_t op,
                                 const DrawPosition& at) override {
      ++setups[op];
      return 7 + op + 100 * at.repetition;
    }
    long start_draw(std::uint32_t, const DrawPosition&) override { return 0; }
    std::map<std::uint32_t, int> setups;
  } counting;
  ScopedSeedSource scope(&counting);
  std::vector<Pair> segments;
  for (std::uint32_t i = 0; i < 12; ++i)
    segments.push_back(lagged_pair(30, 3, 4, i));
  selgrim_x x = segmented(join(segments), 3, 3, quick(), Stage::kPit);
  ASSERT_FALSE(x.aut_list.empty());
  counting.setups.clear();
  const double e1 =
      x.annihilation_error(x.aut_list[0], x.pit_list[0].to_map(), 0, 2, true);
  const std::map<std::uint32_t, int> want = {{kGenerate, 2},
                                             {kTargetSelection, 2},
                                             {kInversionSelection, 2},
                                             {kInversionSelection + 1, 2}};
  EXPECT_EQ(want, counting.setups);
  EXPECT_EQ(e1, x.annihilation_error(x.aut_list[0], x.pit_list[0].to_map(), 0,
                                     2, true));
  EXPECT_GT(e1, 0.0);
}

TEST(SelgrimXSegmentsTest, GapsKeepACopiedSourceNearGammaOne) {
  // y(t) = x(t - 1) cut into many segments: gamma stays near 1.
  std::vector<Pair> segments;
  for (std::uint32_t i = 0; i < 40; ++i)
    segments.push_back(lagged_pair(20 + 7 * (i % 9), 2, 1000000, 10 + i));
  HashSeedSource seeds(3, 0, 1, 1);
  ScopedSeedSource scope(&seeds);
  const Joined j = join(segments);
  std::vector<symbol> s = j.src, t = j.tgt;
  const selgrim_x x(Symbolic_string_(s, 2), Symbolic_string_(t, 2), quick(),
                    j.ends);
  EXPECT_GT(x.gamma, 0.9);
}

TEST(SelgrimXSegmentsTest, SegmentEndsThatDoNotFitAreRefused) {
  const struct {
    const char* name;
    std::size_t target_length;
    std::vector<std::size_t> ends;
  } kCases[] = {
      {"last end short of the length", 6, {2, 5}},
      {"last end beyond the length", 6, {2, 7}},
      {"an empty segment", 6, {2, 2, 6}},
      {"falling ends", 6, {4, 2, 6}},
      {"streams of unequal length", 5, {2, 6}},
  };
  for (const auto& c : kCases) {
    std::vector<symbol> src(6, 0), tgt(c.target_length, 1);
    EXPECT_THROW(selgrim_x(Symbolic_string_(src, 2), Symbolic_string_(tgt, 2),
                           quick(), Stage::kMembers, c.ends),
                 ParameterError)
        << c.name;
  }
  // One segment is the plain inference of the streams.
  std::vector<symbol> src(6, 0), tgt(5, 1);
  const selgrim_x x(Symbolic_string_(src, 2), Symbolic_string_(tgt, 2), quick(),
                    Stage::kMembers, {5});
  EXPECT_TRUE(x.segment_ends.empty());
  EXPECT_EQ(5u, x.common_length);
}
