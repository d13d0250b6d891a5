/*
 * Turns a sweep result into its network. network_pairs makes one NetworkPair per selected (source,
 * target) pair, fills its per-delay gammas from the successful runs, attaches its tested PairTest
 * and lets choose_best pick the best delay. network_document lays these pairs out with the
 * settings, quantization and N x N matrices; network_text serializes it and NetworkSink writes it
 * atomically. network_dot renders drawn_pairs as Graphviz text, which NetworkGraphSink writes as
 * is or passes through a scratch file to render_image for svg, png or pdf.
 */
#include "tolmek/analysis/network.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <utility>

#include "tolmek/analysis/analysis_error.h"
#include "tolmek/analysis/atomic_file.h"
#include "tolmek/base/atomic_file.h"
#include "tolmek/graph/graph_error.h"
#include "tolmek/graph/render.h"
#include "tolmek/model/model_files.h"

namespace {

using Pair = std::pair<unsigned int, unsigned int>;

// The number of delays of the plan's range (0 when it is empty).
std::uint64_t delay_count(const Plan& plan) {
  if (plan.delay_begin > plan.delay_end) return 0;
  // The range is inclusive: delays 2 to 4 give 4 - 2 + 1 = 3 slots. The sum is taken in 64 bits.
  return std::uint64_t{plan.delay_end} - plan.delay_begin + 1;
}

// The delay of the largest gamma (the first on ties) and that gamma; NaN
// gammas are no gammas.
void choose_best(const Plan& plan, NetworkPair& pair) {
  // Slot i holds the gamma of delay delay_begin + i.
  for (std::size_t i = 0; i < pair.gammas.size(); ++i) {
    const double g = pair.gammas[i];
    if (std::isnan(g)) continue;
    // The first non-NaN gamma always starts the best, and only a strictly larger one replaces it,
    // so ties keep the smaller delay. Gammas {0.25, 0.5, 0.5} from delay 2 give delay 3 and gamma
    // 0.5.
    if (!pair.best_delay || g > pair.gamma) {
      pair.best_delay = static_cast<unsigned int>(plan.delay_begin + i);
      pair.gamma = g;
    }
  }
}

nlohmann::json number_or_null(double value) {
  // Missing gammas and test values are NaN in memory and are written as JSON null.
  return std::isnan(value) ? nlohmann::json() : nlohmann::json(value);
}

nlohmann::json settings_document(const AnalysisSettings& settings) {
  const gParam& p = settings.params;
  nlohmann::json s;
  s["repetitions"] = p.NUM_EACH;
  s["evaluation_depth"] = p.EVALUATION_DEPTH;
  s["merge_thresholds"] = {
      {"min", p.EPS_MIN_}, {"max", p.EPS_MAX_}, {"step", p.EPS_STEP_}};
  // The seed key appears only when a seed was given, never as null.
  if (settings.has_seed) s["seed"] = settings.seed;
  s["selection"] = selection_mode(p);
  s["surrogates"] = settings.surrogates;
  s["surrogate_mode"] = settings.surrogate_mode;
  s["fdr"] = settings.fdr;
  return s;
}

// Name -> thresholds for every variable, or null when no variable has any.
nlohmann::json quantization_document(const DataSet& data) {
  // One variable with thresholds is enough to add the section, and then every variable is listed,
  // with an empty list where it has none.
  const bool quantized =
      std::any_of(data.thresholds.begin(), data.thresholds.end(),
                  [](const std::vector<double>& t) { return !t.empty(); });
  if (!quantized) return nullptr;
  nlohmann::json q = nlohmann::json::object();
  for (std::size_t v = 0; v < data.size(); ++v) {
    // The key is the name made valid UTF-8, so a name with invalid bytes still gives a usable key.
    // Variables past the end of thresholds get an empty list.
    q[replace_invalid_utf8(data.names[v])] =
        v < data.thresholds.size() ? data.thresholds[v] : std::vector<double>();
  }
  return q;
}

nlohmann::json pair_document(const NetworkPair& pair,
                             const std::vector<std::string>& names) {
  nlohmann::json gammas = nlohmann::json::array();
  for (double g : pair.gammas) gammas.push_back(number_or_null(g));
  nlohmann::json p;
  // `names` must hold an entry for every source and target index; network_document passes the
  // already sanitized names.
  p["source"] = names[pair.source];
  p["target"] = names[pair.target];
  p["source_index"] = pair.source;
  p["target_index"] = pair.target;
  p["gammas"] = std::move(gammas);
  p["best_delay"] =
      pair.best_delay ? nlohmann::json(*pair.best_delay) : nlohmann::json();
  p["gamma"] = number_or_null(pair.gamma);
  // Without a test, all three test fields are null. With a test, a NaN p or q value is still
  // written as null.
  p["p_value"] =
      pair.test ? number_or_null(pair.test->p_value) : nlohmann::json();
  p["q_value"] =
      pair.test ? number_or_null(pair.test->q_value) : nlohmann::json();
  p["link"] = pair.test ? nlohmann::json(pair.test->link) : nlohmann::json();
  return p;
}

// An N x N list of nulls.
nlohmann::json null_matrix(std::size_t n) {
  // n rows of n nulls, indexed [source][target]; cells of unselected pairs stay null.
  return nlohmann::json(n, nlohmann::json(n, nlohmann::json()));
}

void warn_invalid_names(const DataSet& data, const std::string& file,
                        std::ostream& warnings) {
  for (const std::string& name : data.names) {
    // Each invalid name warns once per occurrence, quoting its raw bytes; the output is still
    // written with the bytes replaced.
    if (!is_valid_utf8(name)) {
      warnings << "warning: variable name '" << name
               << "' is not valid UTF-8; invalid bytes are replaced in " << file
               << std::endl;
    }
  }
}

// `text` as a quoted Graphviz string: quotes and backslashes escaped, a
// line feed as a centred line break, invalid UTF-8 replaced.
std::string dot_string(const std::string& text) {
  std::string out = "\"";
  // Escaping runs on the replaced text, and carriage returns are dropped. The name "two" line feed
  // "lines" becomes "two\nlines" with a literal backslash-n, which Graphviz reads as a centred
  // line break.
  for (char c : replace_invalid_utf8(text)) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c != '\r') {
      out += c;
    }
  }
  return out + '"';
}

