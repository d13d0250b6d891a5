// The random selection and the inversion against the distributions of the
// operations as first written: a selection keeps each symbol in 0..k-1 with
// probability 1/k, independently of every other (there: one
// gsl_rng_uniform_int(r, k) per symbol), and an inversion combines k - 1
// such selections. Chi-square tests over at least 10^6 symbols each, at a
// false-alarm rate of 10^-6, on fixed seeds. The draws themselves are
// checked bit for bit in symbolic_string_test.cpp.

#include "tolmek/stream/selection.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gsl/gsl_rng.h>
#include <gtest/gtest.h>

#include "tests/chi_square.h"
#include "tests/fixed_seed_source.h"
#include "tolmek/stream/random_source.h"

namespace {

using testing_util::goodness_of_fit;
using testing_util::homogeneity;
using Word = std::vector<symbol>;

constexpr std::size_t kSymbols = std::size_t{1} << 20;  // per test and k

// Makes the default generator type `type` for the scope.
class ScopedGeneratorType {
 public:
  explicit ScopedGeneratorType(const gsl_rng_type* type)
      : previous_(gsl_rng_default) {
    gsl_environment_setup();
    gsl_rng_default = type;
  }
  ~ScopedGeneratorType() { gsl_rng_default = previous_; }

 private:
  const gsl_rng_type* previous_;
};

// Kept symbols of the cyclic stream 0, 1, ..., k-1, 0, 1, ... follow one
// another at gaps g >= 1 that are independent and geometric with parameter
// q = 1/k when every symbol is kept with probability q independently; the
// difference of two consecutive kept symbols modulo k is g modulo k. Tests
// the count of kept symbols (binomial) and non-overlapping blocks of `block`
// consecutive differences (independent, with the product distribution).
void expect_independent_keeps(const Word& kept, std::size_t n, unsigned int k,
                              unsigned int block, const std::string& what) {
  SCOPED_TRACE(what + ", k = " + std::to_string(k));
  const double q = 1.0 / k;
  const double kept_count = static_cast<double>(kept.size());
  const auto count =
      goodness_of_fit({kept_count, n - kept_count}, {n * q, n * (1.0 - q)});
  EXPECT_TRUE(count.pass()) << "kept " << kept_count << ": " << count.text();

  // P(g mod k = r), r = 0..k-1.
  std::vector<double> p(k);
  const double cycle = 1.0 - std::pow(1.0 - q, k);
  for (unsigned int r = 1; r <= k; ++r)
    p[r % k] = q * std::pow(1.0 - q, r - 1.0) / cycle;
  std::size_t cells = 1;
  for (unsigned int i = 0; i < block; ++i) cells *= k;
  std::vector<double> seen(cells, 0.0);
  double blocks = 0;
  for (std::size_t j = 0; j + block < kept.size(); j += block) {
    std::size_t cell = 0;
    for (unsigned int i = 0; i < block; ++i) {
      ASSERT_LT(kept[j + i + 1].value, k);
      cell = cell * k + (kept[j + i + 1].value + k - kept[j + i].value) % k;
    }
    ++seen[cell];
    ++blocks;
  }
  std::vector<double> expected(cells);
  for (std::size_t cell = 0; cell < cells; ++cell) {
    double prob = 1.0;
    for (std::size_t c = cell, i = 0; i < block; ++i, c /= k) prob *= p[c % k];
    expected[cell] = blocks * prob;
  }
  const auto gaps = goodness_of_fit(seen, expected);
  EXPECT_TRUE(gaps.pass()) << gaps.text();
  EXPECT_GE(gaps.smallest_expected, 5.0);
}

Word cyclic(std::size_t n, unsigned int k) {
  Word w(n);
  for (std::size_t i = 0; i < n; ++i) w[i] = static_cast<std::uint32_t>(i % k);
  return w;
}

// Alphabets through every path: whole draws per word (2, 4, 16), draws
// across words (8, 32), draws refused and made again (3, 5, 12), and the
// block length that keeps every expected count large.
struct Alphabet {
  unsigned int k;
  unsigned int block;
};
const Alphabet kAlphabets[] = {{2, 4},  {4, 2}, {16, 1}, {8, 2},
                               {32, 1}, {3, 3}, {5, 2},  {12, 1}};

TEST(SelectionEquivalenceTest,
     KeepsEverySymbolWithProbabilityOneInKIndependently) {
  HashSeedSource seeds(11, 0, 1, 1);
  ScopedSeedSource scope(&seeds);
  for (const Alphabet& a : kAlphabets) {
    set_draw_position(a.k, 0);
    Word kept;
    random_selection(cyclic(kSymbols, a.k), a.k, kTargetSelection, kept);
    expect_independent_keeps(kept, kSymbols, a.k, a.block, "selection");
  }
}

TEST(SelectionEquivalenceTest, HoldsForGeneratorsOfSmallerRanges) {
  // 24 bits per draw (ranlux), and a range that is not a power of two
  // (minstd: 1 .. 2^31 - 2), whose draws are partly refused.
  HashSeedSource seeds(12, 0, 1, 1);
  ScopedSeedSource scope(&seeds);
  for (const gsl_rng_type* type : {gsl_rng_ranlux, gsl_rng_minstd}) {
    ScopedGeneratorType use(type);
    for (const Alphabet a : {Alphabet{2, 4}, Alphabet{3, 3}, Alphabet{8, 2}}) {
      set_draw_position(a.k, 1);
      Word kept;
      random_selection(cyclic(kSymbols, a.k), a.k, kTargetSelection, kept);
      expect_independent_keeps(kept, kSymbols, a.k, a.block, type->name);
    }
  }
}

TEST(SelectionEquivalenceTest, InversionOfTwoSymbolsIsTheExchangedSelection) {
  // One selection, each kept symbol exchanged: the differences between
  // consecutive symbols are those of the selection.
  HashSeedSource seeds(13, 0, 1, 1);
  ScopedSeedSource scope(&seeds);
  std::vector<Word> copies;
  Word out;
  inversion(cyclic(kSymbols, 2), 2, copies, out);
  expect_independent_keeps(out, kSymbols, 2, 4, "inversion");
}

// The inversion as first written: k - 1 selections by gsl_rng_uniform_int,
// each from its own generator.
Word literal_inversion(const Word& seq, unsigned int k, unsigned long seed) {
  std::vector<Word> copies(k - 1);
  for (unsigned int c = 0; c + 1 < k; ++c) {
    std::unique_ptr<gsl_rng, GeneratorDeleter> r(
        gsl_rng_alloc(gsl_rng_mt19937));
    gsl_rng_set(r.get(), seed * 131 + c);
    for (const symbol s : seq)
      if (gsl_rng_uniform_int(r.get(), k) == s.value) copies[c].push_back(s);
  }
  std::size_t shortest = seq.size();
  for (const Word& c : copies) shortest = std::min(shortest, c.size());
  Word out;
  for (std::size_t i = 0; i < shortest; ++i) {
    std::set<std::uint32_t> missing;
    for (unsigned int v = 0; v < k; ++v) missing.insert(v);
    for (const Word& c : copies) missing.erase(c[i].value);
    if (missing.size() == 1) out.push_back(*missing.begin());
  }
  return out;
}

TEST(SelectionEquivalenceTest,
     InversionMatchesTheLiteralOperationsDistribution) {
  // Many inversions of one short stream, by this implementation and by the
  // literal one: the distributions of the output length and of the first
  // three output symbols (k marks a missing one) must agree.
  constexpr std::size_t kLength = 64;
  constexpr std::size_t kRuns = kSymbols / kLength;
  HashSeedSource seeds(14, 0, 1, 1);
  ScopedSeedSource scope(&seeds);
  for (const unsigned int k : {3u, 4u, 5u}) {
    SCOPED_TRACE("k = " + std::to_string(k));
    Word seq(kLength);
    for (std::size_t i = 0; i < kLength; ++i)
      seq[i] = static_cast<std::uint32_t>((i * 7 + i / 3) % k);
    const std::size_t heads = (k + 1) * (k + 1) * (k + 1);
    std::vector<double> length_new(kLength + 1, 0.0), length_old = length_new;
    std::vector<double> head_new(heads, 0.0), head_old = head_new;
    auto head = [k](const Word& w) {
      std::size_t cell = 0;
      for (std::size_t i = 0; i < 3; ++i)
        cell = cell * (k + 1) + (i < w.size() ? w[i].value : k);
      return cell;
    };
    std::vector<Word> copies;
    Word out;
    for (std::size_t run = 0; run < kRuns; ++run) {
      set_draw_position(static_cast<std::uint32_t>(run), k);
      inversion(seq, k, copies, out);
      ++length_new[out.size()];
      ++head_new[head(out)];
      const Word old = literal_inversion(seq, k, run * 8 + k);
      ++length_old[old.size()];
      ++head_old[head(old)];
    }
    const auto lengths = homogeneity(length_new, length_old);
    EXPECT_TRUE(lengths.pass()) << "lengths: " << lengths.text();
    const auto firsts = homogeneity(head_new, head_old);
    EXPECT_TRUE(firsts.pass()) << "first symbols: " << firsts.text();
    EXPECT_GT(firsts.dof, 10.0);
  }
}

}  // namespace

