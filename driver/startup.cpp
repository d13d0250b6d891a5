/*
 * Turns parsed RunSettings into RunInputs for a run: key, parameters and a data set of symbol
 * sequences with names and bin thresholds. Checks run in a fixed order, and the first failing
 * group writes to err, sets refused_status to kExitRefused and returns. The file readers throw on
 * failure. The catch blocks report this with the file then being read, which `reading` records as
 * each reader starts. After reading, scalardir trims the data to two variables, names come from
 * the name file or the header, and stream_problems gets the last word.
 */
#include "driver/startup.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <utility>

#include "driver/exit_status.h"
#include "tolmek/config/config_error.h"
#include "tolmek/data/data_error.h"
#include "tolmek/data/data_file.h"
#include "tolmek/data/side_files.h"
#include "tolmek/stream/random_source.h"
#include "tolmek/stream/symbolic_string.h"

namespace {

// More delays than this make a gamma output of absurd size and a sweep that
// cannot be meant; the range is refused.
constexpr std::uint64_t kMaxDelays = 1000000;

// The format the settings ask for; false (leaving `format`) for an unknown
// --format word.
bool data_format(const RunSettings& s, DataFormat& format) {
  // An empty --format means the format is guessed from the data file's name; otherwise the word is
  // parsed.
  if (s.format.empty()) {
    format = format_of_file_name(s.datafile);
    return true;
  }
  return parse_data_format(s.format, format);
}

// The data reading options that cannot go together or take no such value,
// one line each.
std::vector<std::string> data_option_problems(const RunSettings& s) {
  std::vector<std::string> problems;
  // Starting from text lets an unknown --format still have the remaining checks run as for text,
  // each adding its own line.
  DataFormat format = DataFormat::kText;
  if (!data_format(s, format)) {
    problems.push_back("--format '" + s.format +
                       "': the formats are text, csv and tsv");
  }
  const bool text = format == DataFormat::kText;
  // Only a --layout given on the command line is checked here; DATA_DIR from the file is not.
  if (s.has_layout && s.layout != "across" && s.layout != "column") {
    problems.push_back("--layout '" + s.layout +
                       "': the layouts are across and column");
  }
  if (s.has_layout && !text) {
    problems.push_back(
        "--layout applies to the text format; in CSV and TSV files rows are "
        "time steps and columns are variables");
  }
  if (text && (!s.columns.empty() || s.no_header)) {
    // When both are given, the line names --no-header only.
    problems.push_back(std::string(s.no_header ? "--no-header" : "--columns") +
                       " applies to CSV and TSV files, but '" + s.datafile +
                       "' is read as text (--format csv or tsv changes that)");
  }
  if (s.has_bins) {
    // For example, --bins 1 or --bins 0 is refused.
    if (s.bins < 2) {
      problems.push_back("--bins " + std::to_string(s.bins) +
                         ": needs at least 2 bins");
    }
    if (s.has_partition_option || s.has_partitionfile) {
      problems.push_back(
          std::string("--bins replaces ") +
          (s.has_partition_option ? "-p/--partition" : "-P/--partitionfile") +
          "; give only one of them");
    }
    if (s.DATA_TYPE != "continuous") {
      problems.push_back(
          "--bins quantizes continuous data, but the data type "
          "is '" +
          s.DATA_TYPE + "'");
    }
  }
  // Every problem is collected rather than stopping at the first, so one refusal lists all
  // conflicts.
  return problems;
}

// What the settings ask the data reader for.
DataRequest data_request(const RunSettings& s,
                         std::vector<std::vector<double>> partitions) {
  DataRequest r;
  r.path = s.datafile;
  // The result is ignored: start_up has already refused an unknown --format through
  // data_option_problems before building a request.
  data_format(s, r.format);
  r.layout = s.DATA_DIR;
  r.data_length = s.DATA_LENGTH;
  r.detect_header = !s.no_header;
  r.columns = s.columns;
  Quantization& q = r.quantization;
  // Quantization is chosen in this order: non-continuous data is symbolic, then bins, then a
  // per-variable partition file, then the common PARTITION. The derivative is passed only for bins
  // and the common partition.
  if (s.DATA_TYPE != "continuous") {
    q.kind = Quantization::Kind::kSymbolic;
  } else if (s.has_bins) {
    q.kind = Quantization::Kind::kBins;
    q.bins = s.bins;
    q.derivative = s.use_derivative;
  } else if (s.has_partitionfile) {
    q.kind = Quantization::Kind::kPartitionPerVariable;
    q.partitions = std::move(partitions);
  } else {
    q.kind = Quantization::Kind::kCommonPartition;
    q.partition = s.PARTITION;
    q.derivative = s.use_derivative;
  }
  return r;
}

// A double as the shortest text that reads back to it.
std::string shortest(double x) {
  char buffer[32];
  // With no precision given, to_chars writes the shortest text that reads back to x, which fits
  // well within 32 characters.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, x);
  return std::string(buffer, result.ptr);
}

std::string variable_name(std::size_t k,
                          const std::vector<std::string>& names) {
  // For example, k 2 with names {a, b, c} gives "variable 2 (c)", while with no name at k it gives
  // "variable 2".
  return "variable " + std::to_string(k) +
         (k < names.size() ? " (" + names[k] + ")" : std::string());
}

// Writes each problem on its own line and returns true only when there were none.
bool report(const std::vector<std::string>& problems, std::ostream& err) {
  for (const auto& p : problems) err << p << std::endl;
  return problems.empty();
}

}  // namespace

