/*
 * Produces the command's outputs from the sweep's records. write_reports calls each writer the
 * settings ask for in a fixed order and ANDs their results, so one failure never skips the later
 * outputs. The gamma lines and the scalar value build their own maps from the records, and the
 * result log follows list order. The model files come last because they sort the records in place
 * by descending gamma. File outputs go through one open, write and close check that reports each
 * failure on the error stream.
 */
#include "driver/reports.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <utility>

#include "tolmek/config/gparam.h"
#include "tolmek/graph/graph_error.h"
#include "tolmek/model/model_files.h"

namespace {

// Opens `path` for writing with truncation, lets `write` fill it, and checks
// the stream after closing. Reports a failure on `err`.
template <typename Write>
bool write_file_checked(const std::string& path, const char* what,
                        std::ostream& err, Write write) {
  std::ofstream file(path, std::ios::out | std::ios::trunc);
  if (!file) {
    err << "cannot open " << what << " '" << path << "' for writing"
        << std::endl;
    return false;
  }
  write(file);
  // Closing flushes the buffer, so a write error may only show after the close; a check made
  // before it could miss that error.
  file.close();
  if (!file) {
    err << "cannot write " << what << " '" << path << "' completely"
        << std::endl;
    return false;
  }
  return true;
}

bool write_gamma_output(std::vector<RECORD__>& records,
                        const Selection& selection, const RunSettings& s,
                        std::ostream& out, std::ostream& err) {
  // With no gamma file named, the lines go to standard output, and nothing here can fail.
  if (s.gammafile.empty()) {
    write_gamma_lines(records, selection, s.OFFSET_MIN, s.OFFSET_MAX, out);
    return true;
  }
  return write_file_checked(s.gammafile, "gamma file", err, [&](auto& f) {
    write_gamma_lines(records, selection, s.OFFSET_MIN, s.OFFSET_MAX, f);
  });
}

bool draw_graphs(std::vector<RECORD__>& records, const RunSettings& s,
                 const std::vector<std::string>& names, std::ostream& err) {
  bool ok = true;
  bool program_missing_reported = false;
  const std::string base = s.modelname_prefix + "model";
  for (RECORD__& r : records) {
    try {
      r.pfsa.drawGraphX(base + model_name(r, names), s.DOT_CFG_X, "");
    } catch (const GraphError& e) {
      ok = false;
      // A missing drawing program would fail the same way for every record, so only its first
      // failure is reported; any other error is warned about for each record.
      if (e.kind() == GraphError::Kind::kProgramMissing) {
        if (program_missing_reported) continue;
        program_missing_reported = true;
      }
      err << "warning: " << e.what() << std::endl;
    }
  }
  return ok;
}

bool write_model_files(std::vector<RECORD__>& records, const RunSettings& s,
                       const std::vector<std::string>& names,
                       std::ostream& err) {
  // Sorting first makes the maxmodelfiles cut keep the records with the highest gammas.
  std::sort(records.begin(), records.end(), RECORD_comparator());
  // The bic choice computes no annihilation error (it is NaN): annmax does
  // not apply.
  CandidateChoice choice = CandidateChoice::kAnnihilation;
  parse_candidate_choice(s.SELECT_, choice);
  const bool filter_annerr = choice == CandidateChoice::kAnnihilation;
  std::vector<RECORD__*> chosen;
  std::uint32_t written = 0;
  for (RECORD__& r : records) {
    // Both comparisons are strict and false on NaN, so a NaN gamma is never chosen; a NaN annerr
    // would drop every bic record, which is why the annerr test applies only to the annihilation
    // choice.
    if (!(r.gamma > s.gammamin && (!filter_annerr || r.annerr < s.annmax)))
      continue;
    chosen.push_back(&r);
    ++written;
    // written is at least 1 here, so a maxmodelfiles of 0 never matches and sets no limit; with 3,
    // the loop stops after the third chosen record.
    if (written == static_cast<std::uint32_t>(s.maxmodelfiles)) break;
  }

  bool ok = true;
  if (!s.jsonmodels) {
    for (RECORD__* r : chosen) {
      const std::string path =
          s.modelname_prefix + "model" + model_file_name(*r, names);
      // A file that fails is reported, and the remaining files are still written.
      try {
        write_text_model_file(path, *r, names);
      } catch (const ModelFileError& e) {
        err << e.what() << std::endl;
        ok = false;
      }
    }
    return ok;
  }

  for (const std::string& name : names) {
    if (!is_valid_utf8(name)) {
      err << "warning: variable name '" << name
          << "' is not valid UTF-8; invalid bytes are replaced in "
          << s.modelname_prefix << "model.json" << std::endl;
    }
  }
  nlohmann::json document;
  // All chosen models go into one document, written once under the prefix, even when no record was
  // chosen.
  for (RECORD__* r : chosen) {
    add_json_model(document, *r, names);
  }
  try {
    write_json_document(document, s.modelname_prefix);
  } catch (const ModelFileError& e) {
    err << e.what() << std::endl;
    ok = false;
  }
  return ok;
}

}  // namespace

