/*
 * Turns a sweep's collected records into outputs: free functions format the gamma lines, the
 * scalar sum and the result log, and each sink's write calls result.records() and then writes
 * either to a stream or through write_file_checked to a file that appears whole or not at all. The
 * drawing and model-file sinks keep going past a per-record failure. They gather the messages and
 * throw one OutputError at the end. They check for a stop request before each record.
 */
#include "tolmek/analysis/sinks.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <utility>

#include "tolmek/analysis/analysis_error.h"
#include "tolmek/analysis/atomic_file.h"
#include "tolmek/base/stop.h"
#include "tolmek/graph/graph_error.h"
#include "tolmek/model/model_files.h"

namespace {

// Writes `path` whole or not at all with `write`. Throws OutputError naming
// `what`, the path and the reason.
template <typename Write>
void write_file_checked(const std::string& path, const char* what,
                        Write write) {
  // `what` names the output in the error, as in "cannot write result log '<path>': <reason>".
  write_file_atomically(path, what, write);
}

}  // namespace

// Keyed by delay then source, so a later record overwrites an earlier one with the same pair and
// the target is ignored. Example: delays 1..3, threshold 0.05, source 0 gammas 0.5 and 0.125,
// source 1 gammas 0.25 and 0.0625, give 0.3125.
double binaryproc_(std::vector<RECORD__>& records, double threshold,
                   unsigned int first, unsigned int last) {
  std::map<unsigned int, std::map<unsigned int, double>> by_delay;
  for (const RECORD__& r : records) {
    if (r.gamma > threshold) by_delay[r.delay][r.src] = r.gamma;
  }
  double sum = 0.0;
  if (first > last) return sum;
  // Delays without any record add nothing, so walk only those present.
  for (auto it = by_delay.lower_bound(first);
       it != by_delay.end() && it->first <= last; ++it) {
    const auto zero = it->second.find(0);
    const auto one = it->second.find(1);
    if (zero != it->second.end()) sum += zero->second;
    if (one != it->second.end()) sum -= one->second;
  }
  return sum;
}

void write_gamma_lines(const std::vector<RECORD__>& records,
                       const Selection& selection, unsigned int first,
                       unsigned int last, std::ostream& os) {
  // Indexed source → target → delay; a repeated triple keeps the last gamma.
  std::map<unsigned int, std::map<unsigned int, std::map<unsigned int, double>>>
      table;
  for (const RECORD__& r : records) table[r.src][r.tgt][r.delay] = r.gamma;

  // The set orders lines by source and then target and collapses duplicates; Selection maps each
  // target to its sources.
  std::set<std::pair<unsigned int, unsigned int>> pairs;
  for (const auto& [target, sources] : selection) {
    for (unsigned int source : sources) pairs.insert({source, target});
  }
  // A selected pair with no record at all reads from this empty map and prints nan for every
  // delay.
  const std::map<unsigned int, double> no_record;
  for (const auto& [source, target] : pairs) {
    const std::map<unsigned int, double>* delays = &no_record;
    if (const auto s_it = table.find(source); s_it != table.end()) {
      if (const auto t_it = s_it->second.find(target);
          t_it != s_it->second.end()) {
        delays = &t_it->second;
      }
    }
    // 64-bit so that a range ending at the largest delay ends.
    for (std::uint64_t d = first; d <= last; ++d) {
      const auto it = delays->find(static_cast<unsigned int>(d));
      if (it != delays->end()) {
        os << it->second << " ";
      } else {
        os << "nan ";
      }
    }
    os << "\n" << std::flush;
  }
}

void write_result_log(std::vector<RECORD__>& records, std::ostream& os) {
  for (RECORD__& r : records) os << r << "\n";
}

void GammaSink::write(const SweepResult& result, std::ostream& /*warnings*/) {
  // records() carries only finished runs, so a failed or skipped delay shows as nan.
  const std::vector<RECORD__> records = result.records();
  const Plan& plan = result.plan;
  if (out_ != nullptr) {
    write_gamma_lines(records, plan.selection, plan.delay_begin, plan.delay_end,
                      *out_);
    return;
  }
  write_file_checked(path_, "gamma file", [&](std::ostream& f) {
    write_gamma_lines(records, plan.selection, plan.delay_begin, plan.delay_end,
                      f);
  });
}

