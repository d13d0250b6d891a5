/*
 * Builds and evaluates the circular-shift surrogate test. plan_surrogates checks the settings,
 * fixes the seed and the plan's last delay, and appends n copies of every observed task, numbered
 * 1 to n. task_source then derives each surrogate's source by shifting the source sequence and its
 * validity flags. The offset comes from shift_range, surrogate_offset and the private keyed
 * Feistel permutation, and depends only on the seed, the pair, the surrogate index and the pair's
 * last delay. After the sweep, test_pairs matches surrogate results to their observed runs by
 * (source, target, delay), computes per-run and per-pair p-values with surrogate_p_value, and
 * adjusts the pair p-values with bh_q_values.
 */
#include "tolmek/analysis/surrogates.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>

#include "tolmek/analysis/analysis_error.h"
#include "tolmek/stream/random_source.h"

namespace {

// +infinity stands for a surrogate that failed or never ran, so it always counts as reaching the
// observed gamma. NaN marks a gamma that reaches nothing; as the start of a running maximum, it
// gives way to the first real value through nan_max.
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The finalizer of MurmurHash3: a bijective 64-bit mixer.
std::uint64_t fmix64(std::uint64_t k) {
  k ^= k >> 33;
  k *= 0xff51afd7ed558ccdULL;
  k ^= k >> 33;
  k *= 0xc4ceb9fe1a85ec53ULL;
  k ^= k >> 33;
  return k;
}

// Folds v into the running hash h, treating h and v differently, and remixes the result with
// fmix64. surrogate_offset chains calls to this to key the permutation by seed, then source, then
// target, in that order.
std::uint64_t combine(std::uint64_t h, std::uint64_t v) {
  return fmix64(h ^ (v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2)));
}

// A keyed permutation of [0, 4^half_bits): a balanced Feistel network whose
// round function hashes the key, the round and the right half. Six rounds
// of a good hash make it indistinguishable from a random permutation for
// our purpose.
std::uint64_t feistel(std::uint64_t x, std::uint64_t key, unsigned half_bits) {
  // permute caps half_bits at 32, so this shift stays below 64 and each half fits in half_bits
  // bits.
  const std::uint64_t mask = (std::uint64_t{1} << half_bits) - 1;
  std::uint64_t left = x >> half_bits;
  std::uint64_t right = x & mask;
  for (std::uint64_t round = 0; round < 6; ++round) {
    // The round number is hashed into the key, so each of the six rounds uses its own round
    // function.
    const std::uint64_t f = combine(combine(key, round), right) & mask;
    // Each round XORs the left half with a hash of the right and swaps the halves. Each step can
    // be undone, so the whole map is a bijection on values of 2 * half_bits bits, which is what
    // permute's cycle-walking needs.
    const std::uint64_t next = left ^ f;
    left = right;
    right = next;
  }
  return (left << half_bits) | right;
}

// Element `index` of a keyed permutation of [0, count): the Feistel
// permutation of the smallest even-bit power of two holding count, walked
// along its cycle until it lands below count (on average fewer than four
// steps, since count exceeds a quarter of that power).
std::uint64_t permute(std::uint64_t index, std::uint64_t count,
                      std::uint64_t key) {
  // Example: count 1601 stops at half_bits 6, since 4^5 = 1024 < 1601 <= 4^6 = 4096, so the walk
  // runs over 4096 values. The half_bits < 32 test comes first, so a shift by 64 is never
  // evaluated.
  unsigned half_bits = 1;
  while (half_bits < 32 && (std::uint64_t{1} << (2 * half_bits)) < count)
    ++half_bits;
  std::uint64_t x = index;
  // Cycle-walking: feistel is a bijection and index < count, so the cycle through index comes back
  // below count. Distinct indices below count land on distinct values below count.
  do {
    x = feistel(x, key, half_bits);
  } while (x >= count);
  return x;
}

// How the messages name a variable.
std::string label(const DataSet& data, unsigned int v) {
  // Falls back to the bare index when the data set is unnamed or has no name for v.
  if (data.named && v < data.names.size()) {
    return "'" + data.names[v] + "' (" + std::to_string(v) + ")";
  }
  return std::to_string(v);
}

// The largest of `a` and `b`, a NaN giving way to the other.
double nan_max(double a, double b) {
  // So nan_max(NaN, NaN) is NaN, and a running maximum started at NaN takes the first real value
  // it meets.
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return std::max(a, b);
}

using PairKey = std::pair<unsigned int, unsigned int>;
using RunKey = std::tuple<unsigned int, unsigned int, unsigned int>;

