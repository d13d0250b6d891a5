#include "driver/command.h"

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <new>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "driver/exit_status.h"
#include "driver/file_roles.h"
#include "driver/progress.h"
#include "driver/settings.h"
#include "driver/signals.h"
#include "driver/startup.h"
#include "tolmek/analysis/analysis_error.h"
#include "tolmek/analysis/data_set.h"
#include "tolmek/analysis/executor.h"
#include "tolmek/analysis/network.h"
#include "tolmek/analysis/plan.h"
#include "tolmek/analysis/result_table.h"
#include "tolmek/analysis/sinks.h"
#include "tolmek/analysis/surrogates.h"
#include "tolmek/analysis/sweep.h"
#include "tolmek/base/stop.h"
#include "tolmek/config/string_proc.h"
#include "tolmek/infer/run_memory.h"
#include "tolmek/stream/symbol.h"

namespace {

// The most (source, target) pairs one command runs: 1000 variables, each
// paired with every other.
constexpr std::uint64_t kMaxSelectedPairs = 1000000;

// Runs pair a source and a target symbol by symbol, so a variable this short
// leaves a run a handful of pairs: a constant source of one symbol then
// "explains" a random target completely (gamma 1). Such gammas are kept but
// flagged.
constexpr std::size_t kFewSymbols = 16;

// One warning line per selected variable (source or target) that holds
// fewer than kFewSymbols symbols.
void warn_short_variables(const Selection& selection, const DataSet& data,
                          std::ostream& err) {
  std::set<unsigned int> used;
  for (const auto& [target, sources] : selection) {
    used.insert(target);
    used.insert(sources.begin(), sources.end());
  }
  for (unsigned int v : used) {
    if (data.sequences[v].size() >= kFewSymbols) continue;
    err << "warning: variable " << v << " has only " << data.sequences[v].size()
        << " symbols; the gammas of its runs rest on too few values to mean "
           "anything"
        << std::endl;
  }
}

// Record lines of finished runs on `out` (verbose) and the progress bar on
// `err`, as runs finish; asks the sweep to stop once a signal came.
class CommandObserver : public RunObserver {
 public:
  CommandObserver(bool verbose, bool progress, bool colour, std::ostream& out,
                  std::ostream& err)
      : verbose_(verbose),
        progress_(progress),
        colour_(colour),
        out_(out),
        err_(err) {}

  void finished(const TaskResult& result, std::size_t done,
                std::size_t total) override {
    if (verbose_ && result.status == TaskStatus::kOk &&
        result.task.surrogate == 0) {
      std::ostringstream line;
      RECORD__ record = result.record;
      line << record << '\n';
      // A bar on the terminal is wiped first, so the line stands alone.
      if (bar_drawn_) err_ << '\n';
      bar_drawn_ = false;
      out_ << line.str() << std::flush;
    }
    if (progress_) {
      print_status(static_cast<float>(static_cast<double>(done) /
                                      static_cast<double>(total)),
                   err_, colour_);
      bar_drawn_ = true;
    }
  }

  bool stop_requested() const override { return ::stop_requested(); }

  // Ends the bar's line, so that nothing written later lands on it.
  void finish_bar() {
    if (bar_drawn_) err_ << '\n' << std::flush;
    bar_drawn_ = false;
  }