// `value` with `decimals` decimals.
std::string fixed(double value, int decimals) {
  char buffer[64];
  // snprintf rounds to the given decimals: fixed(0.5, 2) is "0.50" and fixed(3.25, 2) is "3.25".
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

// The default text of a double, as the other outputs write it.
std::string plain(double value) {
  // The stream's default format keeps short values short: 0.05 gives "0.05" and 0.3 gives "0.3",
  // not "0.300000".
  std::ostringstream os;
  os << value;
  return os.str();
}

std::string caption(const SweepResult& result, double gammamin) {
  const AnalysisSettings& s = result.settings;
  // Any test entry switches the caption to the significance rule. Otherwise it names the gamma
  // threshold and the delay range, e.g. "delays 2 to 4 exceeds 0.3".
  if (!result.pair_tests.empty()) {
    return "Edges: links at false-discovery level " + plain(s.fdr) + " (" +
           std::to_string(s.surrogates) + " surrogates, mode " +
           s.surrogate_mode + ")";
  }
  const Plan& plan = result.plan;
  return "Edges: pairs whose largest gamma over delays " +
         std::to_string(plan.delay_begin) + " to " +
         std::to_string(plan.delay_end) + " exceeds " + plain(gammamin) +
         ". No significance test was made.";
}

// Edge widths from kThinnest (gamma 0) to kThinnest + kWidthPerGamma
// (gamma 1), in points.
constexpr double kThinnest = 0.75;
// Width is 0.75 + 5 × gamma with gamma clamped to [0, 1]: gamma 0.5 gives 3.25 points and gamma 1
// gives 5.75.
constexpr double kWidthPerGamma = 5.0;

}  // namespace

