// How much memory one crossed inference needs, estimated before it runs, and
// how much the process can have, so that a run that cannot fit is refused
// instead of ending in an allocation failure.

#ifndef TOLMEK_INFER_RUN_MEMORY_H_
#define TOLMEK_INFER_RUN_MEMORY_H_

#include <cstdint>

#include "tolmek/config/gparam.h"

// What the estimate needs to know of one (source, target) run.
struct RunShape {
  std::uint64_t source_alphabet = 0;  // distinct symbols of the source
  std::uint64_t target_alphabet = 0;  // distinct symbols of the target
  std::uint64_t length = 0;           // values the two streams have in common
};

// Bytes one inference of `shape` with `param` is estimated to hold at its
// peak, meant to be above the measured peak (by up to about 15 times on
// data with little structure) and never far below it. With ks and kt the
// alphabet sizes and N the length:
//   - the synchronizing word has one symbol when the data are too short to
//     show every pair of source symbols several times (N < 4 ks^2), none
//     otherwise; M = N / ks^(its length) occurrences lie below it;
//   - states S = 1 + R + P, where R sums over word lengths L >= 1 the words
//     of length L expected to occur at least twice below the synchronizing
//     word (ks^L times P(Poisson(M / ks^L) >= 2)), each with a distribution
//     of its own, and P = min(kt, M + 2 sqrt(kt) + ks kt / N) states of
//     words seen once or not at all (fitted to measured runs: 57 to 103
//     such states for 600 to 800 symbols over 5,000 values); S is at most
//     (1 + 2 / EPS_MIN_)^(kt - 1), the distributions that the smallest merge
//     threshold tells apart;
//   - the tables hold only what occurs: with D = ceil(ln N / ln ks) + 2 word
//     lengths counted, at most D N occurrences, nonzero counts and
//     transitions; counted words W = (1 + SYN_PREF_LENGTH_) ks +
//     min(S ks, S + D N) with C = min(W kt, W + D N) nonzero counts take
//     200 W + 80 C + 4 D N bytes;
//   - every pass of the threshold sweep keeps its candidates, 64 S +
//     8 min(S ks, D N) + 16 min(S kt, D N) bytes each, and one candidate at
//     a time is expanded in full, S (56 ks + 24 kt) bytes;
//   - plus 64 N for the copies of the streams, 4 kt N for the inversion's
//     selections and 4 kt (1 + kt + ... + kt^EVALUATION_DEPTH) for the norm
//     table (at most 64 MiB).
// Saturates at UINT64_MAX; cheap enough to call for every pair of a sweep.
std::uint64_t estimate_run_bytes(const RunShape& shape, const gParam& param);

// Bytes the process can still allocate: the smaller of the free physical
// memory (MemAvailable of /proc/meminfo, else the free pages sysconf
// reports) and what the address-space limit (RLIMIT_AS) leaves above the
// process's present size. UINT64_MAX when neither can be told.
std::uint64_t available_memory_bytes();

#endif  // TOLMEK_INFER_RUN_MEMORY_H_