// The gamma a surrogate run stands for: its gamma when it finished, NaN
// when skipped (it reaches nothing), +infinity when it failed.
double surrogate_gamma(const TaskResult& r) {
  // A skipped surrogate gives NaN and never counts as reaching. A failed one gives +infinity and
  // always counts, so a failure can only raise the p-value. Any status not listed also falls
  // through to +infinity.
  switch (r.status) {
    case TaskStatus::kOk:
      return r.record.gamma;
    case TaskStatus::kSkipped:
      return kNaN;
    case TaskStatus::kFailed:
      break;
  }
  return kInfinity;
}

}  // namespace

ShiftRange shift_range(std::uint64_t length, std::uint64_t last_delay) {
  ShiftRange range;
  // Example: length 54 and last_delay 5 give first = max(6, 5) = 6 and count = 54 - 12 + 1 = 43,
  // offsets 6 to 48. Length 3 and last_delay 1 give first 2, and 4 > 3, so count stays 0.
  range.first = std::max(last_delay + 1, length / 10);
  if (2 * range.first <= length) range.count = length - 2 * range.first + 1;
  return range;
}

std::uint64_t surrogate_offset(std::uint32_t key, unsigned int source,
                               unsigned int target, unsigned int i,
                               const ShiftRange& range) {
  // The seed is remixed before the pair is folded in, source then target, so the permutation key
  // depends on all three but not on the delay or on how many surrogates are run.
  std::uint64_t h = fmix64(std::uint64_t{key} + 0x5ca1ab1e0ffULL);
  h = combine(h, source);
  h = combine(h, target);
  // i is 1-based and the permutation index 0-based. The precondition i <= range.count also keeps
  // permute from being called with count 0.
  return range.first + permute(i - 1, range.count, h);
}

std::uint64_t pair_last_delay(const DataSet& data, unsigned int target,
                              unsigned int delay_end) {
  // Target length + 1 is the last delay that target allows, and widening to 64 bits keeps the + 1
  // from wrapping. Example: a 3-symbol target with delay_end 30 gives 4.
  return std::min<std::uint64_t>(
      delay_end, std::uint64_t{data.sequences[target].size()} + 1);
}

TaskSource task_source(const Task& task, const DataSet& data,
                       const AnalysisSettings& settings) {
  TaskSource out;
  const std::vector<symbol>& sequence = data.sequences[task.source];
  const std::vector<std::uint8_t> no_flags;
  // A source without a row of flags reads as all-valid. valid then binds to the local empty
  // vector, which lives until the copies below are made.
  const std::vector<std::uint8_t>& valid =
      task.source < data.valid.size() ? data.valid[task.source] : no_flags;
  // An observed task gets the sequence and flags unshifted, with offset 0.
  if (task.surrogate == 0) {
    out.sequence = sequence;
    out.valid = valid;
    return out;
  }
  // The delay is not an input here, so every delay of one surrogate index of a pair gets the same
  // offset.
  const ShiftRange range = shift_range(
      sequence.size(), pair_last_delay(data, task.target, settings.delay_end));
  // Surrogate indices are 1-based, so index range.count is the last one allowed. Checking here
  // keeps surrogate_offset's precondition.
  if (task.surrogate > range.count) {
    throw AnalysisError("source " + label(data, task.source) + " has " +
                        std::to_string(range.count) +
                        " distinct shifts, none for surrogate " +
                        std::to_string(task.surrogate));
  }
  out.offset = surrogate_offset(settings.seed, task.source, task.target,
                                task.surrogate, range);
  out.sequence = circular_shift(sequence, out.offset);
  // Symbols and flags use the same offset, so each flag stays with its symbol.
  if (!valid.empty()) out.valid = circular_shift(valid, out.offset);
  return out;
}

