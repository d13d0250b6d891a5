#include "tolmek/stream/random_source.h"

#include <set>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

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
