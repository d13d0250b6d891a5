#include "tolmek/infer/run_memory.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

constexpr std::uint64_t kMB = 1000000;

std::uint64_t estimate(std::uint64_t ks, std::uint64_t kt, std::uint64_t n,
                       unsigned int depth = 5) {
  gParam p;
  p.EVALUATION_DEPTH = depth;
  return estimate_run_bytes(RunShape{ks, kt, n}, p);
}

TEST(RunMemoryTest, EstimatesLieAboveMeasuredPeaks) {
  // Peak resident sets of the command (Release, one thread, EVALUATION_DEPTH
  // 1, one repetition) on pairs whose target copies the source one step
  // later half of the time, else draws any symbol. The estimate must not
  // fall below them, nor be so far above that it refuses runs that fit:
  // counting tables or candidates that hold an entry for every symbol of
  // the alphabet once made 1024 symbols over 5,000 values look like 14 GB.
  const struct {
    std::uint64_t k, n, measured_kb;
  } kPeaks[] = {
      {2, 20000, 8640},    {2, 1000000, 74848},  {8, 100000, 54488},
      {20, 100000, 77884}, {64, 5000, 8940},     {64, 50000, 47088},
      {256, 5000, 10044},  {256, 50000, 23084},  {1024, 5000, 38016},
      {2048, 5000, 78872}, {4000, 5000, 139852}, {4000, 20000, 506980},
  };
  for (const auto& p : kPeaks) {
    const std::uint64_t bytes = estimate(p.k, p.k, p.n, 1);
    EXPECT_GE(bytes, p.measured_kb * 1000) << p.k << " symbols, " << p.n;
    EXPECT_LE(bytes, p.measured_kb * 1000 * 20) << p.k << " symbols, " << p.n;
  }
}

TEST(RunMemoryTest, BinaryDataStaysSmallAtAnyLength) {
  // The merge threshold bounds the states of two-symbol targets.
  EXPECT_LT(estimate(2, 2, 100000), 50 * kMB);
  EXPECT_LT(estimate(2, 2, 100000000), 20000 * kMB);  // the streams alone
  EXPECT_GT(estimate(2, 2, 100000000), 6400 * kMB);   // 64 bytes a value
}

// Not with the source alphabet: more source symbols can mean a
// synchronizing word that leaves fewer occurrences to count below it.
TEST(RunMemoryTest, GrowsWithTargetAlphabetLengthAndDepth) {
  const struct {
    std::uint64_t ks, kt, n;
  } kShapes[] = {{2, 2, 1000},     {5, 5, 1000},    {20, 20, 5000},
                 {20, 20, 100000}, {100, 3, 20000}, {3, 100, 20000}};
  for (const auto& s : kShapes) {
    const std::uint64_t base = estimate(s.ks, s.kt, s.n);
    EXPECT_LT(base, estimate(s.ks, s.kt + 1, s.n)) << s.ks << " " << s.kt;
    EXPECT_LT(base, estimate(s.ks, s.kt, 2 * s.n)) << s.ks << " " << s.kt;
    EXPECT_LE(base, estimate(s.ks, s.kt, s.n, 8)) << s.ks << " " << s.kt;
  }
}

TEST(RunMemoryTest, ExtremeShapesEndAndSaturate) {
  // Empty and one-symbol streams, any depth: small and quick.
  EXPECT_LT(estimate(0, 0, 0, std::numeric_limits<unsigned int>::max()), kMB);
  EXPECT_LT(estimate(1, 1, 1000, std::numeric_limits<unsigned int>::max()),
            70 * kMB);  // the norm table's bound
  EXPECT_EQ(std::numeric_limits<std::uint64_t>::max(),
            estimate(1ull << 40, 1ull << 40, 1ull << 40));
}

TEST(RunMemoryTest, AvailableMemoryHonoursAddressSpaceLimit) {
  const std::uint64_t free_now = available_memory_bytes();
  EXPECT_GT(free_now, 0u);
  if (kAddressSanitizer)
    GTEST_SKIP() << "the sanitizer's shadow memory exceeds any such limit";
  // In a child, so the limit does not bind the test process.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = 4ull << 30;
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
    const std::uint64_t left = available_memory_bytes();
    _exit(left > 0 && left < (4ull << 30) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "what the limit leaves was not below the limit";
}

}  // namespace