void plan_surrogates(Plan& plan, const DataSet& data,
                     AnalysisSettings& settings) {
  if (settings.surrogate_mode != "full" && settings.surrogate_mode != "bound") {
    throw AnalysisError("surrogate mode '" + settings.surrogate_mode +
                        "' is neither full nor bound");
  }
  // The negated test also rejects NaN, since every comparison with NaN is false.
  if (!(settings.fdr > 0.0 && settings.fdr < 1.0)) {
    std::ostringstream os;
    os << "false-discovery level " << settings.fdr
       << " does not lie strictly between 0 and 1";
    throw AnalysisError(os.str());
  }
  // task_source reads settings.delay_end and settings.seed later, so both are fixed here before
  // any surrogate runs. An unseeded analysis keeps has_seed false, and only the drawn seed is
  // stored.
  settings.delay_end = plan.delay_end;
  if (!settings.has_seed) settings.seed = random_seed();
  // Dropping existing surrogate tasks first makes planning repeatable: a second call replaces the
  // surrogates, and n = 0 leaves only the observed tasks.
  plan.tasks.erase(
      std::remove_if(plan.tasks.begin(), plan.tasks.end(),
                     [](const Task& t) { return t.surrogate != 0; }),
      plan.tasks.end());
  const unsigned int n = settings.surrogates;
  if (n == 0) return;

  const std::uint64_t observed = plan.tasks.size();
  // Dividing the limit instead of multiplying keeps the check itself from overflowing. Example: 2
  // observed tasks allow up to 5000000 surrogates, and 5000001 throws.
  if (observed > 0 && n > kMaxSurrogateRuns / observed) {
    throw AnalysisError(std::to_string(n) + " surrogates of " +
                        std::to_string(observed) + " runs make " +
                        std::to_string(observed * n) +
                        " surrogate runs; at most " +
                        std::to_string(kMaxSurrogateRuns) + " can be run");
  }

  // The tested pair with the fewest shifts bounds the number of surrogates.
  std::map<PairKey, std::uint64_t> last_delay;
  // Map entries default to 0, so each pair ends with the largest delay among its tasks.
  for (const Task& t : plan.tasks) {
    std::uint64_t& last = last_delay[{t.source, t.target}];
    last = std::max<std::uint64_t>(last, t.delay);
  }
  const PairKey* fewest = nullptr;
  std::uint64_t fewest_count = 0;
  for (const auto& [pair, last] : last_delay) {
    const auto count =
        shift_range(data.sequences[pair.first].size(), last).count;
    // Strict < keeps the first pair in (source, target) order when several pairs have equally few
    // shifts.
    if (fewest == nullptr || count < fewest_count) {
      fewest = &pair;
      fewest_count = count;
    }
  }
  // Example: a 30-symbol source with delays up to 4 has first = max(5, 3) = 5 and 21 shifts, 5 to
  // 25. So 22 surrogates throw and 21 pass.
  if (fewest != nullptr && fewest_count < n) {
    const std::size_t length = data.sequences[fewest->first].size();
    const std::uint64_t last = last_delay[*fewest];
    const ShiftRange range = shift_range(length, last);
    std::ostringstream os;
    os << n << " surrogates need as many distinct shifts of each source, but "
       << "source " << label(data, fewest->first) << " (" << length
       << " symbols, delays up to " << last << " with target "
       << label(data, fewest->second) << ") has " << fewest_count;
    // With no shift, first would exceed length - first, so the span is left out.
    if (fewest_count > 0) {
      os << " (shifts " << range.first << " to " << length - range.first << ")";
    }
    os << "; at most " << fewest_count << " surrogates can be run";
    throw AnalysisError(os.str());
  }

  // Tasks are ordered by surrogate first: every observed task with surrogate 1, then every one
  // with 2, so task k >= observed is observed task k % observed with surrogate k / observed. With
  // the reserve, push_back does not reallocate while tasks[k] is read, and t is a copy.
  plan.tasks.reserve(static_cast<std::size_t>(observed * (n + 1)));
  for (unsigned int i = 1; i <= n; ++i) {
    for (std::size_t k = 0; k < observed; ++k) {
      Task t = plan.tasks[k];
      t.surrogate = i;
      plan.tasks.push_back(t);
    }
  }
}

RunCount count_runs(const Plan& plan) {
  RunCount count;
  for (const Task& t : plan.tasks) {
    if (t.surrogate == 0) {
      ++count.observed;
    } else {
      ++count.surrogate;
    }
  }
  return count;
}

double surrogate_p_value(double observed,
                         const std::vector<double>& surrogates) {
  if (std::isnan(observed)) return 1.0;
  // Example: observed 0.5 against {0.1, 0.5, 0.7, 0.2} counts 0.5 and 0.7, giving (1 + 2) / (4 +
  // 1) = 0.6. With no surrogates the result is 1. The p-value is never below 1 / (n + 1).
  const auto reaching = std::count_if(
      surrogates.begin(), surrogates.end(),
      [observed](double g) { return !std::isnan(g) && g >= observed; });
  return (1.0 + static_cast<double>(reaching)) /
         (static_cast<double>(surrogates.size()) + 1.0);
}

