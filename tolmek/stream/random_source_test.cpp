#include "tolmek/stream/random_source.h"

#include <climits>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tolmek/stream/selection.h"

namespace {

// Makes `type` GSL's default generator type for the lifetime of the object.
class ScopedDefaultType {
 public:
  explicit ScopedDefaultType(const gsl_rng_type* type) {
    gsl_environment_setup();  // so that it cannot overwrite the default later
    previous_ = gsl_rng_default;
    gsl_rng_default = type;
  }
  ~ScopedDefaultType() { gsl_rng_default = previous_; }

 private:
  const gsl_rng_type* previous_;
};

}  // namespace

TEST(RandomSeedTest, UnseededGeneratorsFromTwoThreadsDrawDifferently) {
  // Generators set up without a seed source, many in the same microsecond
  // and on two threads, must not repeat one another's draws: their first two
  // outputs (64 bits) would collide by chance with probability about 1e-14.
  constexpr int kPerThread = 2000;
  gsl_environment_setup();
  auto first_draws =
      [](std::vector<std::pair<unsigned long, unsigned long>>& out) {
        for (auto& v : out) {
          gsl_rng* r = make_generator(kGenerate);
          v.first = gsl_rng_get(r);
          v.second = gsl_rng_get(r);
          gsl_rng_free(r);
        }
      };
  std::vector<std::pair<unsigned long, unsigned long>> a(kPerThread),
      b(kPerThread);
  std::thread ta([&] { first_draws(a); });
  std::thread tb([&] { first_draws(b); });
  ta.join();
  tb.join();
  std::set<std::pair<unsigned long, unsigned long>> all(a.begin(), a.end());
  all.insert(b.begin(), b.end());
  EXPECT_EQ(all.size(), 2u * kPerThread);
}

TEST(HashSeedSourceTest, SurrogatesDrawFromTheirOwnSeeds) {
  const DrawPosition at{3, 4};
  HashSeedSource observed(7, 0, 1, 1), explicit_zero(7, 0, 1, 1, 0);
  HashSeedSource first(7, 0, 1, 1, 1), second(7, 0, 1, 1, 2);
  EXPECT_EQ(observed.generator_seed(kGenerate, at),
            explicit_zero.generator_seed(kGenerate, at));
  EXPECT_NE(observed.generator_seed(kGenerate, at),
            first.generator_seed(kGenerate, at));
  EXPECT_NE(first.generator_seed(kGenerate, at),
            second.generator_seed(kGenerate, at));
}

TEST(HashSeedSourceTest, SameKeySameSeedOtherKeyOtherSeed) {
  HashSeedSource s1(7, 0, 1, 1), s2(7, 0, 1, 1), s3(8, 0, 1, 1);
  const DrawPosition at{3, 4};
  EXPECT_EQ(s1.generator_seed(kGenerate, at), s2.generator_seed(kGenerate, at));
  EXPECT_NE(s1.generator_seed(kGenerate, at), s3.generator_seed(kGenerate, at));
  EXPECT_NE(s1.generator_seed(kGenerate, at),
            s1.generator_seed(kTargetSelection, at));
  EXPECT_NE(s1.generator_seed(kGenerate, at),
            s1.generator_seed(kGenerate, DrawPosition{3, 5}));
  EXPECT_EQ(s1.start_draw(kGenerateStart, at),
            s2.start_draw(kGenerateStart, at));
}

TEST(ScopedSeedSourceTest, InstalledSourceSeedsGenerators) {
  HashSeedSource src(1, 2, 3, 4);
  unsigned long first = 0, second = 0;
  {
    ScopedSeedSource scope(&src);
    set_draw_position(5, 6);
    gsl_rng* r = make_generator(kGenerate);
    first = gsl_rng_get(r);
    gsl_rng_free(r);
  }
  {
    ScopedSeedSource scope(&src);
    set_draw_position(5, 6);
    gsl_rng* r = make_generator(kGenerate);
    second = gsl_rng_get(r);
    gsl_rng_free(r);
  }
  EXPECT_EQ(first, second);
}

