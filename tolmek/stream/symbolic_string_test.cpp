/*
 * Tests for Symbolic_string_: shortlex word succession, alphabet counting, agreement, random
 * selection, inversion and both printers. Tests that check exact draws install a FixedSeedSource
 * through ScopedSeedSource and rebuild the expected draws from replica of the same operation, so
 * the stream's results can be compared symbol by symbol. The source's log shows which generators a
 * call set up, so it also pins down how many generators each operation creates.
 */
#include "tolmek/stream/symbolic_string.h"

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gsl/gsl_rng.h>
#include <gtest/gtest.h>

#include "tests/fixed_seed_source.h"
#include "tolmek/stream/random_bits.h"

namespace {

using testing_util::FixedSeedSource;
using testing_util::replica;
using Word = std::vector<symbol>;

// Takes the word by value so that braced lists and temporaries can be passed to the constructor,
// which needs a non-const reference.
Symbolic_string_ stream_of(Word s, unsigned int k) {
  return Symbolic_string_(s, k);
}

// Renders a word for failure messages: {1, 2} gives "[1,2,]".
std::string text(const Word& w) {
  std::string t;
  for (const symbol s : w) t += std::to_string(s.value) + ",";
  return "[" + t + "]";
}

// The first n draws in 0..k-1 of a selection by operation `op` under a
// FixedSeedSource: the words of its generator as one string of bits, lowest
// bit of each word first, cut into pieces of ceil(log2 k) bits; pieces of k
// or more are passed over.
std::vector<std::uint32_t> expected_draws(std::size_t n, unsigned int k,
                                          std::uint32_t op) {
  auto r = replica(op);
  RandomWords words(r.get());
  unsigned int b = 0;
  while ((1ull << b) < k) ++b;
  std::vector<int> bits;  // the bit string, drawn as needed
  std::size_t used = 0;
  // Tops the bit buffer up by whole 32-bit words only when fewer than b unread bits remain, so a
  // piece can span two words. With b = 0 it never draws and always returns 0.
  auto next_piece = [&]() {
    while (bits.size() < used + b) {
      const std::uint32_t w = words.word();
      for (int i = 0; i < 32; ++i) bits.push_back((w >> i) & 1u);
    }
    std::uint32_t v = 0;
    for (unsigned int i = 0; i < b; ++i)
      v |= static_cast<std::uint32_t>(bits[used + i]) << i;
    used += b;
    return v;
  };
  std::vector<std::uint32_t> draws;
  while (draws.size() < n) {
    const std::uint32_t v = next_piece();
    // Rejection step: for k = 5, the 3-bit pieces 5, 6 and 7 are passed over and do not count as
    // draws.
    if (v < k) draws.push_back(v);
  }
  return draws;
}

// The selection operation `op` makes of `seq` under a FixedSeedSource.
Word expected_selection(const Word& seq, unsigned int k, std::uint32_t op) {
  const std::vector<std::uint32_t> d = expected_draws(seq.size(), k, op);
  Word kept;
  for (std::size_t i = 0; i < seq.size(); ++i)
    if (d[i] == seq[i].value) kept.push_back(seq[i]);
  return kept;
}

// A fixed mixed stream over 0..k-1 (no randomness needed).
Word mixed(std::size_t n, unsigned int k) {
  Word w;
  // The formula depends on i only, so expectations are reproducible. For k = 2, i = 0..5 gives
  // 0,1,0,0,1,0.
  for (std::size_t i = 0; i < n; ++i) w.push_back((i * 7 + i / 3) % k);
  return w;
}

TEST(SymbolicStringTest, IncWalksWordsInShortlexOrder) {
  struct Case {
    unsigned int k;
    Word from, to;
  };
  // The last case shows that an out-of-range symbol is treated as k-1 and carries.
  const Case kCases[] = {
      {2, {}, {0}},
      {2, {0}, {1}},
      {2, {1}, {0, 0}},
      {2, {0, 1}, {1, 0}},
      {2, {1, 1}, {0, 0, 0}},
      {1, {}, {0}},
      {1, {0}, {0, 0}},
      {1, {0, 0}, {0, 0, 0}},
      {3, {0, 2, 2}, {1, 0, 0}},  // carry through two places
      {3, {2, 1, 2}, {2, 2, 0}},
      {2, {0, 5}, {1, 0}},  // a symbol above k-1 carries like k-1
  };
  for (const auto& c : kCases) {
    Symbolic_string_ s = stream_of({}, c.k);
    Word w = c.from;
    // inc must return a reference to the very vector it was given.
    Word& back = s.inc(w);
    EXPECT_EQ(&w, &back);
    EXPECT_EQ(c.to, w) << "k=" << c.k << " from " << text(c.from);
  }
}

TEST(SymbolicStringTest, IncEnumeratesEveryWordOfALengthOnce) {
  Symbolic_string_ s = stream_of({}, 3);
  Word w(2, symbol(0));
  std::vector<Word> seen;
  // Stops when [2,2] carries into the three-symbol word. That leaves 3^2 = 9 words, each strictly
  // above the one before.
  while (w.size() == 2) {
    seen.push_back(w);
    s.inc(w);
  }
  ASSERT_EQ(9u, seen.size());
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_LT(seen[i - 1], seen[i]);
  EXPECT_EQ(Word({0, 0, 0}), w);
}

TEST(SymbolicStringTest, AlphabetCountsDistinctSymbolsButNotMissing) {
  // kMissingSymbol - 1 is an ordinary value and counts once; only kMissingSymbol itself is left
  // out.
  const std::pair<Word, unsigned int> kCases[] = {
      {{}, 0},
      {{kMissingSymbol, kMissingSymbol}, 0},
      {{0, 2, 5, 2}, 3},
      {{3, kMissingSymbol, 3, 1}, 2},
      {{kMissingSymbol - 1, kMissingSymbol}, 1},
  };
  for (auto [seq, want] : kCases) {
    const Symbolic_string_ stream(seq);
    EXPECT_EQ(want, stream.alphabet_size) << text(seq);
    EXPECT_EQ(seq, stream.seq) << text(seq);
  }
}

TEST(SymbolicStringTest, AgreementKeepsEqualPositionsWithLeftAlphabet) {
  struct Case {
    Word a;
    unsigned int ka;
    Word b;
    unsigned int kb;
    Word want;
  };
  // First case: the comparison covers the shorter length 4, and positions 0, 2 and 3 agree, giving
  // {0,1,0}. The result keeps the left alphabet even when kb is larger.
  const Case kCases[] = {
      {{0, 1, 1, 0, 2}, 3, {0, 0, 1, 0}, 2, {0, 1, 0}},
      {{0, 0, 1}, 2, {0, 0, 1, 1, 1}, 5, {0, 0, 1}},
      {{0, 1}, 2, {1, 0}, 2, {}},
      {{0, 1, 2}, 4, {}, 2, {}},
      {{}, 7, {0, 1}, 2, {}},
  };
  for (const auto& c : kCases) {
    Symbolic_string_ a = stream_of(c.a, c.ka);
    const Symbolic_string_ b = stream_of(c.b, c.kb);
    const Symbolic_string_ r = a + b;
    EXPECT_EQ(c.want, r.seq) << text(c.a) << " + " << text(c.b);
    EXPECT_EQ(c.ka, r.alphabet_size) << text(c.a) << " + " << text(c.b);
    EXPECT_EQ(c.a, a.seq);
    EXPECT_EQ(c.b, b.seq);
  }
}

TEST(SymbolicStringTest, RandomSelectionOfAlphabetOneKeepsOnlyZeros) {
  // With k = 1 every draw is 0, so exactly the zeros survive and the 1 and 3 are dropped.
  Symbolic_string_ s = stream_of({0, 0, 1, 0, 3, 0}, 1);
  const Symbolic_string_ r = ~s;
  EXPECT_EQ(Word({0, 0, 0, 0}), r.seq);
  EXPECT_EQ(1u, r.alphabet_size);
  EXPECT_EQ(Word({0, 0, 1, 0, 3, 0}), s.seq);
}

TEST(SymbolicStringTest, RandomSelectionOfEmptyStreamSetsUpButDrawsNothing) {
  FixedSeedSource source;
  ScopedSeedSource scope(&source);
  Symbolic_string_ s = stream_of({}, 3);
  const Symbolic_string_ r = ~s;
  EXPECT_TRUE(r.seq.empty());
  EXPECT_EQ(3u, r.alphabet_size);
  // A generator is still set up for an empty stream, even though no draw is made.
  EXPECT_EQ(std::vector<std::string>{"generator 3"}, source.log);
}

TEST(SymbolicStringTest, RandomSelectionDrawsOncePerSymbolFromItsGenerator) {
  // Whole draws per word (k = 2, 4, 16, 256, 65536), draws across words
  // (k = 8, 32) and drawn again (k = 3, 5, 1000); lengths that end inside a
  // word.
  const unsigned int kAlphabets[] = {2, 4, 16, 256, 65536, 8, 32, 3, 5, 1000};
  // Each k is paired with a length of 301, which ends inside a generator word for these piece
  // widths.
  for (const unsigned int k : kAlphabets) {
    FixedSeedSource source;
    ScopedSeedSource scope(&source);
    const Word seq = mixed(301, k);
    Symbolic_string_ s = stream_of(seq, k);
    const Symbolic_string_ r = ~s;
    EXPECT_EQ(expected_selection(seq, k, kTargetSelection), r.seq) << k;
    EXPECT_EQ(k, r.alphabet_size);
    EXPECT_EQ(std::vector<std::string>{"generator 3"}, source.log);

    // A stream that equals the draws at even positions and differs at odd
    // ones keeps exactly its even positions, however large k.
    const std::vector<std::uint32_t> d =
        expected_draws(77, k, kTargetSelection);
    Word matched, even;
    for (std::size_t i = 0; i < d.size(); ++i) {
      // For k >= 2, (d + 1) % k never equals d, so odd positions can never match.
      matched.push_back(i % 2 == 0 ? d[i] : (d[i] + 1) % k);
      if (i % 2 == 0) even.push_back(d[i]);
    }
    Symbolic_string_ m = stream_of(matched, k);
    EXPECT_EQ(even, (~m).seq) << k;
  }
}

// No fixed source is installed here. Each kept count is binomial with p = 1/k; for k = 2 that is a
// mean of 50000 and a deviation of about 158, so the tolerance is about 949.
TEST(SymbolicStringTest, RandomSelectionKeepsEachSymbolWithProbabilityOneInK) {
  // Six standard deviations: a false alarm is about one in 10^8 runs.
  constexpr std::size_t kLength = 100000;
  for (const unsigned int k : {2u, 3u, 5u}) {
    Word seq;
    for (std::size_t i = 0; i < kLength; ++i) seq.push_back(i % k);
    Symbolic_string_ s = stream_of(seq, k);
    const Symbolic_string_ r = ~s;
    std::vector<double> kept(k, 0.0);
    for (const symbol c : r.seq) {
      ASSERT_LT(c.value, k);
      ++kept[c.value];
    }
    const double q = 1.0 / k;
    const double n = static_cast<double>(kLength);
    EXPECT_NEAR(n * q, static_cast<double>(r.seq.size()),
                6 * std::sqrt(n * q * (1 - q)))
        << k;
    // The input cycles through 0..k-1, so each value occurs about n/k times. For k = 3 the 33333.3
    // used is an approximation of 33334 or 33333.
    const double per = n / k;
    for (unsigned int v = 0; v < k; ++v) {
      EXPECT_NEAR(per * q, kept[v], 6 * std::sqrt(per * q * (1 - q)))
          << "symbol " << v << " of " << k;
    }
  }
}

TEST(SymbolicStringTest, InversionOfTwoSymbolsExchangesTheOneCopy) {
  FixedSeedSource source;
  ScopedSeedSource scope(&source);
  const Word seq = mixed(200, 2);
  Symbolic_string_ s = stream_of(seq, 2);
  const Symbolic_string_ r = !s;
  // With k = 2 there is a single copy, and the one symbol it does not show at a position is the
  // other one, 1 - c.
  Word want = expected_selection(seq, 2, kInversionSelection);
  for (symbol& c : want) c = 1 - c.value;
  ASSERT_FALSE(want.empty());
  EXPECT_EQ(want, r.seq);
  EXPECT_EQ(2u, r.alphabet_size);
  EXPECT_EQ(seq, s.seq);
  EXPECT_EQ(std::vector<std::string>{"generator 64"}, source.log);
}

TEST(SymbolicStringTest,
     InversionOfThreeSymbolsSkipsPositionsWhereCopiesAgree) {
  FixedSeedSource source;
  ScopedSeedSource scope(&source);
  const Word seq = mixed(300, 3);
  Symbolic_string_ s = stream_of(seq, 3);
  const Symbolic_string_ r = !s;

  // The two copies come from consecutive operations, kInversionSelection and the one after it.
  // Where they differ, the absent symbol is 3 - a - b; for example, 0 and 2 give 1.
  const Word c1 = expected_selection(seq, 3, kInversionSelection);
  const Word c2 = expected_selection(seq, 3, kInversionSelection + 1);
  Word want;
  for (std::size_t i = 0; i < std::min(c1.size(), c2.size()); ++i) {
    if (c1[i] != c2[i]) want.push_back(3 - c1[i].value - c2[i].value);
  }
  // Guards that at least one position agrees, so the skipping branch is actually exercised.
  ASSERT_LT(want.size(), std::min(c1.size(), c2.size())) << "some agree";
  EXPECT_EQ(want, r.seq);
  EXPECT_EQ(3u, r.alphabet_size);
  EXPECT_EQ(std::vector<std::string>({"generator 64", "generator 65"}),
            source.log);
}

TEST(SymbolicStringTest, InversionYieldsOnlyTheSymbolNoCopyCanShow) {
  // Copies of a stream of 0 and 1 show only 0 and 1: where they differ the
  // inversion is 2, where they agree nothing. Copies of a constant stream
  // always agree.
  Word alternating;
  for (int i = 0; i < 3000; ++i) alternating.push_back(i % 2);
  Symbolic_string_ s = stream_of(alternating, 3);
  const Symbolic_string_ r = !s;
  EXPECT_FALSE(r.seq.empty());
  // The result cannot be longer than the shorter copy, and each copy keeps about a third of 3000
  // symbols; 200 is slack for chance.
  EXPECT_LE(r.seq.size(), alternating.size() / 3 + 200);
  for (const symbol c : r.seq) ASSERT_EQ(2u, c.value);

  Symbolic_string_ constant = stream_of(Word(3000, symbol(0)), 3);
  EXPECT_TRUE((!constant).seq.empty());
}

TEST(SymbolicStringTest, InversionOfTinyAlphabetsDrawsNothing) {
  FixedSeedSource source;
  ScopedSeedSource scope(&source);
  // Alphabet 1 returns zeros as long as the input, and alphabet 0 returns an empty stream; the
  // empty log shows that neither set up a generator.
  Symbolic_string_ one = stream_of({0, 0, 0, 0}, 1);
  const Symbolic_string_ r1 = !one;
  EXPECT_EQ(Word(4, symbol(0)), r1.seq);
  EXPECT_EQ(1u, r1.alphabet_size);

  Symbolic_string_ none = stream_of({}, 0);
  const Symbolic_string_ r0 = !none;
  EXPECT_TRUE(r0.seq.empty());
  EXPECT_EQ(0u, r0.alphabet_size);
  EXPECT_TRUE(source.log.empty());
}

TEST(SymbolicStringTest, StreamPrinterWritesHexAndLeavesHexMode) {
  Word w{10, 3};
  std::ostringstream os;
  // The printer sets hex on os itself, so the later 255 comes out as ff.
  os << Symbolic_string_(w, 11);
  EXPECT_EQ("a 3 ", os.str());
  os << 255;
  EXPECT_EQ("a 3 ff", os.str());
}

TEST(SymbolicStringTest, WordPrinterUsesTheCurrentBase) {
  Word w{10, 3};
  std::ostringstream dec;
  // The word printer does not change the base: decimal by default, hex only when the caller sets
  // it. An empty word writes nothing.
  dec << w;
  EXPECT_EQ("10 3 ", dec.str());
  std::ostringstream hex;
  hex << std::hex << w;
  EXPECT_EQ("a 3 ", hex.str());
  Word empty;
  std::ostringstream none;
  none << empty;
  EXPECT_EQ("", none.str());
}

}  // namespace
