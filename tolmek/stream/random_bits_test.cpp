#include "tolmek/stream/random_bits.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gsl/gsl_rng.h>
#include <gtest/gtest.h>

#include "tests/chi_square.h"
#include "tolmek/stream/random_source.h"

namespace {

using testing_util::goodness_of_fit;

std::unique_ptr<gsl_rng, GeneratorDeleter> make(const gsl_rng_type* type,
                                                unsigned long seed) {
  std::unique_ptr<gsl_rng, GeneratorDeleter> r(gsl_rng_alloc(type));
  gsl_rng_set(r.get(), seed);
  return r;
}

std::vector<const gsl_rng_type*> all_types() {
  std::vector<const gsl_rng_type*> types;
  for (const gsl_rng_type** t = gsl_rng_types_setup(); *t != nullptr; ++t)
    types.push_back(*t);
  return types;
}

TEST(RandomWordsTest, GeneratorOfTwoToThe32ValuesGivesItsOwnDraws) {
  auto a = make(gsl_rng_mt19937, 42);
  auto b = make(gsl_rng_mt19937, 42);
  RandomWords words(a.get());
  EXPECT_EQ(32u, words.bits_per_draw());
  for (int i = 0; i < 2000; ++i)
    ASSERT_EQ(gsl_rng_get(b.get()), words.word()) << "word " << i;
}

TEST(RandomWordsTest, OtherTypesJoinTheHighBitsOfAcceptedDraws) {
  // Reference: each draw less the minimum, refused at or above 2^b (b the
  // largest with 2^b values in the range), contributes its top min(b, 16)
  // bits, earliest draw lowest.
  for (const gsl_rng_type* type : all_types()) {
    SCOPED_TRACE(type->name);
    auto a = make(type, 5);
    auto b = make(type, 5);
    const std::uint64_t span =
        static_cast<std::uint64_t>(gsl_rng_max(a.get()) -
                                   gsl_rng_min(a.get())) +
        1;
    unsigned int uniform = 0;
    while (uniform < 32 && (std::uint64_t{2} << uniform) <= span) ++uniform;
    const std::string name = type->name;
    const bool whole = name.rfind("mt19937", 0) == 0;
    const unsigned int width = whole ? 32 : std::min(uniform, 16u);
    RandomWords words(a.get());
    ASSERT_EQ(width, words.bits_per_draw());
    std::vector<int> bits;
    std::size_t used = 0;
    for (int i = 0; i < 300; ++i) {
      while (bits.size() < used + 32) {
        const std::uint64_t v = gsl_rng_get(b.get()) - gsl_rng_min(b.get());
        if (v >> uniform != 0) continue;
        for (unsigned int j = uniform - width; j < uniform; ++j)
          bits.push_back((v >> j) & 1u);
      }
      std::uint32_t want = 0;
      for (unsigned int j = 0; j < 32; ++j)
        want |= static_cast<std::uint32_t>(bits[used + j]) << j;
      used += 32;
      ASSERT_EQ(want, words.word()) << "word " << i;
    }
  }
}

TEST(RandomWordsTest, EveryGslTypeGivesUniformIndependentBits) {
  // 2^16 words per type. Each of the four byte positions takes each of the
  // 256 values equally often: a type whose draws were taken whole although
  // they have fewer than 32 bits would leave its top bytes stuck. The low
  // four bits of two consecutive words take each of the 256 pairs equally
  // often: the low bits of a linear congruential type repeat every few
  // draws. Chi-square at a false-alarm rate of 10^-6. Left out of the
  // second test: randu and slatec, whose high bits too follow one another
  // closely (the textbook examples of poor generators).
  constexpr int kWords = 1 << 16;
  for (const gsl_rng_type* type : all_types()) {
    SCOPED_TRACE(type->name);
    const std::string name = type->name;
    const bool poor = name == "randu" || name == "slatec";
    auto r = make(type, 2024);
    RandomWords words(r.get());
    std::vector<double> bytes(4 * 256, 0.0);
    std::vector<double> pairs(256, 0.0);
    std::uint32_t previous = 0;
    for (int i = 0; i < kWords; ++i) {
      const std::uint32_t w = words.word();
      for (int p = 0; p < 4; ++p) ++bytes[p * 256 + ((w >> (8 * p)) & 0xffu)];
      if (i % 2 == 1) ++pairs[(previous & 0xfu) * 16 + (w & 0xfu)];
      previous = w;
    }
    const auto c =
        goodness_of_fit(bytes, std::vector<double>(4 * 256, kWords / 256.0), 4);
    EXPECT_TRUE(c.pass()) << "bytes: " << c.text();
    const auto d =
        goodness_of_fit(pairs, std::vector<double>(256, kWords / 512.0));
    if (!poor) {
      EXPECT_TRUE(d.pass()) << "pairs of low bits: " << d.text();
    }
  }
}

TEST(RandomWordsTest, UsableSeedsKeepEveryTypeGoingAndAStuckOneIsReported) {
  // minstd set with 2^31 - 1 repeats 0, below its minimum, for ever.
  auto stuck = make(gsl_rng_minstd, 2147483647ul);
  RandomWords none(stuck.get());
  EXPECT_THROW(none.word(), RandomBitsError);
  // Seeds that make some type stick (or crash, for ran1 above 2^32) are
  // moved into the range where every type works.
  const unsigned long kSeeds[] = {
      0ul,          2147483647ul, 2147483648ul,         4294967294ul,
      4294967295ul, 2147483563ul, 6997170735181034856ul};
  for (const gsl_rng_type* type : all_types()) {
    for (const unsigned long seed : kSeeds) {
      SCOPED_TRACE(std::string(type->name) + " " + std::to_string(seed));
      const unsigned long usable = usable_seed(seed);
      ASSERT_GE(usable, 1ul);
      ASSERT_LE(usable, 2147483562ul);
      auto r = make(type, usable);
      RandomWords words(r.get());
      std::set<std::uint32_t> distinct;
      for (int i = 0; i < 50; ++i) distinct.insert(words.word());
      EXPECT_GT(distinct.size(), 45u);
    }
  }
}

TEST(RandomBitStreamTest, PiecesFollowOneAnotherAcrossWords) {
  auto a = make(gsl_rng_mt19937, 9);
  auto b = make(gsl_rng_mt19937, 9);
  RandomWords words(a.get());
  RandomBitStream bits(words);
  const std::uint64_t w0 = gsl_rng_get(b.get());
  const std::uint64_t w1 = gsl_rng_get(b.get());
  const std::uint64_t w2 = gsl_rng_get(b.get());
  const std::uint64_t low = w0 | (w1 << 32);  // bits 0..63 of the stream
  EXPECT_EQ(0u, bits.take(0));
  EXPECT_EQ(low & 0x7u, bits.take(3));
  EXPECT_EQ((low >> 3) & 0x1fffffffu, bits.take(29));           // ends word 0
  EXPECT_EQ((low >> 32) & 0x1ffffu, bits.take(17));             // word 1
  EXPECT_EQ((low >> 49) | ((w2 & 0x3u) << 15), bits.take(17));  // spans 1, 2
  EXPECT_EQ((w2 >> 2) & 0xffffffu, bits.take(24));
}

TEST(RandomBitStreamTest, UniformTakesCeilLog2BitsAndRefusesTheRest) {
  struct Case {
    std::uint32_t k;
    unsigned int bits;
  };
  const Case kCases[] = {{1, 0},     {2, 1},     {3, 2},
                         {4, 2},     {5, 3},     {1000, 10},
                         {1024, 10}, {1025, 11}, {0xffffffffu, 32}};
  for (const Case& c : kCases) {
    EXPECT_EQ(c.bits, RandomBitStream::bits_for(c.k)) << c.k;
    auto a = make(gsl_rng_mt19937, c.k);
    auto b = make(gsl_rng_mt19937, c.k);
    RandomWords wa(a.get());
    RandomWords wb(b.get());
    RandomBitStream drawn(wa);
    RandomBitStream raw(wb);
    for (int i = 0; i < 200; ++i) {
      std::uint32_t want = raw.take(c.bits);
      while (want >= c.k) want = raw.take(c.bits);
      ASSERT_EQ(want, drawn.uniform(c.k)) << c.k << " draw " << i;
    }
  }
}

TEST(RandomBitStreamTest, WordBelowDrawsOnlyTheBytesThatDecide) {
  // The word w is made of the next four bytes, most significant first. For
  // thresholds around w the answer is w < t, and the bytes after the first
  // one that differs from t's are left for the next request.
  auto probe = make(gsl_rng_mt19937, 77);
  RandomWords probe_words(probe.get());
  RandomBitStream probe_bits(probe_words);
  std::uint32_t b[4];
  for (std::uint32_t& x : b) x = probe_bits.take(8);
  const std::uint64_t w =
      (std::uint64_t{b[0]} << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
  const std::uint64_t marker = probe_bits.take(8);  // the fifth byte
  struct Case {
    std::uint64_t t;
    int bytes;  // drawn
  };
  const Case kCases[] = {
      {w, 4},
      {w + 1, 4},
      {w ^ 0xffu, 4},
      {w ^ 0xff00u, 3},
      {w ^ 0xff0000u, 2},
      {w ^ 0xff000000u, 1},
      {0, 0},
      {std::uint64_t{1} << 32, 0},
  };
  for (const Case& c : kCases) {
    auto r = make(gsl_rng_mt19937, 77);
    RandomWords words(r.get());
    RandomBitStream bits(words);
    EXPECT_EQ(w < c.t, bits.word_below(c.t)) << std::hex << c.t;
    const std::uint32_t after = bits.take(8);
    EXPECT_EQ(c.bytes < 4 ? b[c.bytes] : marker, after) << std::hex << c.t;
  }
}

TEST(EmissionThresholdTest, CountsTheWordsAtOrBelowTheSum) {
  constexpr std::uint64_t kAll = std::uint64_t{1} << 32;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double sum;
    std::uint64_t want;
  };
  const Case kCases[] = {
      {nan, 0},
      {-0.25, 0},
      {0.0, 1},  // the word 0 is 0 / 2^32, which a sum of 0 reaches
      {1e-300, 1},
      {std::ldexp(1.0, -32), 2},
      {std::nextafter(std::ldexp(1.0, -32), 0.0), 1},
      {0.5, (kAll >> 1) + 1},
      {std::nextafter(0.5, 0.0), kAll >> 1},
      {1.0 - std::ldexp(1.0, -31), kAll - 1},
      {1.0 - std::ldexp(1.0, -32), kAll},
      {1.0, kAll},
      {7.5, kAll},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(c.want, emission_threshold(c.sum)) << c.sum;
  // With a generator of 2^32 values the comparison is the one of the word's
  // uniform number w / 2^32 with the sum.
  auto r = make(gsl_rng_mt19937, 3);
  for (int i = 0; i < 1000; ++i) {
    const std::uint32_t w = static_cast<std::uint32_t>(gsl_rng_get(r.get()));
    const double u = w / 4294967296.0;
    for (const double sum : {u, std::nextafter(u, 0.0), std::nextafter(u, 1.0)})
      ASSERT_EQ(sum >= u, w < emission_threshold(sum)) << w;
  }
}

}  // namespace