 private:
  bool verbose_;
  bool progress_;
  bool colour_;
  bool bar_drawn_ = false;
  std::ostream& out_;
  std::ostream& err_;
};

// "sweep: 20 pairs x 3 delays = 60 runs + 6000 surrogate runs on 2 threads"
std::string sweep_line(const Plan& plan, const Executor& executor) {
  std::size_t pairs = 0;
  for (const auto& entry : plan.selection) pairs += entry.second.size();
  const std::uint64_t delays =
      plan.delay_begin > plan.delay_end
          ? 0
          : std::uint64_t{plan.delay_end} - plan.delay_begin + 1;
  std::size_t observed = 0;
  for (const Task& t : plan.tasks) observed += t.surrogate == 0 ? 1 : 0;
  std::ostringstream os;
  os << "sweep: " << pairs << (pairs == 1 ? " pair" : " pairs") << " x "
     << delays << (delays == 1 ? " delay" : " delays") << " = " << observed
     << (observed == 1 ? " run" : " runs");
  if (observed < pairs * delays) {
    os << " (" << pairs * delays - observed << " skipped)";
  }
  const std::size_t surrogate = plan.tasks.size() - observed;
  if (surrogate > 0) os << " + " << surrogate << " surrogate runs";
  os << " on " << executor.describe();
  return os.str();
}

// One line for the surrogate runs that failed, if any: how many, and the
// first of them. Their pairs count them as reaching the observed gamma.
bool report_surrogate_failures(const SweepResult& result, std::ostream& err) {
  const TaskResult* first = nullptr;
  std::size_t failed = 0;
  for (const TaskResult& r : result.surrogate_runs) {
    if (r.status != TaskStatus::kFailed) continue;
    if (first == nullptr) first = &r;
    ++failed;
  }
  if (first == nullptr) return false;
  err << failed << " surrogate run" << (failed == 1 ? "" : "s")
      << " failed (first: surrogate " << first->task.surrogate << " of (source "
      << first->task.source << ", target " << first->task.target << ", delay "
      << first->task.delay << "): " << first->error
      << "); each counts as reaching its pair's observed gamma" << std::endl;
  return true;
}

// "links: K of P pairs at FDR Q (N surrogates, mode M)"
void report_links(const SweepResult& result, std::ostream& err) {
  std::size_t links = 0;
  std::size_t tested = 0;
  for (const PairTest& t : result.pair_tests) {
    if (!t.tested) continue;
    ++tested;
    if (t.link) ++links;
  }
  err << "links: " << links << " of " << tested << " pairs at FDR "
      << result.settings.fdr << " (" << result.settings.surrogates
      << " surrogates, mode " << result.settings.surrogate_mode << ")"
      << std::endl;
}

// The outputs the settings ask for, in the order they are written.
std::vector<std::unique_ptr<ResultSink>> make_sinks(const RunSettings& s,
                                                    std::ostream& out) {
  std::vector<std::unique_ptr<ResultSink>> sinks;
  if (s.printgamma) {
    if (s.gammafile.empty()) {
      sinks.push_back(std::make_unique<GammaSink>(out));
    } else {
      sinks.push_back(std::make_unique<GammaSink>(s.gammafile));
    }
  }
  if (s.PRODUCE_LOG)
    sinks.push_back(std::make_unique<ResultLogSink>(s.LOGFILE));
  if (s.scalardir)
    sinks.push_back(std::make_unique<ScalarSink>(out, s.gammamin));
  if (s.PRODUCE_GRAPH) {
    sinks.push_back(
        std::make_unique<DrawingSink>(s.modelname_prefix, s.DOT_CFG_X));
  }
  if (s.PRODUCE_MODEL_FILES) {
    ModelFileOptions options;
    options.prefix = s.modelname_prefix;
    options.json = s.jsonmodels;
    options.gammamin = s.gammamin;
    options.annmax = s.annmax;
    options.filter_annerr = s.SELECT_ != "bic";
    options.max_files = s.maxmodelfiles;
    sinks.push_back(std::make_unique<ModelFileSink>(options));
  }
  if (!s.table.empty()) sinks.push_back(std::make_unique<TableSink>(s.table));
  if (!s.network.empty()) {
    sinks.push_back(std::make_unique<NetworkSink>(s.network));
  }
  if (!s.network_graph.empty()) {
    sinks.push_back(
        std::make_unique<NetworkGraphSink>(s.network_graph, s.gammamin));
  }
  return sinks;
}

// True when `err` is the process's standard error and that is a terminal.
bool err_is_terminal(const std::ostream& err) {
  return &err == &std::cerr && isatty(STDERR_FILENO) == 1;
}

// The one line of a command stopped by a signal, and its status.
int stopped(std::ostream& err) {
  const int signal = stop_signal();
  err << "quorvane: stopped by " << signal_name(signal) << std::endl;
  return stopped_status(signal);
}

// `bytes` for a person: "512 MB", "3.5 GB".
std::string in_units(std::uint64_t bytes) {
  char text[64];
  const double b = static_cast<double>(bytes);
  if (b >= 1e9) {
    std::snprintf(text, sizeof text, "%.1f GB", b / 1e9);
  } else {
    std::snprintf(text, sizeof text, "%.0f MB", std::max(1.0, b / 1e6));
  }
  return text;
}

// Refuses (false, with a message) a sweep whose largest run, times the
// runs that are in flight at once, is estimated to need more memory than
// the process can have.
bool runs_fit_in_memory(const Selection& selection, const DataSet& data,
                        const gParam& params, std::uint64_t delays, int threads,
                        std::ostream& err) {
  // Alphabet sizes: one past the largest symbol of each variable.
  std::vector<std::uint64_t> alphabet(data.size(), 0);
  for (std::size_t v = 0; v < data.size(); ++v) {
    for (const symbol x : data.sequences[v]) {
      if (x.value == kMissingSymbol) continue;
      alphabet[v] = std::max<std::uint64_t>(alphabet[v], x.value + 1ull);
    }
  }
  std::map<std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>,
           std::uint64_t>
      known;  // estimates by shape: most pairs share one
  std::uint64_t largest = 0, pairs = 0;
  unsigned int largest_source = 0, largest_target = 0;
  RunShape largest_shape;
  for (const auto& [target, sources] : selection) {
    for (const unsigned int source : sources) {
      ++pairs;
      RunShape shape;
      shape.source_alphabet = alphabet[source];
      shape.target_alphabet = alphabet[target];
      shape.length = std::min(data.sequences[source].size(),
                              data.sequences[target].size());
      const auto key = std::make_tuple(shape.source_alphabet,
                                       shape.target_alphabet, shape.length);
      auto it = known.find(key);
      if (it == known.end())
        it = known.emplace(key, estimate_run_bytes(shape, params)).first;
      if (it->second <= largest) continue;
      largest = it->second;
      largest_source = source;
      largest_target = target;
      largest_shape = shape;
    }
  }
  // Runs are spread over the OpenMP threads, one run per thread.
  const std::uint64_t runs =
      delays > 0 && pairs > UINT64_MAX / delays ? UINT64_MAX : pairs * delays;
  const std::uint64_t at_once = std::max<std::uint64_t>(
      1, std::min<std::uint64_t>(runs, static_cast<std::uint64_t>(threads)));
  const std::uint64_t needed =
      largest > UINT64_MAX / at_once ? UINT64_MAX : largest * at_once;
  const std::uint64_t available = available_memory_bytes();
  if (runs == 0 || needed <= available) return true;
  err << "run (source " << largest_source << ", target " << largest_target
      << ") needs an estimated " << in_units(largest) << " (alphabet sizes "
      << largest_shape.source_alphabet << " and "
      << largest_shape.target_alphabet << ", " << largest_shape.length
      << " values, EVALUATION_DEPTH " << params.EVALUATION_DEPTH << ")";
  if (at_once > 1) {
    err << ", " << in_units(needed) << " for " << at_once
        << " runs at a time (--threads)";
  }
  err << ", more than the " << in_units(available)
      << " available to the process (the smaller of the free memory and the "
         "address-space limit); quantize into fewer symbols, shorten the "
         "data"
      << (at_once > 1 ? " or run fewer threads" : "") << std::endl;
  return false;
}

}  // namespace