std::vector<double> bh_q_values(const std::vector<double>& p) {
  const std::size_t m = p.size();
  std::vector<std::size_t> order(m);
  std::iota(order.begin(), order.end(), 0);
  // The sort is stable, so ties keep their input order. The ranks k then walk the sorted values
  // from largest down.
  std::stable_sort(order.begin(), order.end(),
                   [&p](std::size_t a, std::size_t b) { return p[a] < p[b]; });
  std::vector<double> q(m);
  // running starts at 1, which caps every q at 1, and only falls, so tied p-values get the same q.
  // Example: p = {0.01, 0.04, 0.03, 0.2}, m = 4. k = 4 gives 0.2, k = 3 gives 0.04 * 4 / 3 ≈
  // 0.0533, k = 2 gives min(0.06, 0.0533), and k = 1 gives 0.04.
  double running = 1.0;
  for (std::size_t k = m; k > 0; --k) {
    const std::size_t at = order[k - 1];
    running = std::min(running,
                       p[at] * static_cast<double>(m) / static_cast<double>(k));
    q[at] = running;
  }
  return q;
}

void test_pairs(SweepResult& result) {
  const unsigned int n = result.settings.surrogates;
  // pair_tests is cleared before the early return, so a call without surrogates leaves none. The
  // runs' p-values are then left as they were.
  result.pair_tests.clear();
  if (n == 0) return;

  // Per observed run that finished: the surrogates' gammas, +infinity for
  // those that never ran.
  std::map<RunKey, std::vector<double>> surrogates;
  for (const TaskResult& r : result.runs) {
    if (r.status != TaskStatus::kOk) continue;
    // Every finished observed run gets n slots, each +infinity until its surrogate result is
    // found. A surrogate missing from surrogate_runs therefore counts as reaching.
    surrogates[{r.task.source, r.task.target, r.task.delay}].assign(n,
                                                                    kInfinity);
  }
  for (const TaskResult& r : result.surrogate_runs) {
    const auto it =
        surrogates.find({r.task.source, r.task.target, r.task.delay});
    // Surrogates of observed runs that did not finish, and indices outside 1 to n, are ignored.
    if (it == surrogates.end() || r.task.surrogate == 0 ||
        r.task.surrogate > n) {
      continue;
    }
    it->second[r.task.surrogate - 1] = surrogate_gamma(r);
  }

  // Per pair: the largest observed gamma and each surrogate's largest over
  // the same delays.
  struct Maxima {
    double observed = kNaN;
    std::vector<double> surrogates;
  };
  std::map<PairKey, Maxima> maxima;
  for (TaskResult& r : result.runs) {
    if (r.status != TaskStatus::kOk) continue;
    // at() always finds an entry here, since the first loop made one for each finished run.
    const std::vector<double>& gammas =
        surrogates.at({r.task.source, r.task.target, r.task.delay});
    r.p_value = surrogate_p_value(r.record.gamma, gammas);
    // Only finished delays feed the pair. A skipped or failed observed delay adds neither its
    // observed gamma nor its surrogates' gammas.
    Maxima& m = maxima[{r.task.source, r.task.target}];
    m.observed = nan_max(m.observed, r.record.gamma);
    // Surrogate i's pair statistic is its maximum over the same delays as the observed one. A
    // +infinity slot stays +infinity.
    if (m.surrogates.empty()) m.surrogates.assign(n, kNaN);
    for (unsigned int i = 0; i < n; ++i)
      m.surrogates[i] = nan_max(m.surrogates[i], gammas[i]);
  }

  // selection maps each target to its sources. A selected pair with no finished run is reported as
  // untested, keeping PairTest's default p-value, q-value and link.
  for (const auto& [target, sources] : result.plan.selection) {
    for (unsigned int source : sources) {
      PairTest test;
      test.source = source;
      test.target = target;
      const auto it = maxima.find({source, target});
      if (it != maxima.end()) {
        test.tested = true;
        test.p_value =
            surrogate_p_value(it->second.observed, it->second.surrogates);
      }
      result.pair_tests.push_back(test);
    }
  }
  // Sorting by (source, target) fixes the order of both the output and the p-values handed to
  // bh_q_values.
  std::sort(result.pair_tests.begin(), result.pair_tests.end(),
            [](const PairTest& a, const PairTest& b) {
              return std::tie(a.source, a.target) <
                     std::tie(b.source, b.target);
            });
  // Only tested pairs enter the adjustment, so m counts tested pairs. k walks q in the same order
  // that p was filled.
  std::vector<double> p;
  for (const PairTest& t : result.pair_tests)
    if (t.tested) p.push_back(t.p_value);
  const std::vector<double> q = bh_q_values(p);
  std::size_t k = 0;
  for (PairTest& t : result.pair_tests) {
    if (!t.tested) continue;
    t.q_value = q[k++];
    // A q exactly at the level links.
    t.link = t.q_value <= result.settings.fdr;
  }
}