// The segmented forms: one segment is the stream operation itself, bit for
// bit; a binary selection over segments whose lengths are whole words of
// draws uses the draws of the joined stream; every other segment boundary
// only ends a segment's part of the result.
TEST(SegmentedSelectionTest, OneSegmentIsTheStreamOperation) {
  testing_util::FixedSeedSource seeds;
  ScopedSeedSource scope(&seeds);
  std::mt19937 gen(5);
  for (const unsigned int k : {1u, 2u, 3u, 4u, 7u}) {
    Word seq(500);
    for (symbol& s : seq) s = static_cast<std::uint32_t>(gen() % k);
    const std::vector<std::size_t> whole = {seq.size()};
    Word plain, segmented;
    std::vector<std::size_t> ends;
    random_selection(seq, k, kTargetSelection, plain);
    random_selection(seq, whole, k, kTargetSelection, segmented, ends);
    EXPECT_EQ(plain, segmented) << k;
    EXPECT_EQ(std::vector<std::size_t>{plain.size()}, ends) << k;
    std::vector<Word> copies;
    std::vector<std::vector<std::size_t>> copy_ends;
    inversion(seq, k, copies, plain);
    inversion(seq, whole, k, copies, copy_ends, segmented, ends);
    EXPECT_EQ(plain, segmented) << k;
    EXPECT_EQ(std::vector<std::size_t>{plain.size()}, ends) << k;
  }
}