// Ranges around the spans of the generator types: the smallest type ("uni")
// spans 32766 values, several span 2^24, and rand() stands for 2^31.
const std::uint32_t kRanges[] = {1,        2,           4096,
                                 32766,    32767,       (1u << 24) + 1,
                                 1u << 31, 4000000000u, UINT32_MAX};

TEST(UniformBelowTest, EveryTypeDrawsInsideEveryRange) {
  for (const gsl_rng_type** t = gsl_rng_types_setup(); *t != nullptr; ++t) {
    gsl_rng* r = gsl_rng_alloc(*t);
    gsl_rng* twin = gsl_rng_alloc(*t);
    gsl_rng_set(r, 12345);
    gsl_rng_set(twin, 12345);
    const unsigned long span = gsl_rng_max(r) - gsl_rng_min(r);
    for (const std::uint32_t n : kRanges) {
      for (int i = 0; i < 50; ++i) {
        const std::uint32_t v = uniform_below(r, n);
        ASSERT_LT(v, n) << (*t)->name << " n=" << n;
        // Within the type's range: exactly GSL's own draw.
        if (n <= span) {
          ASSERT_EQ(v, gsl_rng_uniform_int(twin, n)) << (*t)->name;
        } else {
          gsl_rng_memcpy(twin, r);
        }
      }
    }
    gsl_rng_free(twin);
    gsl_rng_free(r);
  }
}

TEST(UniformBelowTest, ComposedDrawsAreUniform) {
  // n = 100000 needs two draws of "uni" (32766 values each). Ten equal bins
  // of 100000 draws expect 10000 each with a standard deviation near 95; a
  // bias towards the low values of each digit would show far beyond 800.
  gsl_rng* r = gsl_rng_alloc(gsl_rng_uni);
  gsl_rng_set(r, 7);
  constexpr std::uint32_t kN = 100000;
  std::vector<int> bins(10, 0);
  for (int i = 0; i < 100000; ++i) ++bins[uniform_below(r, kN) / (kN / 10)];
  gsl_rng_free(r);
  for (std::size_t b = 0; b < bins.size(); ++b)
    EXPECT_NEAR(bins[b], 10000, 800) << "bin " << b;
}

TEST(UniformBelowTest, SeededStartDrawsAndSelectionsWorkWithEveryType) {
  const std::vector<symbol> seq(200, symbol(3));
  for (const gsl_rng_type** t = gsl_rng_types_setup(); *t != nullptr; ++t) {
    ScopedDefaultType type(*t);
    HashSeedSource src(1, 0, 1, 1);
    ScopedSeedSource scope(&src);
    const long v = start_draw(kGenerateStart);
    EXPECT_GE(v, 0) << (*t)->name;
    EXPECT_LE(v, RAND_MAX) << (*t)->name;
    std::vector<symbol> kept;
    random_selection(seq, 4096, kTargetSelection, kept);
    for (const symbol s : kept) EXPECT_EQ(s.value, 3u) << (*t)->name;
  }
}

TEST(GeneratorTypeTest, KnownNamesPassUnknownNamesAreListedAgainstTheTypes) {
  const std::vector<std::string> types = gsl_generator_types();
  ASSERT_GT(types.size(), 30u);
  for (const char* name : {"mt19937", "ranlux", "uni", "taus2"})
    EXPECT_NO_THROW(check_generator_type(name)) << name;
  for (const char* name : {"", "MT19937", "mt1993", "ranlux "}) {
    try {
      check_generator_type(name);
      ADD_FAILURE() << "'" << name << "' accepted";
    } catch (const RandomSourceError& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find("GSL_RNG_TYPE '" + std::string(name) + "'"),
                std::string::npos)
          << what;
      for (const std::string& t : types)
        EXPECT_NE(what.find(" " + t), std::string::npos) << t;
    }
  }
}
