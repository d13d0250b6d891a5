/*
 * Tests of candidate scoring and choice in the crossed inference. Whole runs on coin-flip sources,
 * against copied, independent, constant, empty and oddly coded targets, check the reported gamma,
 * threshold, error and chosen model. Hand-set candidate lists check how choose_candidate breaks
 * ties. max_candidate_gamma is checked against score_candidate run on each candidate, and
 * annihilation_error is compared bit for bit with the chain of stream operators, including the
 * order in which generators are set up. Draws come from seed sources installed with
 * ScopedSeedSource, so each run can be repeated exactly.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "tests/fixed_seed_source.h"
#include "tolmek/infer/selgrim.h"
#include "tolmek/stream/random_source.h"

namespace {

using Transitions = std::map<int, std::map<symbol, int>>;
using Stage = selgrim_x::Stage;

// Stream length for the whole-inference tests; shorter streams are used where only equality or
// structure is checked.
constexpr std::size_t kLength = 10000;

// Binary symbols taken from the low bit of a Mersenne Twister. Equal seeds give equal streams,
// which is how the "binary copy" case below builds a source and its copy from seed 4.
std::vector<symbol> coin_flips(std::size_t length, unsigned int seed) {
  std::mt19937 gen(seed);
  std::vector<symbol> s(length);
  for (symbol& x : s) x = static_cast<std::uint32_t>(gen() & 1u);
  return s;
}

// The source one step later: position t holds the source's symbol t - 1.
std::vector<symbol> one_step_later(const std::vector<symbol>& src) {
  // Position 0 has no earlier source symbol and is set to 0, so source 1 0 1 gives target 0 1 0.
  std::vector<symbol> tgt(src.size(), 0);
  for (std::size_t t = 1; t < src.size(); ++t) tgt[t] = src[t - 1];
  return tgt;
}

// Small and quick: one threshold, a few repetitions, short words.
gParam quick(int repetitions = 2) {
  gParam params;
  // EPS_MIN_ equal to EPS_MAX_ leaves the single threshold 0.01, which the copy test expects back
  // as mrgeps.
  params.EPS_MIN_ = 0.01;
  params.EPS_MAX_ = 0.01;
  // NUM_EACH is the repetition count the public constructor passes to the choice.
  params.NUM_EACH = repetitions;
  params.EVALUATION_DEPTH = 3;
  return params;
}

// The whole inference with deterministic draws.
selgrim_x infer(std::vector<symbol> src, std::vector<symbol> tgt,
                const gParam& params, std::uint32_t seed = 1) {
  // Installed for the whole constructor, so every draw of the inference and of the choice follows
  // from the seed alone.
  HashSeedSource seeds(seed, 0, 1, 1);
  ScopedSeedSource scope(&seeds);
  return selgrim_x(Symbolic_string_(src), Symbolic_string_(tgt), params);
}

// A model was chosen, its scores lie below the value they keep when nothing is chosen, and every
// state has one emission vector summing to 1 within 1e-6.
void expect_chosen_model_is_complete(const selgrim_x& x,
                                     const std::string& name) {
  ASSERT_FALSE(x.model.aut.empty()) << name;
  EXPECT_LT(x.best_score, 1000000.0) << name;
  EXPECT_LT(x.annerr, 1000000.0) << name;
  for (const auto& [state, row] : x.model.aut) {
    // count is checked before at(), so a missing state fails the assertion instead of throwing.
    ASSERT_EQ(1u, x.model.pit.count(state)) << name << " state " << state;
    const std::vector<double>& p = x.model.pit.at(state);
    double total = 0.0;
    for (double v : p) total += v;
    EXPECT_NEAR(1.0, total, 1e-6) << name << " state " << state;
  }
}

}  // namespace

// The states track the last source symbol, which the target repeats, so little entropy about the
// target is left and gamma lies between 0.9 and 1.
TEST(SelgrimXScoringTest, CopyOfSourceGivesGammaNearOne) {
  const std::vector<symbol> src = coin_flips(kLength, 21);
  selgrim_x x = infer(src, one_step_later(src), quick());
  expect_chosen_model_is_complete(x, "copy");
  EXPECT_GT(x.gamma, 0.9);
  EXPECT_LE(x.gamma, 1.0);
  EXPECT_EQ(0.01, x.mrgeps);
}

// Independent flips: the states say nothing about the target, so gamma stays near 0 and is never
// negative.
TEST(SelgrimXScoringTest, IndependentTargetGivesGammaNearZero) {
  const std::vector<symbol> src = coin_flips(kLength, 22);
  selgrim_x x = infer(src, coin_flips(kLength, 23), quick());
  expect_chosen_model_is_complete(x, "independent");
  EXPECT_GE(x.gamma, 0.0);
  EXPECT_LT(x.gamma, 0.05);
}

// A constant target has no entropy of its own, and gamma is expected to be exactly 0.0.
TEST(SelgrimXScoringTest, ConstantTargetGivesGammaExactlyZero) {
  const std::vector<symbol> src = coin_flips(kLength, 24);
  selgrim_x x = infer(src, std::vector<symbol>(kLength, 1), quick());
  expect_chosen_model_is_complete(x, "constant");
  EXPECT_EQ(0.0, x.gamma);
}

// With USE_GAMMA false, score_candidate scores error times the summed emission entropy divided by
// the state count, and gamma_out stays 0.
TEST(SelgrimXScoringTest, PlainModeScoresButLeavesGammaZero) {
  const std::vector<symbol> src = coin_flips(kLength, 25);
  gParam params = quick();
  params.USE_GAMMA = false;
  selgrim_x x = infer(src, one_step_later(src), params);
  expect_chosen_model_is_complete(x, "plain");
  EXPECT_EQ(0.0, x.gamma);
}

// Two runs under seed 5 must agree exactly, chosen maps included. The taskloop in choose_candidate
// must not make the result depend on which thread scored which candidate.
TEST(SelgrimXScoringTest, SameSeedsGiveTheSameResult) {
  const std::vector<symbol> src = coin_flips(2000, 26);
  const std::vector<symbol> tgt = coin_flips(2000, 27);
  gParam params = quick(3);
  params.EPS_MAX_ = 0.03;
  const selgrim_x a = infer(src, tgt, params, 5);
  const selgrim_x b = infer(src, tgt, params, 5);
  EXPECT_EQ(a.gamma, b.gamma);
  EXPECT_EQ(a.annerr, b.annerr);
  EXPECT_EQ(a.best_score, b.best_score);
  EXPECT_EQ(a.mrgeps, b.mrgeps);
  EXPECT_EQ(a.model.aut, b.model.aut);
  EXPECT_EQ(a.model.pit, b.model.pit);
}

// With 0 repetitions the plain-mode error is 0.0 / 0.0, a NaN, which never passes the strict
// comparison. In both modes the candidates exist, but nothing is chosen and every reported value
// keeps its initial value.
TEST(SelgrimXScoringTest, ZeroRepetitionsChooseNothing) {
  const std::vector<symbol> src = coin_flips(1000, 28);
  for (const bool use_gamma : {true, false}) {
    gParam params = quick(0);
    params.USE_GAMMA = use_gamma;
    selgrim_x x = infer(src, one_step_later(src), params);
    EXPECT_FALSE(x.aut_list.empty());
    EXPECT_TRUE(x.model.aut.empty()) << use_gamma;
    EXPECT_TRUE(x.model.pit.empty()) << use_gamma;
    EXPECT_EQ(1000000.0, x.annerr) << use_gamma;
    EXPECT_EQ(1000000.0, x.best_score) << use_gamma;
    EXPECT_EQ(0.0, x.mrgeps) << use_gamma;
    EXPECT_EQ(0.0, x.gamma) << use_gamma;
  }
}

// Calls choose_candidate directly on hand-set lists. The mrgeps reported shows which index won,
// since eps_list gives index 0 the value 0.1 and index 1 the value 0.2.
TEST(SelgrimXScoringTest, ChoiceKeepsFirstOfEqualScoresAndTakesLaterBetter) {
  // Under fixed seeds equal candidates score equally. The one-state model
  // explains nothing of the copied target; the two-state one explains all.
  std::vector<symbol> src = coin_flips(3000, 29);
  std::vector<symbol> tgt = one_step_later(src);
  // A single state looping on both symbols. In the two-state candidate the state is the last
  // source symbol, which the one-step-later target copies.
  const Transitions one = {{0, {{0, 0}, {1, 0}}}};
  const Transitions two = {{0, {{0, 0}, {1, 1}}}, {1, {{0, 0}, {1, 1}}}};
  const struct {
    const char* name;
    std::vector<Transitions> candidates;
    double want_eps;
  } kCases[] = {
      {"equal scores", {two, two}, 0.1},
      {"later is better", {one, two}, 0.2},
      {"earlier is better", {two, one}, 0.1},
  };
  for (const auto& c : kCases) {
    selgrim_x x(Symbolic_string_(src, 2), Symbolic_string_(tgt, 2), quick(),
                Stage::kMembers);
    // The candidates are set by hand, replacing whatever the constructor built.
    x.aut_list =
        std::vector<SparseAut>(c.candidates.begin(), c.candidates.end());
    x.eps_list = {0.1, 0.2};
    // Must run before choose_candidate, which reads pit_list[c] for each candidate c.
    x.getPit();
    // Equal candidates get equal draws here, so "equal scores" ties and the strict comparison
    // keeps index 0 (eps 0.1).
    testing_util::FixedSeedSource seeds;
    ScopedSeedSource scope(&seeds);
    x.choose_candidate(2);
    EXPECT_EQ(c.want_eps, x.mrgeps) << c.name;
    EXPECT_GT(x.gamma, 0.9) << c.name;
    EXPECT_EQ(two, x.model.aut) << c.name;
    // choose_candidate calls reseed_start_draws before any scoring, so "reseed" is the first entry
    // logged.
    EXPECT_EQ("reseed", seeds.log.front()) << c.name;
  }
}

// A target that copies the source one step later at the positions where
// `mask` (a coin flip per position) says so, else flips its own coin.
std::vector<symbol> partly_copied(const std::vector<symbol>& src,
                                  unsigned int seed) {
  // Positions after 0 take the source's previous symbol where the mask is 1, giving a target
  // between the copied and the independent ones.
  std::vector<symbol> tgt = coin_flips(src.size(), seed);
  const std::vector<symbol> mask = coin_flips(src.size(), seed + 1);
  for (std::size_t t = 1; t < src.size(); ++t)
    if (mask[t].value == 1) tgt[t] = src[t - 1];
  return tgt;
}

// max_candidate_gamma walks each candidate's occupation at the draw positions score_candidate
// uses. Its result must therefore equal the largest gamma that scoring computes, and must bound
// the gamma of the candidate the full inference chose.
TEST(SelgrimXScoringTest, MaxCandidateGammaIsTheLargestScoringGamma) {
  gParam params = quick(3);
  params.EPS_MAX_ = 0.2;  // several thresholds, hence several candidates
  params.EPS_STEP_ = 0.03;
  const std::vector<symbol> src = coin_flips(3000, 40);
  const std::pair<const char*, std::vector<symbol>> kTargets[] = {
      {"copy", one_step_later(src)},
      {"half copy", partly_copied(src, 41)},
      {"independent", coin_flips(3000, 43)}};
  for (const auto& [name, target] : kTargets) {
    std::vector<symbol> source = src;
    std::vector<symbol> tgt = target;
    const selgrim_x full = infer(source, tgt, params, 7);
    HashSeedSource seeds(7, 0, 1, 1);
    ScopedSeedSource scope(&seeds);
    // The Stage overload stops at kPit, so the choice that the public constructor makes after
    // delegating is not run here.
    selgrim_x x(Symbolic_string_(source), Symbolic_string_(tgt), params,
                Stage::kPit);
    ASSERT_GT(x.aut_list.size(), 1u) << name;
    const double bound = x.max_candidate_gamma(params.NUM_EACH);
    // Nothing is chosen.
    EXPECT_TRUE(x.model.aut.empty()) << name;
    EXPECT_EQ(0.0, x.gamma) << name;
    // Each candidate's gamma as the scoring computes it, same draws.
    double largest = 0.0;
    for (std::size_t c = 0; c < x.aut_list.size(); ++c) {
      SparseAut a = x.aut_list[c];
      std::map<int, std::vector<double>> p = x.pit_list[c].to_map();
      double error = 0.0, score = 0.0, gamma = 0.0;
      // h0 is the same target_entropy() that choose_candidate computes once for all candidates.
      x.score_candidate(static_cast<std::uint32_t>(c), params.NUM_EACH,
                        x.target_entropy(), a, p, error, score, gamma);
      largest = std::max(largest, gamma);
    }
    // Exact equality: the same draws and the same order of arithmetic give the same double.
    EXPECT_EQ(largest, bound) << name;
    // The chosen candidate is among them, so the bound holds.
    EXPECT_GE(bound, full.gamma) << name;
  }
}

// An empty source sets no_model, and the early return gives 0. With USE_GAMMA false the result is
// also 0, even though candidates exist.
TEST(SelgrimXScoringTest, MaxCandidateGammaIsZeroWithoutCandidatesOrGamma) {
  std::vector<symbol> src = coin_flips(1000, 44);
  std::vector<symbol> empty;
  std::vector<symbol> tgt = one_step_later(src);
  selgrim_x none(Symbolic_string_(empty), Symbolic_string_(tgt), quick(),
                 Stage::kPit);
  EXPECT_EQ(0.0, none.max_candidate_gamma(2));
  gParam plain = quick();
  plain.USE_GAMMA = false;
  selgrim_x x(Symbolic_string_(src), Symbolic_string_(tgt), plain, Stage::kPit);
  ASSERT_FALSE(x.aut_list.empty());
  EXPECT_EQ(0.0, x.max_candidate_gamma(2));
}

// No candidates are built, so choose_candidate returns early and every reported value keeps its
// initial value.
TEST(SelgrimXScoringTest, EmptySourceWithoutAlphabetGivesNoModel) {
  selgrim_x x = infer({}, coin_flips(100, 30), quick());
  EXPECT_TRUE(x.no_model);
  EXPECT_TRUE(x.aut_list.empty());
  EXPECT_TRUE(x.pit_list.empty());
  EXPECT_TRUE(x.model.aut.empty());
  EXPECT_EQ(0.0, x.gamma);
  EXPECT_EQ(0.0, x.mrgeps);
  EXPECT_EQ(1000000.0, x.annerr);
  EXPECT_EQ(1000000.0, x.best_score);
}

// An alphabet size of 2 lets candidates exist over an empty source. Each of the three thresholds
// yields a stuck one-state candidate, with transitions to -1 and a zero emission vector, and
// reports the size mismatch once on stderr.
TEST(SelgrimXScoringTest, EmptySourceWithAlphabetReportsEveryCandidate) {
  gParam params = quick();
  params.EPS_MAX_ = 0.035;  // three thresholds
  params.EPS_STEP_ = 0.01;
  HashSeedSource seeds(1, 0, 1, 1);
  ScopedSeedSource scope(&seeds);
  std::vector<symbol> src;
  std::vector<symbol> tgt = {0, 1, 1, 0};
  testing::internal::CaptureStderr();
  selgrim_x x(Symbolic_string_(src, 2), Symbolic_string_(tgt, 2), params);
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string line = "EXCEPTION: aut and pit size mismatch\n";
  EXPECT_EQ(line + line + line, err);
  const Transitions stuck = {{0, {{0, -1}, {1, -1}}}};
  EXPECT_EQ(std::vector<SparseAut>(3, SparseAut(stuck)), x.aut_list);
  ASSERT_EQ(3u, x.pit_list.size());
  EXPECT_EQ((std::vector<double>{0.0, 0.0}), x.pit_list[0].to_map().at(0));
  // No walk over an empty source: the occupation is 0/0 and no score is a
  // number, so nothing is chosen.
  EXPECT_TRUE(x.model.aut.empty());
  EXPECT_EQ(1000000.0, x.annerr);
}

// An empty target still yields the stuck candidate. Here it is chosen, with error 0 and an empty
// emission vector for state 0, while gamma stays 0.
TEST(SelgrimXScoringTest, EmptyTargetChoosesTheStuckState) {
  testing::internal::CaptureStderr();
  selgrim_x x = infer(coin_flips(200, 31), {}, quick());
  EXPECT_EQ("EXCEPTION: aut and pit size mismatch\n",
            testing::internal::GetCapturedStderr());
  const Transitions stuck = {{0, {{0, -1}, {1, -1}}}};
  EXPECT_EQ(stuck, x.model.aut);
  ASSERT_EQ(1u, x.model.pit.size());
  EXPECT_TRUE(x.model.pit.at(0).empty());
  EXPECT_EQ(0.0, x.gamma);
  EXPECT_EQ(0.0, x.annerr);
}

// Symbols outside 0..k-1, or an alphabet with one symbol never used, must still end with a chosen
// model and gamma in [0, 1].
TEST(SelgrimXScoringTest, OddAlphabetsFinishWithGammaInRange) {
  const std::vector<symbol> flips = coin_flips(kLength, 32);
  std::vector<symbol> gapped(flips);  // symbols 0 and 2, alphabet size 2
  // Doubling turns 0 and 1 into 0 and 2: two distinct symbols, one of them outside 0..1.
  for (symbol& s : gapped) s = s.value * 2;
  const struct {
    const char* name;
    std::vector<symbol> src, tgt;
  } kCases[] = {
      {"source symbols 0 and 2", gapped, one_step_later(flips)},
      {"target symbols 0 and 2", flips, one_step_later(gapped)},
      {"target of symbol 0 only", flips, std::vector<symbol>(kLength, 0)},
      {"source of symbol 0 only", std::vector<symbol>(kLength, 0), flips},
  };
  for (const auto& c : kCases) {
    selgrim_x x = infer(c.src, c.tgt, quick());
    EXPECT_GE(x.gamma, 0.0) << c.name;
    EXPECT_LE(x.gamma, 1.0) << c.name;
    EXPECT_FALSE(x.model.aut.empty()) << c.name;
  }
}

TEST(SelgrimXScoringTest, GappedSourceSymbolsJoinTheChosenTransitions) {
  // The source symbol 2 lies outside the alphabet {0, 1}: the walks look it
  // up, and the lookup leaves a transition to state 0 in the chosen model.
  std::vector<symbol> src = coin_flips(kLength, 33);
  for (symbol& s : src) s = s.value * 2;
  selgrim_x x = infer(src, coin_flips(kLength, 34), quick());
  ASSERT_FALSE(x.model.aut.empty());
  bool inserted = false;
  // The inserted transition comes from the scoring copy kept in Scored::aut, which
  // choose_candidate converts into model.aut.
  for (const auto& [state, row] : x.model.aut) {
    const auto it = row.find(2);
    if (it != row.end()) {
      EXPECT_EQ(0, it->second) << "state " << state;
      inserted = true;
    }
  }
  EXPECT_TRUE(inserted);
}

namespace {

// Deterministic draws that also log every set-up in order: without a seed
// the generators are seeded in the order they are set up.
class LoggedSeeds : public SeedSource {
 public:
  // Each request is logged and then passed to the hash source, so the draws match a plain
  // HashSeedSource while the log records the order of set-ups.
  unsigned long generator_seed(std::uint32_t op,
                               const DrawPosition& at) override {
    log.push_back("generator " + std::to_string(op));
    return hash.generator_seed(op, at);
  }
  long start_draw(std::uint32_t op, const DrawPosition& at) override {
    log.push_back("start " + std::to_string(op));
    return hash.start_draw(op, at);
  }
  // The reseed is recorded but not forwarded to the hash source.
  void reseed_start_draws() override { log.push_back("reseed"); }

  // Both sources in the bit-for-bit test are seeded alike, so a difference can only come from the
  // order or number of requests.
  HashSeedSource hash{3, 1, 2, 1};
  std::vector<std::string> log;
};

// The repetitions written with the stream operators one after another:
// generate, invert, select, agree, norm.
double error_by_operators(selgrim_x& x, const SparseAut& a,
                          const std::map<int, std::vector<double>>& p,
                          std::uint32_t candidate, int repetitions,
                          bool reflected) {
  // The sparse transitions are expanded into a PFSA, so that source * m runs generation in its
  // operator form.
  PFSA m;
  m.aut = a.to_map();
  m.pit = p;
  Symbolic_string_ source(x.src_seq, x.src_alphabet_size);
  Symbolic_string_ target(x.tgt_seq, x.tgt_alphabet_size);
  double sum = 0.0;
  for (int r = 0; r < repetitions; ++r) {
    // The same draw position that annihilation_error sets for each repetition, so both forms use
    // the same seeds.
    set_draw_position(candidate, static_cast<std::uint32_t>(r));
    Symbolic_string_ inverted = !(source * m);
    // ~target selects the target at random and + takes the agreement, with the target as the left
    // operand as in annihilation_error.
    Symbolic_string_ agreed = ~target + inverted;
    if (reflected) {
      agreed.get_reflected_norm(x.evaluation_depth);
    } else {
      agreed.get_norm(x.evaluation_depth);
    }
    sum += agreed.norm;
  }
  // The same division as annihilation_error, so both averages round alike.
  return sum / (static_cast<double>(repetitions) + 0.0);
}

TEST(SelgrimXScoringTest, ErrorEqualsTheOperatorChainBitForBit) {
  // Binary and ternary data, one target with a symbol gap (alphabet 2 but
  // symbols 0 and 2): the buffers, tables and generators of the scoring
  // must give exactly what the operators give.
  std::mt19937 gen(99);
  // Symbols drawn from 0..k-1 and multiplied by step; k 2 with step 2 gives the symbols 0 and 2.
  auto stream = [&gen](std::size_t n, std::uint32_t k, std::uint32_t step) {
    std::vector<symbol> s(n);
    for (symbol& x : s) x = static_cast<std::uint32_t>(gen() % k) * step;
    return s;
  };
  const std::vector<symbol> src3 = stream(3000, 3, 1);
  struct Case {
    std::string name;
    std::vector<symbol> src;
    std::vector<symbol> tgt;
  };
  Case kCases[] = {
      {"binary copy", coin_flips(3000, 4), one_step_later(coin_flips(3000, 4))},
      {"ternary", src3, one_step_later(src3)},
      {"binary source, ternary target", coin_flips(3000, 8),
       stream(3000, 3, 1)},
      {"target with a gap", coin_flips(3000, 9), stream(3000, 2, 2)},
  };
  for (Case& c : kCases) {
    gParam params = quick(3);
    params.EPS_MAX_ = 0.05;
    params.EPS_STEP_ = 0.02;
    // Stopped before the choice, so each candidate can be scored on its own.
    selgrim_x x(Symbolic_string_(c.src), Symbolic_string_(c.tgt), params,
                Stage::kPit);
    ASSERT_FALSE(x.aut_list.empty()) << c.name;
    for (std::size_t k = 0; k < x.aut_list.size(); ++k) {
      for (const bool reflected : {true, false}) {
        const auto candidate = static_cast<std::uint32_t>(k);
        // A fresh logged source for each form: equal logs show the generators were set up in the
        // same order and number.
        LoggedSeeds want_seeds;
        LoggedSeeds got_seeds;
        double want = 0.0;
        double got = 0.0;
        {
          ScopedSeedSource scope(&want_seeds);
          want = error_by_operators(x, x.aut_list[k], x.pit_list[k].to_map(),
                                    candidate, 3, reflected);
        }
        {
          ScopedSeedSource scope(&got_seeds);
          got = x.annihilation_error(x.aut_list[k], x.pit_list[k].to_map(),
                                     candidate, 3, reflected);
        }
        // memcmp compares the bits of the two doubles, which is stricter than ==: 0.0 and -0.0
        // differ, and NaNs with equal bits match.
        EXPECT_EQ(0, std::memcmp(&want, &got, sizeof want))
            << c.name << " candidate " << k << " reflected " << reflected
            << ": " << want << " vs " << got;
        EXPECT_EQ(want_seeds.log, got_seeds.log) << c.name;
      }
    }
  }
}

}  // namespace