void ResultLogSink::write(const SweepResult& result,
                          std::ostream& /*warnings*/) {
  std::vector<RECORD__> records = result.records();
  write_file_checked(path_, "result log",
                     [&](std::ostream& f) { write_result_log(records, f); });
}

// Flushed with no line end, so the value is the last thing written.
void ScalarSink::write(const SweepResult& result, std::ostream& /*warnings*/) {
  std::vector<RECORD__> records = result.records();
  *out_ << binaryproc_(records, threshold_, result.plan.delay_begin,
                       result.plan.delay_end)
        << std::flush;
}

// A missing drawing program would fail for every record; it is reported once, while other graph
// errors are each reported. Drawing continues after a failure, and the joined warnings are thrown
// only at the end.
void DrawingSink::write(const SweepResult& result, std::ostream& /*warnings*/) {
  std::vector<RECORD__> records = result.records();
  const std::vector<std::string> names = result.data->given_names();
  std::ostringstream problems;
  bool failed = false;
  bool program_missing_reported = false;
  const std::string base = prefix_ + "model";
  for (RECORD__& r : records) {
    if (stop_requested()) throw Stopped(stop_signal());
    try {
      r.pfsa.drawGraphX(base + model_name(r, names), styling_file_, "");
    } catch (const GraphError& e) {
      failed = true;
      if (e.kind() == GraphError::Kind::kProgramMissing) {
        if (program_missing_reported) continue;
        program_missing_reported = true;
      }
      // A non-zero put position means a message is already there, so the separator never leads.
      if (problems.tellp() > 0) problems << '\n';
      problems << "warning: " << e.what();
    }
  }
  if (failed) throw OutputError(problems.str());
}

void ModelFileSink::write(const SweepResult& result, std::ostream& warnings) {
  std::vector<RECORD__> records = result.records();
  const std::vector<std::string> names = result.data->given_names();
  // Sorting first makes the max_files cut keep the highest gammas.
  std::sort(records.begin(), records.end(), RECORD_comparator());
  std::vector<const RECORD__*> chosen;
  std::uint32_t written = 0;
  for (const RECORD__& r : records) {
    // A choice by information criterion computes no annihilation error
    // (NaN): annmax applies to the annihilation choice only.
    if (!(r.gamma > options_.gammamin &&
          (!options_.filter_annerr || r.annerr < options_.annmax))) {
      continue;
    }
    chosen.push_back(&r);
    ++written;
    // `written` is at least 1 here, so max_files 0 never matches, and a negative value cast to
    // uint32_t becomes too large to reach: both mean no limit.
    if (written == static_cast<std::uint32_t>(options_.max_files)) break;
  }

  // Text mode writes one file per chosen record and tries them all before throwing the collected
  // errors.
  if (!options_.json) {
    std::ostringstream problems;
    for (const RECORD__* r : chosen) {
      if (stop_requested()) throw Stopped(stop_signal());
      const std::string path =
          options_.prefix + "model" + model_file_name(*r, names);
      try {
        write_text_model_file(path, *r, names);
      } catch (const ModelFileError& e) {
        if (problems.tellp() > 0) problems << '\n';
        problems << e.what();
      }
    }
    if (problems.tellp() > 0) throw OutputError(problems.str());
    return;
  }

  // A name that is not UTF-8 only warns; the document is still written with the bad bytes
  // replaced.
  for (const std::string& name : names) {
    if (!is_valid_utf8(name)) {
      warnings << "warning: variable name '" << name
               << "' is not valid UTF-8; invalid bytes are replaced in "
               << options_.prefix << "model.json" << std::endl;
    }
  }
  nlohmann::json document;
  for (const RECORD__* r : chosen) add_json_model(document, *r, names);
  try {
    write_json_document(document, options_.prefix);
  } catch (const ModelFileError& e) {
    throw OutputError(e.what());
  }
}