TEST(SegmentedSelectionTest, DrawsGoOnFromSegmentToSegment) {
  testing_util::FixedSeedSource seeds;
  ScopedSeedSource scope(&seeds);
  std::mt19937 gen(6);
  Word seq(96);
  for (symbol& s : seq) s = static_cast<std::uint32_t>(gen() % 2);
  // Binary draws: 32 per word, so segments of 32 and 64 use the words the
  // joined stream would.
  Word joined, segmented;
  std::vector<std::size_t> ends;
  random_selection(seq, 2, kTargetSelection, joined);
  random_selection(seq, {32, 96}, 2, kTargetSelection, segmented, ends);
  EXPECT_EQ(joined, segmented);
  Word first;
  random_selection(Word(seq.begin(), seq.begin() + 32), 2, kTargetSelection,
                   first);
  EXPECT_EQ((std::vector<std::size_t>{first.size(), joined.size()}), ends);
  // The binary inversion exchanges what the selection keeps.
  Word inverted;
  std::vector<Word> copies;
  std::vector<std::vector<std::size_t>> copy_ends;
  inversion(seq, {32, 96}, 2, copies, copy_ends, inverted, ends);
  Word exchanged;
  random_selection(seq, 2, kInversionSelection, exchanged);
  for (symbol& s : exchanged) s = symbol(1u - s.value);
  EXPECT_EQ(exchanged, inverted);
}

TEST(SegmentedSelectionTest, InversionCombinesCopiesWithinEachSegment) {
  testing_util::FixedSeedSource seeds;
  ScopedSeedSource scope(&seeds);
  // k = 3: two copies per segment; each output symbol is the one symbol
  // neither copy shows at a position of its segment, so each segment's
  // part is no longer than its shorter copy part, and empty segments give
  // empty parts.
  std::mt19937 gen(8);
  Word seq(300);
  for (symbol& s : seq) s = static_cast<std::uint32_t>(gen() % 3);
  const std::vector<std::size_t> ends = {0, 100, 100, 250, 300};
  Word out;
  std::vector<std::size_t> out_ends;
  std::vector<Word> copies;
  std::vector<std::vector<std::size_t>> copy_ends;
  inversion(seq, ends, 3, copies, copy_ends, out, out_ends);
  ASSERT_EQ(ends.size(), out_ends.size());
  ASSERT_EQ(2u, copy_ends.size());
  std::size_t begin = 0;
  for (std::size_t g = 0; g < ends.size(); ++g) {
    const std::size_t c0 = g == 0 ? 0 : copy_ends[0][g - 1];
    const std::size_t c1 = g == 0 ? 0 : copy_ends[1][g - 1];
    const std::size_t shortest =
        std::min(copy_ends[0][g] - c0, copy_ends[1][g] - c1);
    std::size_t j = begin;
    for (std::size_t i = 0; i < shortest; ++i) {
      const std::uint32_t a = copies[0][c0 + i].value;
      const std::uint32_t b = copies[1][c1 + i].value;
      if (a == b) continue;
      ASSERT_LT(j, out_ends[g]);
      EXPECT_EQ(3u - a - b, out[j].value);
      ++j;
    }
    EXPECT_EQ(out_ends[g], j) << "segment " << g;
    begin = out_ends[g];
  }
  EXPECT_EQ(0u, out_ends[0]);
  EXPECT_EQ(out_ends[1], out_ends[2]);
}
