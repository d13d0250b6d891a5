// Figures of the surrogate significance test, computed through the analysis
// library on symbolic data files (across layout: one variable per line).
//
// Usage:
//   surrogate_bench pairs FILE [options]
//       Variables 2k and 2k + 1 form pair k (source, target). Tests every
//       pair and prints one line per pair ("pair K p P") and a summary
//       ("share p<=0.05 S of M pairs (...) wall W s"). --mode shuffle runs
//       naive surrogates instead: the source's symbols randomly permuted,
//       which destroys its own dynamics.
//   surrogate_bench network FILE TRUTH [options]
//       Tests every ordered pair of variables; prints each link with its
//       p- and q-value and whether TRUTH ("src tgt delay" lines) holds it,
//       then "links L true T false F of P true links; wall W s".
//   surrogate_bench cost FILE [options]
//       Thread CPU time of the observed run (source 0, target 1, delay
//       --delay-end) against one surrogate run in each mode, alternating,
//       --runs times each; prints medians and ratios.
// Options: --surrogates N (19) --delay-beg B (1) --delay-end E (3)
//   --mode full|bound|shuffle (full) --seed S (1) --threads T (2)
//   --num R (25) --eps E (default thresholds 0.001 to 0.05) --fdr Q (0.05)
//   --runs R (5, cost only) --select annihilation|bic (annihilation).

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tolmek/analysis/data_set.h"
#include "tolmek/analysis/executor.h"
#include "tolmek/analysis/plan.h"
#include "tolmek/analysis/run_task.h"
#include "tolmek/analysis/surrogates.h"
#include "tolmek/analysis/sweep.h"

namespace {

struct Options {
  unsigned surrogates = 19;
  unsigned delay_begin = 1;
  unsigned delay_end = 3;
  std::string mode = "full";
  std::uint32_t seed = 1;
  int threads = 2;
  int num = 25;
  double eps = -1.0;
  double fdr = 0.05;
  int runs = 5;
  std::string select = "annihilation";
};

std::vector<std::vector<symbol>> read_symbols(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::vector<std::vector<symbol>> out;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::vector<symbol> v;
    for (unsigned x; fields >> x;) v.push_back(symbol(x));
    if (!v.empty()) out.push_back(std::move(v));
  }
  return out;
}

AnalysisSettings settings_of(const Options& o) {
  AnalysisSettings s;
  s.params.NUM_EACH = o.num;  // the command's default repetitions
  if (o.eps > 0) s.params.EPS_MIN_ = s.params.EPS_MAX_ = o.eps;
  s.params.SELECT_ = o.select;
  s.has_seed = true;
  s.seed = o.seed;
  s.surrogates = o.surrogates;
  s.surrogate_mode = o.mode;
  s.fdr = o.fdr;
  return s;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
      .count();
}

class Quiet : public RunObserver {};

// Largest gamma over the delays, per (source, target), of finished runs.
std::map<std::pair<unsigned, unsigned>, double> largest_gammas(
    const SweepResult& r) {
  std::map<std::pair<unsigned, unsigned>, double> out;
  for (const TaskResult& t : r.runs) {
    if (t.status != TaskStatus::kOk) continue;
    auto [it, fresh] =
        out.emplace(std::make_pair(t.task.source, t.task.target), -1.0);
    (void)fresh;
    if (t.record.gamma > it->second) it->second = t.record.gamma;
  }
  return out;
}

