#include "tolmek/infer/run_memory.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <string>

namespace {

constexpr std::uint64_t kUnlimited = std::numeric_limits<std::uint64_t>::max();

// The norm table holds at most this many counts (norm_table.cpp).
constexpr double kNormTableCells = 16777216.0;

// P(X >= 2) for X ~ Poisson(lambda), accurate for small lambda too.
double at_least_twice(double lambda) {
  return -std::expm1(-lambda) - lambda * std::exp(-lambda);
}

// Words of length 1, 2, ... over ks symbols expected to occur at least twice
// among m occurrences.
double repeated_words(double ks, double m) {
  if (ks < 2.0) return 0.0;  // one symbol: every word has one distribution
  double sum = 0.0;
  double words = 1.0;
  for (int length = 1; length <= 64; ++length) {
    words *= ks;
    const double lambda = m / words;
    sum += words * at_least_twice(lambda);
    // Past lambda < 1 the terms shrink at least geometrically.
    if (lambda < 1.0 && words * at_least_twice(lambda) < 1e-3) break;
  }
  return sum;
}

// The distributions over kt symbols that a merge threshold eps tells apart
// (infinity once beyond a double).
double distinct_distributions(double kt, double eps) {
  if (kt <= 1.0) return 1.0;
  if (!(eps > 0.0)) return std::numeric_limits<double>::infinity();
  return std::exp(std::min(700.0, (kt - 1.0) * std::log1p(2.0 / eps)));
}

// The construction passes of the threshold sweep: EPS_MIN_, EPS_MIN_ +
// EPS_STEP_, ... while not above EPS_MAX_ (one when the step does not
// advance, at most the kMaxMergeThresholds a sweep may try).
double threshold_passes(const gParam& param) {
  if (param.EPS_MAX_ < param.EPS_MIN_) return 0.0;
  if (!(param.EPS_STEP_ > 0.0)) return 1.0;
  const double passes =
      std::floor((param.EPS_MAX_ - param.EPS_MIN_) / param.EPS_STEP_) + 1.0;
  return std::min(std::max(passes, 1.0),
                  static_cast<double>(kMaxMergeThresholds));
}

std::uint64_t to_bytes(double x) {
  if (!(x < 1.8e19)) return kUnlimited;
  return static_cast<std::uint64_t>(std::max(0.0, x));
}

// The number after `key` in /proc/meminfo, in bytes; false when absent.
bool meminfo_bytes(const char* key, std::uint64_t& bytes) {
  std::ifstream in("/proc/meminfo");
  std::string name;
  std::uint64_t kib = 0;
  std::string unit;
  while (in >> name >> kib) {
    std::getline(in, unit);
    if (name == key) {
      bytes = kib * 1024;
      return true;
    }
  }
  return false;
}

std::uint64_t free_physical_memory() {
  std::uint64_t bytes = 0;
  if (meminfo_bytes("MemAvailable:", bytes)) return bytes;
  const long pages = sysconf(_SC_AVPHYS_PAGES);
  const long page = sysconf(_SC_PAGESIZE);
  if (pages > 0 && page > 0)
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page);
  return kUnlimited;
}

// What RLIMIT_AS leaves above the present size of the address space.
std::uint64_t address_space_left() {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return kUnlimited;
  std::uint64_t pages = 0;
  std::ifstream statm("/proc/self/statm");
  statm >> pages;  // 0 when unreadable: the whole limit counts
  const long page = sysconf(_SC_PAGESIZE);
  const std::uint64_t used =
      pages * static_cast<std::uint64_t>(std::max(page, 1L));
  const std::uint64_t cap = static_cast<std::uint64_t>(limit.rlim_cur);
  return cap > used ? cap - used : 0;
}

}  // namespace

std::uint64_t estimate_run_bytes(const RunShape& shape, const gParam& param) {
  const double ks = static_cast<double>(shape.source_alphabet);
  const double kt = static_cast<double>(shape.target_alphabet);
  const double n = static_cast<double>(shape.length);

  // Occurrences below the synchronizing word.
  const bool one_symbol_sync = ks >= 2.0 && n < 4.0 * ks * ks;
  const double m = one_symbol_sync ? n / ks : n;
  // Fitted to measured runs of 50 to 990 symbols over 5,000 values.
  const double seen_once =
      n > 0.0 ? std::min(kt, m + 2.0 * std::sqrt(kt) + ks * kt / n) : 0.0;
  double states = 1.0 + repeated_words(ks, m) + seen_once;
  states = std::max(
      1.0, std::min(states, distinct_distributions(kt, param.EPS_MIN_)));

  // Word lengths the counting reaches: past about log(N) / log(ks) every
  // word occurs once.
  const double lengths =
      n >= 2.0 ? std::ceil(std::log(n) / std::log(std::max(ks, 2.0))) + 2.0
               : 1.0;
  // The occurrences of the counted words of one length are at most N, so
  // over all lengths at most `reach` occurrences, nonzero counts and
  // transitions are held.
  const double reach = lengths * n;
  const double words =
      (1.0 + static_cast<double>(param.SYN_PREF_LENGTH_)) * ks +
      std::min(states * ks, states + reach);
  const double counts = std::min(words * kt, words + reach);
  const double counting = 200.0 * words + 80.0 * counts + 4.0 * reach;

  // Every pass keeps its candidates: their states, their transitions other
  // than the fill and their nonzero emissions.
  const double candidates =
      threshold_passes(param) *
      (64.0 * states + 8.0 * std::min(states * ks, reach) +
       16.0 * std::min(states * kt, reach));
  // One candidate at a time in full: the walks' and the generator's tables,
  // its emission vectors and, for the chosen one, its written transitions.
  const double full_candidate = states * (56.0 * ks + 24.0 * kt);

  // Words of lengths 0..depth, each with kt counts.
  const double depth = static_cast<double>(param.EVALUATION_DEPTH);
  double table = 1.0;
  if (kt == 1.0) {
    table = depth + 1.0;
  } else if (kt >= 2.0) {
    double power = 1.0;
    for (unsigned int l = 1;
         l <= param.EVALUATION_DEPTH && table < kNormTableCells; ++l) {
      power *= kt;
      table += power;
    }
  }
  const double norm_table = 4.0 * std::min(kt * table, kNormTableCells);

  return to_bytes(counting + candidates + full_candidate + 64.0 * n +
                  4.0 * kt * n + norm_table);
}

std::uint64_t available_memory_bytes() {
  return std::min(free_physical_memory(), address_space_left());
}