int run_command_line(int argc, const char* const* argv, std::ostream& out,
                     std::ostream& err, const ExecutorFactory& make_executor) {
  ParsedSettings parsed = parse_settings(argc, argv, out);
  for (const std::string& line : parsed.diagnostics) err << line << std::endl;
  if (parsed.finished) return parsed.exit_status;
  const RunSettings& s = parsed.settings;
  if (!s.network_graph.empty() &&
      network_graph_format(s.network_graph).empty()) {
    err << "--network-graph '" << s.network_graph
        << "': the file name must end in .svg, .png, .pdf or .dot" << std::endl;
    return kExitRefused;
  }

  // No output may overwrite an input, nor two outputs share a file.
  const auto report = [&err](const std::vector<std::string>& problems) {
    for (const std::string& p : problems) err << p << std::endl;
    return problems.empty();
  };
  if (!report(file_conflicts(input_files(s), fixed_output_files(s)))) {
    return kExitRefused;
  }

  StartupResult startup = start_up(s, out, err);
  if (startup.refused_status != 0) return startup.refused_status;
  RunInputs& in = startup.inputs;

  // The selection is built in memory, pair by pair: a key over a file of
  // very many variables (one long line read in columns) would exhaust it.
  const auto n = static_cast<unsigned int>(in.data.size());
  const std::uint64_t bound = _STRING_PROC_::selection_size_bound(in.key, n);
  if (bound > kMaxSelectedPairs) {
    err << "the selector key '" << in.key << "' selects up to " << bound
        << " (source, target) pairs among the " << n << " variables of '"
        << s.datafile << "'; at most " << kMaxSelectedPairs
        << " can be run: choose fewer with --key" << std::endl;
    return kExitRefused;
  }

  const Selection selection =
      _STRING_PROC_::process_key_string_(in.key, n, s.include_self);
  if (selection.empty()) {
    err << "warning: the selector key '" << in.key
        << "' selects no (source, target) pair among the " << n
        << " variables of '" << s.datafile << "'; nothing is run" << std::endl;
  }
  const std::uint64_t delays =
      s.OFFSET_MIN <= s.OFFSET_MAX
          ? std::uint64_t{s.OFFSET_MAX} - s.OFFSET_MIN + 1
          : 0;
  const int threads =
      s.threads > 0 ? static_cast<int>(s.threads) : OpenMPExecutor().threads();
  if (!runs_fit_in_memory(selection, in.data, in.params, delays, threads,
                          err)) {
    return kExitRefused;
  }
  warn_short_variables(selection, in.data, err);

  Plan plan = plan_tasks(in.data, selection, s.OFFSET_MIN, s.OFFSET_MAX);
  {
    std::vector<NamedFile> outputs = fixed_output_files(s);
    const std::vector<NamedFile> per_record =
        record_output_files(s, plan, in.data);
    outputs.insert(outputs.end(), per_record.begin(), per_record.end());
    if (!report(file_conflicts(input_files(s), outputs))) return kExitRefused;
  }
  AnalysisSettings analysis;
  analysis.params = in.params;
  analysis.has_seed = s.has_seed;
  analysis.seed = s.seed;
  analysis.surrogates = s.surrogates;
  analysis.surrogate_mode = s.surrogate_mode;
  analysis.fdr = s.fdr;
  try {
    plan_surrogates(plan, in.data, analysis);
  } catch (const AnalysisError& e) {
    err << "--surrogates " << s.surrogates << ": " << e.what() << std::endl;
    return kExitRefused;
  }
  const std::unique_ptr<Executor> executor = make_executor(s);
  CommandObserver observer(s.VERBOSE || s.CONCURRENT_PRINT, !s.printstatus,
                           err_is_terminal(err), out, err);
  if (!s.printstatus) err << sweep_line(plan, *executor) << std::endl;
  const SweepResult result =
      run_sweep(plan, in.data, analysis, *executor, observer);
  observer.finish_bar();
  if (stop_requested()) return stopped(err);

  for (const auto& [target, first] : plan.skipped_from) {
    err << "target " << target << " has " << in.data.sequences[target].size()
        << " symbols: delays " << first << " to " << s.OFFSET_MAX << " skipped"
        << std::endl;
  }
  for (const TaskResult* r : result.skipped()) {
    err << "run (source " << r->task.source << ", target " << r->task.target
        << ", delay " << r->task.delay << ") skipped: " << r->error
        << std::endl;
  }
  const std::vector<const TaskResult*> failures = result.failures();
  for (const TaskResult* f : failures) {
    err << "run (source " << f->task.source << ", target " << f->task.target
        << ", delay " << f->task.delay << ") failed: " << f->error << std::endl;
  }
  const bool surrogates_failed = report_surrogate_failures(result, err);

  bool written = true;
  for (const auto& sink : make_sinks(s, out)) {
    try {
      sink->write(result, err);
    } catch (const OutputError& e) {
      err << e.what() << std::endl;
      written = false;
    } catch (const Stopped&) {
      return stopped(err);
    }
    if (stop_requested()) return stopped(err);
  }

  if (analysis.surrogates > 0) report_links(result, err);

  if (parsed.command_line_error) return kExitRefused;
  if (!failures.empty() || surrogates_failed || !written) {
    return kExitIncomplete;
  }
  return kExitOk;
}

int run_command_line(int argc, const char* const* argv, std::ostream& out,
                     std::ostream& err) {
  return run_command_line(argc, argv, out, err, [](const RunSettings& s) {
    return std::make_unique<OpenMPExecutor>(static_cast<int>(s.threads));
  });
}