// Pair k's p-value with naive surrogates: N copies of its source with the
// symbols permuted at random, run as extra sources of the same target.
std::vector<double> shuffle_p_values(
    const std::vector<std::vector<symbol>>& vars, const Options& o) {
  const unsigned pairs = static_cast<unsigned>(vars.size() / 2);
  std::vector<std::vector<symbol>> all;
  Selection selection;
  for (unsigned k = 0; k < pairs; ++k) {
    const unsigned base = static_cast<unsigned>(all.size());
    all.push_back(vars[2 * k]);
    all.push_back(vars[2 * k + 1]);
    std::set<unsigned>& sources = selection[base + 1];
    sources.insert(base);
    for (unsigned i = 1; i <= o.surrogates; ++i) {
      std::vector<symbol> shuffled = vars[2 * k];
      std::mt19937_64 gen(o.seed * 1000003ull + k * 1009ull + i);
      std::shuffle(shuffled.begin(), shuffled.end(), gen);
      sources.insert(static_cast<unsigned>(all.size()));
      all.push_back(std::move(shuffled));
    }
  }
  const DataSet data = make_data_set(std::move(all));
  Options plain = o;
  plain.surrogates = 0;
  const AnalysisSettings settings = settings_of(plain);
  const Plan plan = plan_tasks(data, selection, o.delay_begin, o.delay_end);
  OpenMPExecutor executor(o.threads);
  Quiet quiet;
  const SweepResult result = run_sweep(plan, data, settings, executor, quiet);
  const auto gammas = largest_gammas(result);
  std::vector<double> p;
  for (const auto& [target, sources] : selection) {
    const unsigned source = *sources.begin();
    std::vector<double> surrogate;
    for (unsigned s : sources) {
      if (s != source) surrogate.push_back(gammas.at({s, target}));
    }
    p.push_back(surrogate_p_value(gammas.at({source, target}), surrogate));
  }
  return p;
}

int pairs_figure(const std::string& path, const Options& o) {
  const auto vars = read_symbols(path);
  const auto start = std::chrono::steady_clock::now();
  std::vector<double> p;
  if (o.mode == "shuffle") {
    p = shuffle_p_values(vars, o);
  } else {
    Selection selection;
    for (unsigned k = 0; 2 * k + 1 < vars.size(); ++k)
      selection[2 * k + 1].insert(2 * k);
    const DataSet data = make_data_set(vars);
    AnalysisSettings settings = settings_of(o);
    Plan plan = plan_tasks(data, selection, o.delay_begin, o.delay_end);
    plan_surrogates(plan, data, settings);
    OpenMPExecutor executor(o.threads);
    Quiet quiet;
    const SweepResult result = run_sweep(plan, data, settings, executor, quiet);
    for (const PairTest& t : result.pair_tests) p.push_back(t.p_value);
  }
  const double wall = seconds_since(start);
  std::size_t small = 0;
  for (std::size_t k = 0; k < p.size(); ++k) {
    std::printf("pair %zu p %.4f\n", k, p[k]);
    if (p[k] <= 0.05) ++small;
  }
  std::printf(
      "share p<=0.05 %.3f of %zu pairs (%zu; mode %s, select %s, %u "
      "surrogates, delays %u-%u) wall %.1f s\n",
      p.empty() ? 0.0 : static_cast<double>(small) / p.size(), p.size(), small,
      o.mode.c_str(), o.select.c_str(), o.surrogates, o.delay_begin,
      o.delay_end, wall);
  return 0;
}

int network_figure(const std::string& path, const std::string& truth_path,
                   const Options& o) {
  const DataSet data = make_data_set(read_symbols(path));
  std::set<std::pair<unsigned, unsigned>> truth;
  std::ifstream truth_in(truth_path);
  for (unsigned s, t, d; truth_in >> s >> t >> d;) truth.insert({s, t});
  Selection selection;
  for (unsigned t = 0; t < data.size(); ++t)
    for (unsigned s = 0; s < data.size(); ++s)
      if (s != t) selection[t].insert(s);
  AnalysisSettings settings = settings_of(o);
  Plan plan = plan_tasks(data, selection, o.delay_begin, o.delay_end);
  plan_surrogates(plan, data, settings);
  const RunCount count = count_runs(plan);
  const auto start = std::chrono::steady_clock::now();
  OpenMPExecutor executor(o.threads);
  Quiet quiet;
  const SweepResult result = run_sweep(plan, data, settings, executor, quiet);
  const double wall = seconds_since(start);
  std::size_t links = 0, right = 0, wrong = 0;
  for (const PairTest& t : result.pair_tests) {
    const bool real = truth.count({t.source, t.target}) > 0;
    if (t.link || real) {
      std::printf("%u -> %u p %.4f q %.4f %s%s\n", t.source, t.target,
                  t.p_value, t.q_value, t.link ? "link" : "missed",
                  real ? " (true)" : " (false)");
    }
    if (!t.link) continue;
    ++links;
    if (real) {
      ++right;
    } else {
      ++wrong;
    }
  }
  std::printf(
      "links %zu true %zu false %zu of %zu true links; %zu + %zu runs, mode "
      "%s, select %s, %u surrogates; wall %.1f s\n",
      links, right, wrong, truth.size(), count.observed, count.surrogate,
      o.mode.c_str(), o.select.c_str(), o.surrogates, wall);
  return 0;
}