double binaryproc_(std::vector<RECORD__>& records, double threshold,
                   unsigned int first, unsigned int last) {
  // Keyed only by delay and source: a later record with the same delay and source, whatever its
  // target, replaces the earlier one.
  std::map<unsigned int, std::map<unsigned int, double>> by_delay;
  for (const RECORD__& r : records) {
    if (r.gamma > threshold) by_delay[r.delay][r.src] = r.gamma;
  }
  double sum = 0.0;
  if (first > last) return sum;
  // Delays without any record add nothing, so walk only those present.
  for (auto it = by_delay.lower_bound(first);
       it != by_delay.end() && it->first <= last; ++it) {
    // Sources other than 0 and 1 are ignored. Example: delay 2 with gamma 0.4 for source 0 and 0.1
    // for source 1 adds 0.3 to the sum.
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
  std::map<unsigned int, std::map<unsigned int, std::map<unsigned int, double>>>
      table;
  for (const RECORD__& r : records) table[r.src][r.tgt][r.delay] = r.gamma;

  // The set orders the lines by source, then target, and drops a pair that the selection names
  // more than once.
  std::set<std::pair<unsigned int, unsigned int>> pairs;
  for (const auto& [target, sources] : selection) {
    for (unsigned int source : sources) pairs.insert({source, target});
  }
  const std::map<unsigned int, double> no_record;
  for (const auto& [source, target] : pairs) {
    // A pair with no record reads from the empty map, so its line is all nan.
    const std::map<unsigned int, double>* delays = &no_record;
    if (const auto s_it = table.find(source); s_it != table.end()) {
      if (const auto t_it = s_it->second.find(target);
          t_it != s_it->second.end()) {
        delays = &t_it->second;
      }
    }
    // 64-bit so that a range ending at the largest delay ends.
    for (std::uint64_t d = first; d <= last; ++d) {
      // Example: first 1, last 3 and records at delays 1 (0.2) and 3 (0.5) give the line "0.2 nan
      // 0.5 ".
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

bool write_reports(std::vector<RECORD__>& records, const Selection& selection,
                   const RunSettings& s, const std::vector<std::string>& names,
                   std::ostream& out, std::ostream& err) {
  bool ok = true;
  if (s.printgamma) ok &= write_gamma_output(records, selection, s, out, err);
  if (s.PRODUCE_LOG) {
    ok &= write_file_checked(s.LOGFILE, "result log", err,
                             [&](auto& f) { write_result_log(records, f); });
  }
  // The scalar value is printed with no newline after it.
  if (s.scalardir) {
    out << binaryproc_(records, s.gammamin, s.OFFSET_MIN, s.OFFSET_MAX)
        << std::flush;
  }
  if (s.PRODUCE_GRAPH) ok &= draw_graphs(records, s, names, err);
  if (s.PRODUCE_MODEL_FILES) ok &= write_model_files(records, s, names, err);
  return ok;
}
