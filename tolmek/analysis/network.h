// The network of an analysis: for every selected pair its gamma at each
// delay, the delay of its largest gamma, and its significance test when one
// was made. Written as one JSON document (NetworkSink) and drawn with
// Graphviz (NetworkGraphSink).

#ifndef TOLMEK_ANALYSIS_NETWORK_H_
#define TOLMEK_ANALYSIS_NETWORK_H_

#include <iosfwd>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tolmek/analysis/sinks.h"
#include "tolmek/analysis/sweep.h"
#include "tolmek/config/gparam.h"

// One selected (source, target) pair over the delay range.
struct NetworkPair {
  unsigned int source = 0;
  unsigned int target = 0;
  // One gamma per delay of the range, first delay first; NaN where the run
  // was skipped, failed or never ran.
  std::vector<double> gammas;
  // The delay of the largest gamma (the smallest such delay on ties) and
  // that gamma; empty and NaN when no gamma exists.
  std::optional<unsigned int> best_delay;
  double gamma = std::numeric_limits<double>::quiet_NaN();
  // The pair's significance test; empty when none was made for it.
  std::optional<PairTest> test;
};

// Every selected pair of `result`, by source index then target index.
std::vector<NetworkPair> network_pairs(const SweepResult& result);

// The name of the rule that chose each run's model among its candidates
// ("annihilation").
std::string selection_mode(const gParam& params);

// The network document:
//   variables     the names, in variable order;
//   delays        [first, last] of the range;
//   settings      repetitions, evaluation_depth, merge_thresholds {min, max,
//                 step}, seed (only when given), selection, surrogates,
//                 surrogate_mode, fdr;
//   quantization  (only when some variable has thresholds) name -> its
//                 thresholds, for every variable;
//   pairs         per selected pair, by source then target: source, target
//                 (names), source_index, target_index, gammas (null where
//                 no gamma), best_delay, gamma, p_value, q_value, link (null
//                 without a test of the pair);
//   matrices      gamma and delay, N x N lists (row = source, column =
//                 target; null where the pair was not selected or has no
//                 gamma); with tests also p_value, q_value and link.
// Names are made valid UTF-8 (invalid bytes replaced by U+FFFD), so the
// document always serializes.
nlohmann::json network_document(const SweepResult& result);

// The network document as the network file holds it: indented by two
// spaces, ended by a line feed.
std::string network_text(const SweepResult& result);

// The network document, indented, written whole or not at all to a file.
// Warns once per variable name that is not valid UTF-8.
class NetworkSink : public ResultSink {
 public:
  explicit NetworkSink(std::string path) : path_(std::move(path)) {}
  void write(const SweepResult& result, std::ostream& warnings) override;

 private:
  std::string path_;
};

// The Graphviz text of the network drawing: one node per variable,
// labelled with its name; one edge per drawn pair labelled with its best
// delay and gamma ("d=3  γ=0.41"), wider as gamma grows, a self pair as a
// loop. Drawn pairs: with tests, those whose link is true; without, those
// whose largest gamma exceeds `gammamin`, and a caption says that no
// significance test was made.
std::string network_dot(const SweepResult& result, double gammamin);

// The pairs network_dot draws, by source then target.
std::vector<NetworkPair> drawn_pairs(const SweepResult& result,
                                     double gammamin);

// The drawing format named by the extension of `path` (any letter case):
// "svg", "png", "pdf" or "dot" (the Graphviz text only); empty for any
// other name.
std::string network_graph_format(const std::string& path);

// The network drawing, written whole or not at all: the Graphviz text, or
// the image that the dot program (run without a shell) renders from it.
// Throws OutputError when the format is unknown, dot cannot be started or
// fails, or the file cannot be written.
class NetworkGraphSink : public ResultSink {
 public:
  NetworkGraphSink(std::string path, double gammamin)
      : path_(std::move(path)), gammamin_(gammamin) {}
  void write(const SweepResult& result, std::ostream& warnings) override;

 private:
  std::string path_;
  double gammamin_;
};

#endif  // TOLMEK_ANALYSIS_NETWORK_H_