std::vector<NetworkPair> network_pairs(const SweepResult& result) {
  const Plan& plan = result.plan;
  // plan.selection maps each target to its sources, so the entries are stored as (source, target).
  // The set drops repeats and orders by source, then target, and that order carries through to the
  // pairs list.
  std::set<Pair> selected;
  for (const auto& [target, sources] : plan.selection) {
    for (unsigned int source : sources) selected.insert({source, target});
  }
  const std::uint64_t delays = delay_count(plan);
  std::vector<NetworkPair> pairs;
  // Maps a pair to its position in `pairs`, so runs and tests can be placed by lookup.
  std::map<Pair, std::size_t> index;
  for (const auto& [source, target] : selected) {
    index[{source, target}] = pairs.size();
    NetworkPair p;
    p.source = source;
    p.target = target;
    // Every slot starts as NaN, so a delay without a usable run stays "no gamma".
    p.gammas.assign(delays, std::numeric_limits<double>::quiet_NaN());
    pairs.push_back(std::move(p));
  }
  for (const TaskResult& r : result.runs) {
    // Failed and skipped runs are left out, as are runs outside the range, which would index past
    // the slots. An ok run with a NaN gamma stores NaN. A later run for the same pair and delay
    // overwrites an earlier one.
    if (r.status != TaskStatus::kOk || r.task.delay < plan.delay_begin ||
        r.task.delay > plan.delay_end) {
      continue;
    }
    const auto it = index.find({r.task.source, r.task.target});
    // Runs of pairs that are not selected are ignored.
    if (it == index.end()) continue;
    pairs[it->second].gammas[r.task.delay - plan.delay_begin] = r.record.gamma;
  }
  for (const PairTest& t : result.pair_tests) {
    const auto it = index.find({t.source, t.target});
    // Only entries marked tested are attached; an untested entry leaves `test` empty, so the
    // pair's document fields stay null.
    if (it != index.end() && t.tested) pairs[it->second].test = t;
  }
  // The best delay is chosen only after every run has filled its slot.
  for (NetworkPair& p : pairs) choose_best(plan, p);
  return pairs;
}

std::string selection_mode(const gParam& params) { return params.SELECT_; }

nlohmann::json network_document(const SweepResult& result) {
  const DataSet& data = *result.data;
  std::vector<std::string> names;
  // The names are sanitized once and used for both "variables" and the pairs' source and target,
  // so the two always agree.
  for (const std::string& name : data.names) {
    names.push_back(replace_invalid_utf8(name));
  }
  // Any test entry at all adds the p_value, q_value and link matrices. The pairs carry those keys
  // either way, as null when untested.
  const bool tested = !result.pair_tests.empty();

  nlohmann::json doc;
  doc["variables"] = names;
  doc["delays"] = {result.plan.delay_begin, result.plan.delay_end};
  doc["settings"] = settings_document(result.settings);
  nlohmann::json quantization = quantization_document(data);
  // Without thresholds the key is left out rather than set to null.
  if (!quantization.is_null()) doc["quantization"] = std::move(quantization);

  const std::size_t n = data.size();
  nlohmann::json pairs = nlohmann::json::array();
  nlohmann::json gamma = null_matrix(n), delay = null_matrix(n);
  nlohmann::json p_value = null_matrix(n), q_value = null_matrix(n),
                 link = null_matrix(n);
  // Each pair's matrix cells are copied from its own document entry, so the matrices and the pair
  // list cannot disagree.
  for (const NetworkPair& pair : network_pairs(result)) {
    nlohmann::json p = pair_document(pair, names);
    const unsigned int s = pair.source, t = pair.target;
    gamma[s][t] = p["gamma"];
    delay[s][t] = p["best_delay"];
    p_value[s][t] = p["p_value"];
    q_value[s][t] = p["q_value"];
    link[s][t] = p["link"];
    pairs.push_back(std::move(p));
  }
  doc["pairs"] = std::move(pairs);
  nlohmann::json matrices = {{"gamma", std::move(gamma)},
                             {"delay", std::move(delay)}};
  if (tested) {
    matrices["p_value"] = std::move(p_value);
    matrices["q_value"] = std::move(q_value);
    matrices["link"] = std::move(link);
  }
  doc["matrices"] = std::move(matrices);
  return doc;
}

std::string network_text(const SweepResult& result) {
  return network_document(result).dump(2) + '\n';
}

void NetworkSink::write(const SweepResult& result, std::ostream& warnings) {
  // Warnings are given before anything is written, even if the write then fails.
  warn_invalid_names(*result.data, path_, warnings);
  // The whole text is built before the file is opened, so a failure while building it leaves the
  // old file untouched.
  const std::string text = network_text(result);
  write_file_atomically(path_, "network file",
                        [&](std::ostream& os) { os << text; });
}

std::vector<NetworkPair> drawn_pairs(const SweepResult& result,
                                     double gammamin) {
  const bool tested = !result.pair_tests.empty();
  std::vector<NetworkPair> drawn;
  for (NetworkPair& p : network_pairs(result)) {
    // With tests, only links are drawn, whatever their gamma. Without tests, a pair needs a best
    // delay and a gamma strictly above gammamin: at gammamin 0.5, a best gamma of exactly 0.5 is
    // not drawn.
    const bool draw =
        tested ? p.test && p.test->link : p.best_delay && p.gamma > gammamin;
    if (draw) drawn.push_back(std::move(p));
  }
  return drawn;
}