StartupResult start_up(const RunSettings& s, std::ostream& out,
                       std::ostream& err) {
  StartupResult result;
  RunInputs& in = result.inputs;
  in.key = s.key;
  // Which file is being read, for the message when it cannot be.
  const char* reading = "key file";
  std::vector<Symbolic_string_> streams;
  std::vector<std::string> names;
  std::vector<std::string> header_names;
  std::vector<std::vector<double>> thresholds;
  try {
    // GSL would end the process on an unknown generator type; refuse it
    // before anything is read.
    gsl_environment_setup();

    // The key file replaces the command line's key only when one is named.
    if (!s.keyfile.empty()) in.key = read_key_file(s.keyfile);

    in.params = gParam(s.configfile, s.evaldepth);
    // A positive --eps pins both EPS_MIN_ and EPS_MAX_; the default -1 leaves the file's values.
    if (s.eps > 0) {
      in.params.EPS_MIN_ = s.eps;
      in.params.EPS_MAX_ = s.eps;
    }
    // Compared while unsigned, so a huge --num such as 4294967295 is refused before the cast to
    // int.
    if (s.has_num && s.num > static_cast<unsigned int>(kMaxNumEach)) {
      // Named as given: converted to the bundle's int it could read as -1.
      err << "--num " << s.num << ": must be from 1 to " << kMaxNumEach
          << std::endl;
      result.refused_status = kExitRefused;
      return result;
    }
    in.params.NUM_EACH = s.has_num ? static_cast<int>(s.num) : s.NUM_EACH;
    CandidateChoice choice = CandidateChoice::kAnnihilation;
    // Only the validity of the word is used; SELECT_ is stored as the given string, and has_select
    // picks which source the message names.
    if (!parse_candidate_choice(s.SELECT_, choice)) {
      if (s.has_select) {
        err << "--select '" << s.SELECT_ << "'";
      } else {
        err << "SELECT_ '" << s.SELECT_ << "' in configuration file '"
            << s.configfile << "'";
      }
      err << ": must be one of " << kSelectValues << std::endl;
      result.refused_status = kExitRefused;
      return result;
    }
    in.params.SELECT_ = s.SELECT_;
    // Written as a negation so that NaN, for which both comparisons are false, is refused along
    // with 0, 1 and anything outside.
    if (!(s.fdr > 0.0 && s.fdr < 1.0)) {
      err << "--fdr " << s.fdr
          << ": the false-discovery level must lie strictly between 0 and 1"
          << std::endl;
      result.refused_status = kExitRefused;
      return result;
    }
    if (s.surrogate_mode != "full" && s.surrogate_mode != "bound") {
      err << "--surrogate-mode '" << s.surrogate_mode
          << "': must be full or bound" << std::endl;
      result.refused_status = kExitRefused;
      return result;
    }
    // Counted in 64 bits so that a range up to the unsigned int maximum cannot wrap. For example,
    // 1 to 1000000 holds 1000000 delays and passes, while 0 to 1000000 holds 1000001 and is
    // refused.
    if (s.OFFSET_MIN <= s.OFFSET_MAX &&
        std::uint64_t{s.OFFSET_MAX} - s.OFFSET_MIN + 1 > kMaxDelays) {
      err << "delay range " << s.OFFSET_MIN << " to " << s.OFFSET_MAX
          << " (OFFSET_MIN/--delay-beg to OFFSET_MAX/--delay-end) holds more "
             "than "
          << kMaxDelays << " delays" << std::endl;
      result.refused_status = kExitRefused;
      return result;
    }
    // Parameter checks come after eps, NUM_EACH and SELECT_ have been applied, so they see the
    // final values.
    if (!report(parameter_problems(in.params), err)) {
      result.refused_status = kExitRefused;
      return result;
    }
    // An empty range is a valid request that makes no runs; say so, since
    // it is most often a slip.
    if (s.OFFSET_MIN > s.OFFSET_MAX) {
      err << "warning: delays " << s.OFFSET_MIN << " to " << s.OFFSET_MAX
          << ": the first delay (--delay-beg, OFFSET_MIN) is above the last "
             "(--delay-end, OFFSET_MAX), so nothing is run"
          << std::endl;
    }

    if (!report(data_option_problems(s), err)) {
      result.refused_status = kExitRefused;
      return result;
    }

    // Partitions are read before names and data, then moved into the data request.
    std::vector<std::vector<double>> partitions;
    reading = "partition file";
    if (s.has_partitionfile) partitions = read_partition_file(s.partitionfile);
    reading = "name file";
    if (!s.namefile.empty()) names = read_name_file(s.namefile);

    reading = "data file";
    DataReading data = read_data_file(data_request(s, std::move(partitions)));
    for (const std::string& note : data.notes) err << note << std::endl;
    for (auto& seq : data.sequences) streams.emplace_back(seq);
    header_names = std::move(data.names);
    thresholds = std::move(data.thresholds);
  } catch (const PartitionTooSmallError& e) {
    out << "PARTITION VEC TOO SMALL" << std::endl;
    err << "partition file '" << s.partitionfile
        << "' has too few lines: " << e.what() << std::endl;
    result.refused_status = kExitRefused;
    return result;
  } catch (const DataError& e) {
    // Prefixed with the file being read, for example "data file " followed by the reader's
    // message.
    err << reading << " " << e.what() << std::endl;
    result.refused_status = kExitRefused;
    return result;
  } catch (const ConfigError& e) {
    err << e.what() << std::endl;
    result.refused_status = kExitRefused;
    return result;
  } catch (const RandomSourceError& e) {
    err << e.what() << std::endl;
    result.refused_status = kExitRefused;
    return result;
  }

  // Fewer than two variables is refused. Otherwise, streams, header names and thresholds keep only
  // the first two. A name file with a line for each variable then no longer matches and is dropped
  // by the check below.
  if (s.scalardir) {
    if (streams.size() < 2) {
      out << " not enough data vars" << std::endl;
      result.refused_status = kExitRefused;
      return result;
    }
    streams.erase(streams.begin() + 2, streams.end());
    if (header_names.size() > 2) header_names.resize(2);
    if (thresholds.size() > 2) thresholds.resize(2);
  }

  // On a mismatch, the name file is dropped and the header's names are used, or indices when there
  // is no header.
  if (!names.empty() && names.size() != streams.size()) {
    err << "warning: name file '" << s.namefile << "' has " << names.size()
        << " lines but the data has " << streams.size()
        << " variables; variables are named "
        << (header_names.empty() ? "by their index" : "as in the header")
        << std::endl;
    names.clear();
  }
  if (names.empty()) names = std::move(header_names);

  if (s.VERBOSE && s.has_bins) {
    for (std::size_t k = 0; k < thresholds.size(); ++k) {
      err << "bins of " << variable_name(k, names) << ":";
      for (double t : thresholds[k]) err << ' ' << shortest(t);
      err << std::endl;
    }
  }

  // largest_symbol skips kMissingSymbol entries, so missing values do not widen a stream's range.
  std::vector<StreamShape> shapes;
  for (const auto& stream : streams) {
    StreamShape shape;
    shape.alphabet_size = stream.alphabet_size;
    for (const symbol& x : stream.seq) {
      if (x.value == kMissingSymbol) continue;
      shape.largest_symbol = std::max(shape.largest_symbol, x.value);
    }
    shapes.push_back(shape);
  }
  std::vector<std::vector<symbol>> sequences;
  // The sequences are moved out of streams, which are not used afterwards.
  for (auto& stream : streams) sequences.push_back(std::move(stream.seq));
  in.data = make_data_set(std::move(sequences), std::move(names));
  in.data.thresholds = std::move(thresholds);
  // One threshold list per variable. Without bins, thresholds is empty here and gains one empty
  // list per variable.
  in.data.thresholds.resize(in.data.size());
  // On failure, refused_status is set, but the filled inputs are still returned.
  if (!report(stream_problems(in.params, shapes), err)) {
    result.refused_status = kExitRefused;
  }
  return result;
}
