#include "driver/command.h"

#include <omp.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <new>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "driver/reports.h"
#include "driver/settings.h"
#include "driver/startup.h"
#include "driver/sweep.h"
#include "tolmek/config/string_proc.h"
#include "tolmek/infer/run_memory.h"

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
void warn_short_variables(const Selection& selection,
                          const std::vector<std::vector<symbol>>& sequences,
                          std::ostream& err) {
  std::set<unsigned int> used;
  for (const auto& [target, sources] : selection) {
    used.insert(target);
    used.insert(sources.begin(), sources.end());
  }
  for (unsigned int v : used) {
    if (sequences[v].size() >= kFewSymbols) continue;
    err << "warning: variable " << v << " has only " << sequences[v].size()
        << " symbols; the gammas of its runs rest on too few values to mean "
           "anything"
        << std::endl;
  }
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
bool runs_fit_in_memory(const Selection& selection,
                        const std::vector<Symbolic_string_>& streams,
                        const gParam& params, std::uint64_t delays,
                        std::ostream& err) {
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
      shape.source_alphabet = streams[source].alphabet_size;
      shape.target_alphabet = streams[target].alphabet_size;
      shape.length =
          std::min(streams[source].seq.size(), streams[target].seq.size());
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
      1, std::min<std::uint64_t>(runs, omp_get_max_threads()));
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
        << " runs at a time (OMP_NUM_THREADS)";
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
                     std::ostream& err) {
  ParsedSettings parsed = parse_settings(argc, argv, out);
  for (const std::string& line : parsed.diagnostics) err << line << std::endl;
  if (parsed.finished) return parsed.exit_status;
  const RunSettings& s = parsed.settings;

  StartupResult startup = start_up(s, out, err);
  if (startup.refused_status != 0) return startup.refused_status;
  RunInputs& in = startup.inputs;

  // The selection is built in memory, pair by pair: a key over a file of
  // very many variables (one long line read in columns) would exhaust it.
  const auto n = static_cast<unsigned int>(in.streams.size());
  const std::uint64_t bound = _STRING_PROC_::selection_size_bound(in.key, n);
  if (bound > kMaxSelectedPairs) {
    err << "the selector key '" << in.key << "' selects up to " << bound
        << " (source, target) pairs among the " << n << " variables of '"
        << s.datafile << "'; at most " << kMaxSelectedPairs
        << " can be run: choose fewer with --key" << std::endl;
    return kExitRefused;
  }

  SweepInput sweep;
  for (const auto& stream : in.streams) sweep.sequences.push_back(stream.seq);
  sweep.selection =
      _STRING_PROC_::process_key_string_(in.key, n, s.include_self);
  if (sweep.selection.empty()) {
    err << "warning: the selector key '" << in.key
        << "' selects no (source, target) pair among the " << in.streams.size()
        << " variables of '" << s.datafile << "'; nothing is run" << std::endl;
  }
  const std::uint64_t delays =
      s.OFFSET_MIN <= s.OFFSET_MAX
          ? std::uint64_t{s.OFFSET_MAX} - s.OFFSET_MIN + 1
          : 0;
  if (!runs_fit_in_memory(sweep.selection, in.streams, in.params, delays, err))
    return kExitRefused;
  warn_short_variables(sweep.selection, sweep.sequences, err);
  sweep.delay_begin = s.OFFSET_MIN;
  sweep.delay_end = s.OFFSET_MAX;
  sweep.params = in.params;
  sweep.verbose = s.VERBOSE || s.CONCURRENT_PRINT;
  sweep.show_progress = !s.printstatus;
  sweep.has_seed = s.has_seed;
  sweep.seed = s.seed;

  SweepOutcome outcome = run_sweep(sweep, out, err);
  for (const auto& [target, first] : outcome.skipped_from) {
    err << "target " << target << " has " << in.streams[target].seq.size()
        << " symbols: delays " << first << " to " << s.OFFSET_MAX << " skipped"
        << std::endl;
  }
  for (const SweepFailure& f : outcome.failures) {
    // An allocation failure is named for what it means to the user.
    const bool out_of_memory = f.what == std::bad_alloc().what();
    err << "run (source " << f.task.source << ", target " << f.task.target
        << ", delay " << f.task.delay
        << ") failed: " << (out_of_memory ? "out of memory" : f.what)
        << std::endl;
  }

  const bool written =
      write_reports(outcome.records, sweep.selection, s, in.names, out, err);

  if (parsed.command_line_error) return kExitRefused;
  if (!outcome.failures.empty() || !written) return kExitIncomplete;
  return kExitOk;
}