std::string network_dot(const SweepResult& result, double gammamin) {
  const DataSet& data = *result.data;
  std::ostringstream dot;
  dot << "digraph network {\n"
      << "  graph [rankdir=TB, nodesep=0.3, ranksep=0.6, pad=0.3, "
         "outputorder=edgesfirst, fontname=\"Helvetica\", fontsize=12, "
         "labelloc=b, label="
      << dot_string(caption(result, gammamin)) << "];\n"
      << "  node [shape=box, style=\"rounded,filled\", fillcolor=\"#eef3f8\", "
         "color=\"#33526e\", fontname=\"Helvetica\", fontsize=14];\n"
      << "  edge [color=\"#33526e\", fontcolor=\"#1d2f40\", "
         "fontname=\"Helvetica\", fontsize=11, arrowsize=0.8];\n";
  for (std::size_t v = 0; v < data.size(); ++v) {
    // Node IDs are v<index>, so they never need quoting; the escaped name goes into the label
    // only.
    dot << "  v" << v << " [label=" << dot_string(data.names[v]) << "];\n";
  }
  for (const NetworkPair& p : drawn_pairs(result, gammamin)) {
    // Clamping and the NaN-to-0 rule apply to the width only; a linked pair with no gamma still
    // gets the thinnest edge. The label shows the unclamped gamma.
    const double g = std::isnan(p.gamma) ? 0.0 : std::clamp(p.gamma, 0.0, 1.0);
    // A tested link without any gamma has no best delay and gets an empty label.
    const std::string label = p.best_delay
                                  ? "d=" + std::to_string(*p.best_delay) +
                                        "  \u03b3=" + fixed(p.gamma, 2)
                                  : "";
    dot << "  v" << p.source << " -> v" << p.target
        << " [label=" << dot_string(label)
        << ", penwidth=" << fixed(kThinnest + kWidthPerGamma * g, 2) << "];\n";
  }
  dot << "}\n";
  return dot.str();
}

std::string network_graph_format(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  const std::size_t slash = path.rfind('/');
  // An extension counts only when its dot follows the last slash: "dir.svg/n" gives "", and "svg"
  // with no dot also gives "".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
    return "";
  }
  std::string ext = path.substr(dot + 1);
  // Each char goes through unsigned char, as std::tolower requires, so "N.PNG" yields "png".
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) {
    return static_cast<char>(std::tolower(c));
  });
  // Only the last extension is read: "n.svg.txt" yields "txt", which is not in the list.
  for (const char* known : {"svg", "png", "pdf", "dot"}) {
    if (ext == known) return ext;
  }
  return "";
}

void NetworkGraphSink::write(const SweepResult& result,
                             std::ostream& warnings) {
  const std::string format = network_graph_format(path_);
  // The name is checked before anything is written, so an unknown format leaves no file behind.
  if (format.empty()) {
    throw OutputError("network graph '" + path_ +
                      "': the name must end in .svg, .png, .pdf or .dot");
  }
  warn_invalid_names(*result.data, path_, warnings);
  const std::string text = network_dot(result, gammamin_);
  // The "dot" format is the Graphviz text itself, written like the JSON file without running dot.
  if (format == "dot") {
    write_file_atomically(path_, "network graph",
                          [&](std::ostream& os) { os << text; });
    return;
  }
  // dot reads the text from a scratch file beside the image (never renamed
  // into place, removed at the end) and renders the image whole or not at
  // all.
  AtomicFile source(path_ + ".dot");
  // The text is flushed so it is on disk before dot reads the scratch file, and so a write error
  // shows in the stream state.
  source.stream() << text << std::flush;
  // An empty temporary path is treated as a scratch file that could not be made, and reported as
  // no room beside the image.
  if (!source.stream() || source.temporary_path().empty()) {
    throw OutputError("cannot write network graph '" + path_ +
                      "': no room for its dot text beside it");
  }
  try {
    // dot reads the scratch file and writes the image at path_. AtomicFile is never committed, so
    // the scratch text never replaces a file named path_ + ".dot".
    render_image("dot", format, source.temporary_path(), path_);
  } catch (const GraphError& e) {
    // Graphviz failures are reported as OutputError with the same message, so callers catch one
    // type for every output problem.
    throw OutputError(e.what());
  }
}
