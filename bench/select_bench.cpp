// Time of one crossed inference with the command's default parameters in
// each choice among the candidates (SELECT_ "annihilation" and "bic"), on
// the benchmark pair (bench_data.h: source 0, target 1 copying it one step
// later half the time), one thread, fixed seeds. The two modes alternate
// run by run so that a change in the machine's load hits both.
//
// Usage: select_bench [--runs N] [LENGTH]   (defaults: 5 runs, 20000)
// Prints per mode the median wall time, every run's time, the chosen
// candidate (states, merge threshold) and gamma, then the ratio of the
// medians.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_data.h"
#include "tolmek/config/gparam.h"
#include "tolmek/infer/selgrim.h"
#include "tolmek/stream/random_source.h"
#include "tolmek/stream/symbolic_string.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Mode {
  const char* select;
  std::vector<double> seconds;
  std::size_t states = 0;
  double mrgeps = 0.0;
  double gamma = 0.0;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string list(const std::vector<double>& v) {
  std::string out;
  for (double x : v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s%.3f", out.empty() ? "" : ",", x);
    out += buf;
  }
  return out;
}

void run_once(BenchData& data, Mode& mode) {
  gParam params;
  params.NUM_EACH = 25;  // the command's default for `num`
  params.EVALUATION_DEPTH = 5;
  params.SELECT_ = mode.select;
  HashSeedSource seeds(1, 0, 1, 1);
  ScopedSeedSource scope(&seeds);
  Symbolic_string_ source(data[0]);
  Symbolic_string_ target(data[1]);
  const auto start = Clock::now();
  const selgrim_x x(source, target, params);
  mode.seconds.push_back(
      std::chrono::duration<double>(Clock::now() - start).count());
  mode.states = x.model.aut.size();
  mode.mrgeps = x.mrgeps;
  mode.gamma = x.gamma;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  std::size_t length = 20000;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else {
      length = std::strtoul(argv[i], nullptr, 10);
    }
  }
  gsl_environment_setup();
  BenchData data = copy_chain(2, length);
  Mode modes[] = {{"annihilation", {}}, {"bic", {}}};
  for (int r = 0; r < runs; ++r)
    for (Mode& m : modes) run_once(data, m);
  for (const Mode& m : modes) {
    std::printf(
        "select=%s length=%zu median_s=%.4f runs_s=%s states=%zu "
        "mrgeps=%g gamma=%.6f\n",
        m.select, length, median(m.seconds), list(m.seconds).c_str(), m.states,
        m.mrgeps, m.gamma);
  }
  std::printf("ratio annihilation/bic=%.1f\n",
              median(modes[0].seconds) / median(modes[1].seconds));
  return 0;
}