double thread_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) +
         1e-9 * static_cast<double>(ts.tv_nsec);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

int cost_figure(const std::string& path, const Options& o) {
  const DataSet data = make_data_set(read_symbols(path));
  Plan plan = plan_tasks(data, {{1, {0}}}, o.delay_end, o.delay_end);
  AnalysisSettings full = settings_of(o);
  full.surrogate_mode = "full";
  full.surrogates = std::max(1u, o.surrogates);
  plan_surrogates(plan, data, full);
  AnalysisSettings bound = full;
  bound.surrogate_mode = "bound";
  std::vector<double> observed, surrogate_full, surrogate_bound;
  auto timed = [&](const Task& task, const AnalysisSettings& s) {
    const double start = thread_seconds();
    const TaskResult r = run_task(task, data, s);
    if (r.status != TaskStatus::kOk) throw std::runtime_error(r.error);
    return thread_seconds() - start;
  };
  for (int r = 0; r < o.runs; ++r) {
    const unsigned i = 1 + static_cast<unsigned>(r) % full.surrogates;
    observed.push_back(timed(Task{0, 1, o.delay_end, 0}, full));
    surrogate_full.push_back(timed(Task{0, 1, o.delay_end, i}, full));
    surrogate_bound.push_back(timed(Task{0, 1, o.delay_end, i}, bound));
  }
  const double m0 = median(observed);
  const double m1 = median(surrogate_full);
  const double m2 = median(surrogate_bound);
  std::printf(
      "cost (thread CPU, median of %d, L = %zu, select %s): observed %.4f s, "
      "surrogate full %.4f s (ratio %.3f), surrogate bound %.4f s (ratio "
      "%.3f)\n",
      o.runs, data.sequences[0].size(), o.select.c_str(), m0, m1, m1 / m0, m2,
      m2 / m0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: surrogate_bench pairs|network|cost FILE [TRUTH] "
                 "[options]\n");
    return 2;
  }
  const std::string what = argv[1];
  const std::string file = argv[2];
  int first_option = 3;
  std::string truth;
  if (what == "network") {
    if (argc < 4) {
      std::fprintf(stderr, "network needs a truth file\n");
      return 2;
    }
    truth = argv[3];
    first_option = 4;
  }
  Options o;
  for (int k = first_option; k + 1 < argc; k += 2) {
    const std::string name = argv[k];
    const char* value = argv[k + 1];
    if (name == "--surrogates") {
      o.surrogates = static_cast<unsigned>(std::strtoul(value, nullptr, 10));
    } else if (name == "--delay-beg") {
      o.delay_begin = static_cast<unsigned>(std::strtoul(value, nullptr, 10));
    } else if (name == "--delay-end") {
      o.delay_end = static_cast<unsigned>(std::strtoul(value, nullptr, 10));
    } else if (name == "--mode") {
      o.mode = value;
    } else if (name == "--seed") {
      o.seed = static_cast<std::uint32_t>(std::strtoul(value, nullptr, 10));
    } else if (name == "--threads") {
      o.threads = std::atoi(value);
    } else if (name == "--num") {
      o.num = std::atoi(value);
    } else if (name == "--eps") {
      o.eps = std::atof(value);
    } else if (name == "--fdr") {
      o.fdr = std::atof(value);
    } else if (name == "--runs") {
      o.runs = std::atoi(value);
    } else if (name == "--select") {
      o.select = value;
    } else {
      std::fprintf(stderr, "unknown option %s\n", name.c_str());
      return 2;
    }
  }
  try {
    if (what == "pairs") return pairs_figure(file, o);
    if (what == "network") return network_figure(file, truth, o);
    if (what == "cost") return cost_figure(file, o);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "surrogate_bench: %s\n", e.what());
    return 1;
  }
  std::fprintf(stderr, "unknown figure %s\n", what.c_str());
  return 2;
}
