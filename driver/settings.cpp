/*
 * Builds the run settings from built-in defaults, the configuration file and the command line.
 * parse_settings first parses the command line and stores it in a variables map. notify then
 * writes the options that are bound directly to RunSettings fields, and this happens before the
 * configuration file is read. The file's keys are read through visit_configuration, unknown keys
 * are warned about, and apply_command_line then lays the remaining given options over the result.
 * Help, version, no arguments and refused settings end parsing with finished set, while a
 * command-line error is printed with the usage and parsing carries on with what was stored.
 */
#include "driver/settings.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <set>
#include <sstream>

#include <boost/lexical_cast.hpp>
#include <boost/program_options.hpp>

#include "driver/exit_status.h"
#include "driver/version.h"
#include "tolmek/config/config.h"
#include "tolmek/config/config_error.h"
#include "tolmek/config/gparam.h"

namespace po = boost::program_options;

const char* const EMPTY_ARG_MESSAGE = "Exiting. Type -h or --help for usage";

namespace {

// Takes numeric tokens off the front of the remaining arguments as
// positional values, so that a value such as -0.5 is never read as a short
// option; a preceding multi-token option (--partition) absorbs them.
std::vector<po::option> ignore_numbers(std::vector<std::string>& args) {
  std::vector<po::option> result;
  int position = 0;
  while (!args.empty()) {
    double value = 0.0;
    // Any token that converts to a double counts, such as -0.5 or 1e3; the first one that does
    // not, such as -h, ends the run of numbers and is left to the normal parsing.
    if (!boost::conversion::try_lexical_convert(args.front(), value)) break;
    po::option opt;
    // Each token taken becomes a positional value, and positions count from 0 within one call.
    opt.position_key = position++;
    opt.value.push_back(args.front());
    opt.original_tokens.push_back(args.front());
    result.push_back(opt);
    args.erase(args.begin());
  }
  return result;
}

// The options, in the order of the usage text. Options that write straight
// into a setting do so when the command line is stored and notified.
po::options_description make_options(RunSettings& s) {
  // 80 is the line width of the usage text, and 40 is the least width left for the descriptions.
  po::options_description desc("Usage: ", 80, 40);
  // clang-format off
  desc.add_options()
    ("help,h", "print help message.")
    ("version,V", "print version number")
    ("datafile,f", po::value<std::string>(), "datafile")
    ("configfile,c", po::value<std::string>(), "configfile")
    ("datatype,T", po::value<std::string>(&s.DATA_TYPE),
     "data type: continous or symbolic")
    ("logfile,l", po::value<std::string>(), "filename to log results")
    ("gammafile,Y", po::value<std::string>(&s.gammafile),
     "filename to log delay gamma pairs")
    ("printgamma,y", po::value<bool>(&s.printgamma), "print delay gamma pairs")
    ("scalardir,j",
     "produce a scalar directional value, only if #variables is two")
    ("namefile,N", po::value<std::string>(), "names for variables in column")
    ("key,k", po::value<std::string>(),
     "selector string e.g. \"2 3 : 4 | :5|4:\"")
    ("keyfile,K", po::value<std::string>(), "selector string in file []")
    ("modelname_prefix,w", po::value<std::string>(),
     "model name prefix, directories must exist []")
    ("partition,p", po::value<std::vector<double>>()->multitoken(),
     "partition (common)")
    ("partitionfile,P", po::value<std::string>(),
     "variable quantization specification in file []")
    ("eps,e", po::value<double>(), "epsilon")
    ("annmax,A", po::value<double>(&s.annmax), "annihilation error max [0.1]")
    ("gammamin,g", po::value<double>(),
     "minimum value of gamma to write modelfiles")
    ("maxmodelfiles,G", po::value<int>(),
     "maximum number of modelfiles to be written [0:any number]")
    ("data_length,L", po::value<unsigned int>(&s.DATA_LENGTH),
     "maximum length of data read [100000000]")
    ("use_derivative,u", po::value<bool>(&s.use_derivative),
     "use derivative reading continuous data [false]")
    ("delay,d", po::value<unsigned int>(), "delay")
    ("delay-beg,B", po::value<unsigned int>(), "specify minimum delay")
    ("delay-end,E", po::value<unsigned int>(), "specify maximum delay")
    ("num,n", po::value<unsigned int>(), "number of repeats")
    ("verbose,v", po::value<bool>(), "verbose output")
    ("evaldepth,b", po::value<unsigned int>(&s.evaldepth),
     "evaluation depth for dravel validation [5]")
    ("printstatus,q", "no status output")
    ("graph,a", "draw XPFSA with dot")
    ("models,m", "write model files")
    ("jsonmodels,J", po::value<bool>(&s.jsonmodels),
     "choose model file format [true: JSON, default: true] ")
    ("include-self,S", "infer self model")
    ("seed,s", po::value<std::uint32_t>(),
     "seed for reproducible runs [time-based]")
    ("threads", po::value<unsigned int>(),
     "number of threads of the sweep [as many as OpenMP uses]")
    ("table", po::value<std::string>(&s.table)->value_name("FILE"),
     "write one row per source, target and delay to FILE (CSV; TSV when "
     "FILE ends in .tsv)")
    ("network", po::value<std::string>(&s.network)->value_name("FILE"),
     "write the network (gammas per pair and delay, best delays) to FILE "
     "as JSON")
    ("network-graph",
     po::value<std::string>(&s.network_graph)->value_name("FILE"),
     "draw the network with Graphviz dot to FILE (.svg, .png, .pdf; .dot "
     "for the dot text)")
    ("format", po::value<std::string>(),
     "data file format: text, csv or tsv [from the name: .csv csv, .tsv or "
     ".tab tsv, else text]")
    ("layout", po::value<std::string>(),
     "text format: across (a line per variable) or column (a line per time "
     "step) [DATA_DIR]")
    ("columns", po::value<std::string>(),
     "CSV/TSV: variables to read, in order: header names or column numbers "
     "from 0, comma-separated [every column of numbers]")
    ("no-header", "CSV/TSV: the first row is data, not names")
    ("bins", po::value<unsigned int>(),
     "quantize each variable at its own K-quantiles (K >= 2), instead of -p "
     "or -P")
    ("select", po::value<std::string>(),
     "choice among the candidate models: annihilation (scored by generated "
     "streams) or bic (penalized likelihood, deterministic) [annihilation]")
    ("surrogates", po::value<unsigned int>(&s.surrogates),
     "test each pair against N circularly shifted sources [0: no test]")
    ("fdr", po::value<double>(&s.fdr),
     "false-discovery level of the links, between 0 and 1 [0.05]")
    ("surrogate-mode", po::value<std::string>(&s.surrogate_mode),
     "surrogate runs: full inference or bound by the candidates' largest "
     "gamma [full]");
  // clang-format on
  return desc;
}

// Options read as unsigned numbers. The options library converts "-1" to
// 4294967295 without complaint, so a minus sign in their value is refused.
bool is_unsigned_option(const std::string& key) {
  // The list has to name every option whose value type is unsigned, seed's uint32 included; an
  // option missing from it takes a negative value as a huge number.
  static const char* const kUnsigned[] = {
      "data_length", "delay", "delay-beg", "delay-end", "num",
      "evaldepth",   "seed",  "threads",   "bins",      "surrogates"};
  for (const char* name : kUnsigned) {
    if (key == name) return true;
  }
  return false;
}

// Stores `parsed` into `vm`. An unsigned option whose value carries a minus
// sign stops the storing there, as a value that does not convert would: the
// options before it are stored, then the error is thrown.
void store_checked(po::parsed_options parsed, po::variables_map& vm) {
  auto& options = parsed.options;
  for (auto it = options.begin(); it != options.end(); ++it) {
    // Options that take no value, such as the flags, are passed over.
    if (!is_unsigned_option(it->string_key) || it->value.empty()) continue;
    const std::string& value = it->value.front();
    // Leading blanks are skipped, so a value given as " -1" is refused too; a value of blanks only
    // is left to the conversion.
    const auto first = value.find_first_not_of(" \t");
    if (first == std::string::npos || value[first] != '-') continue;
    const std::string key = it->string_key;
    const std::string token = value;
    // Erasing from the offending option to the end stores only the options before it. Example: -L
    // 5 -d -1 -n 3 stores data_length, but not delay or num.
    options.erase(it, options.end());
    po::store(parsed, vm);
    po::invalid_option_value error(token);
    error.set_option_name("--" + key);
    throw error;
  }
  po::store(parsed, vm);
}

// True when the command line gave `name` a value. A store that failed half
// way leaves an entry without a value behind.
bool has(const po::variables_map& vm, const char* name) {
  const auto it = vm.find(name);
  return it != vm.end() && !it->second.empty();
}

// Calls visit(setting, key) for each of the driver's keys of the
// configuration file, in their reading order; one list serves the reading
// and known_configuration_keys().
template <class Visit>
void visit_configuration(RunSettings& s, Visit&& visit) {
  // Adding a setting here both reads it from the file and makes its key known, so the unknown-key
  // warnings stay in step with the reading.
  visit(s.SYM_FRQ_DISPLAY_DEPTH_, "SYM_FRQ_DISPLAY_DEPTH_");
  visit(s.DATA_LENGTH, "DATA_LENGTH");
  visit(s.DOT_CFG, "DOT_CFG");
  visit(s.DOT_CFG_X, "DOT_CFG_X");
  visit(s.PARTITION, "PARTITION");
  visit(s.FUTURE_STEPS, "FUTURE_STEPS");
  visit(s.RECENT_PAST, "RECENT_PAST");
  visit(s.VERBOSE, "VERBOSE");
  visit(s.DATA_TYPE, "DATA_TYPE");
  visit(s.DATA_DIR, "DATA_DIR");
  visit(s.NUM_EACH, "NUM_EACH");
  visit(s.OMEGA_VECTOR, "OMEGA_VECTOR");
  visit(s.MAX_DEPTH_ENTROPY, "MAX_DEPTH_ENTROPY");
  visit(s.PRODUCE_LOG, "PRODUCE_LOG");
  visit(s.LOGFILE, "LOGFILE");
  visit(s.PRODUCE_GRAPH, "PRODUCE_GRAPH");
  visit(s.PRODUCE_MODEL_FILES, "PRODUCE_MODEL_FILES");
  visit(s.OFFSET_MIN, "OFFSET_MIN");
  visit(s.OFFSET_MAX, "OFFSET_MAX");
  visit(s.CONCURRENT_PRINT, "CONCURRENT_PRINT");
  visit(s.SELECT_, "SELECT_");
}

// Reads one setting with the lookup its type needs.
struct ReadSetting {
  CONFIG& config;
  // The two vector overloads are exact matches and, as non-templates, are chosen over the template
  // for those types.
  void operator()(std::vector<double>& v, const char* key) const {
    config.set_vector<double>(v, key);
  }
  void operator()(std::vector<std::vector<symbol>>& v, const char* key) const {
    config.set_vector_vector<symbol>(v, key);
  }
  template <class T>
  void operator()(T& v, const char* key) const {
    config.set<T>(v, key);
  }
};

// The driver's keys of the configuration file. Throws ConfigError for a
// boolean key that holds no boolean word.
void read_configuration(RunSettings& s) {
  CONFIG config(s.configfile);
  visit_configuration(s, ReadSetting{config});
}

// The system's reason why `path` cannot be read, or "" when it can.
std::string unreadable_reason(const std::string& path) {
  // errno is cleared first so that a failure which sets no errno is not blamed on an earlier
  // error.
  errno = 0;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return std::strerror(errno);
  errno = 0;
  // A successful open is not enough, so one byte is read and only a stream error counts; an empty
  // file is therefore readable.
  std::fgetc(f);
  const int error = std::ferror(f) ? errno : 0;
  std::fclose(f);
  return error != 0 ? std::strerror(error) : "";
}

bool file_absent(const std::string& path) {
  struct stat st;
  // Only a missing file counts as absent; a stat failure for another reason, such as permission,
  // counts as present, so the open that follows reports it.
  return stat(path.c_str(), &st) != 0 && errno == ENOENT;
}

// One warning per key that no setting reads, at its first line.
void warn_unknown_keys(const std::vector<CONFIG::Header>& headers,
                       const std::string& file,
                       std::vector<std::string>& diagnostics) {
  const std::vector<std::string> known = known_configuration_keys();
  const std::set<std::string> known_set(known.begin(), known.end());
  std::set<std::string> warned;
  for (const CONFIG::Header& h : headers) {
    // Short-circuit: only unknown keys enter warned, so an unknown key repeated on several lines
    // is warned about once.
    if (known_set.count(h.key) != 0 || !warned.insert(h.key).second) continue;
    diagnostics.push_back("warning: configuration file '" + file + "', line " +
                          std::to_string(h.line) +
                          ": no setting reads the key " + h.key +
                          "; it is ignored");
  }
}

// The options of data reading; checked by the start-up.
void apply_data_options(const po::variables_map& vm, RunSettings& s) {
  if (has(vm, "format")) s.format = vm["format"].as<std::string>();
  if (has(vm, "layout")) {
    s.has_layout = true;
    // --layout also replaces DATA_DIR, whatever the file set it to.
    s.layout = vm["layout"].as<std::string>();
    s.DATA_DIR = s.layout;
  }
  if (has(vm, "columns")) s.columns = vm["columns"].as<std::string>();
  // Set by presence, so an absent flag writes false.
  s.no_header = has(vm, "no-header");
  if (has(vm, "bins")) {
    s.has_bins = true;
    s.bins = vm["bins"].as<unsigned int>();
  }
  s.has_partition_option = has(vm, "partition");
}

// The command line over the file's values, in this order.
void apply_command_line(const po::variables_map& vm, RunSettings& s) {
  // Each value is applied only when given, which leaves the file's value or the default otherwise.
  if (has(vm, "datafile")) s.datafile = vm["datafile"].as<std::string>();
  if (has(vm, "namefile")) s.namefile = vm["namefile"].as<std::string>();
  if (has(vm, "logfile")) {
    // -l both names the log and switches it on.
    s.LOGFILE = vm["logfile"].as<std::string>();
    s.PRODUCE_LOG = true;
  }
  if (has(vm, "key")) s.key = vm["key"].as<std::string>();
  if (has(vm, "keyfile")) s.keyfile = vm["keyfile"].as<std::string>();
  // eps, gammamin and maxmodelfiles are set whether or not they are given: when absent they go
  // back to -1, 0 and 0.
  s.eps = has(vm, "eps") ? vm["eps"].as<double>() : -1.0;
  // Presence flags: given sets true, and absent sets false.
  s.scalardir = has(vm, "scalardir");
  s.printstatus = has(vm, "printstatus");
  // -d sets both ends first, so -B or -E can then move one end: -d 5 -E 8 gives delays 5 to 8.
  if (has(vm, "delay")) {
    s.OFFSET_MIN = s.OFFSET_MAX = vm["delay"].as<unsigned int>();
  }
  if (has(vm, "delay-beg")) s.OFFSET_MIN = vm["delay-beg"].as<unsigned int>();
  if (has(vm, "delay-end")) s.OFFSET_MAX = vm["delay-end"].as<unsigned int>();
  if (has(vm, "verbose")) s.VERBOSE = vm["verbose"].as<bool>();
  // These only switch an output on; a true from the file cannot be switched off from the command
  // line.
  if (has(vm, "graph")) s.PRODUCE_GRAPH = true;
  if (has(vm, "models")) s.PRODUCE_MODEL_FILES = true;
  s.include_self = has(vm, "include-self");
  if (has(vm, "partition")) {
    s.PARTITION = vm["partition"].as<std::vector<double>>();
  }
  s.gammamin = has(vm, "gammamin") ? vm["gammamin"].as<double>() : 0.0;
  s.maxmodelfiles =
      has(vm, "maxmodelfiles") ? vm["maxmodelfiles"].as<int>() : 0;
  if (has(vm, "modelname_prefix")) {
    s.modelname_prefix = vm["modelname_prefix"].as<std::string>();
  }
  // A gamma file asks for the gamma output, as a log file asks for the log;
  // an explicit -y decides.
  if (has(vm, "gammafile") && !has(vm, "printgamma")) s.printgamma = true;
  if (has(vm, "seed")) {
    s.has_seed = true;
    s.seed = vm["seed"].as<std::uint32_t>();
  }
  // A value of 0 was already refused in parse_settings before this point.
  if (has(vm, "threads")) s.threads = vm["threads"].as<unsigned int>();
  if (has(vm, "select")) {
    s.has_select = true;
    s.SELECT_ = vm["select"].as<std::string>();
  }
  // Read later by the start-up sequence.
  if (has(vm, "num")) {
    s.has_num = true;
    s.num = vm["num"].as<unsigned int>();
  }
  if (has(vm, "partitionfile")) {
    s.has_partitionfile = true;
    s.partitionfile = vm["partitionfile"].as<std::string>();
  }
  apply_data_options(vm, s);
}

}  // namespace

std::string usage_text() {
  // The options bind to a settings object, so a throwaway object serves to build the text.
  RunSettings scratch;
  std::ostringstream os;
  os << make_options(scratch);
  return os.str();
}

ParsedSettings parse_settings(int argc, const char* const* argv,
                              std::ostream& out) {
  ParsedSettings parsed;
  RunSettings& s = parsed.settings;
  const _VERSION_ version = quorvane_version();

  // The options are bound to parsed.settings, so notify writes straight into the result.
  po::options_description desc = make_options(s);
  // With only the program name, the message is printed and nothing is parsed.
  if (argc <= 1) {
    out << EMPTY_ARG_MESSAGE << std::endl;
    parsed.finished = true;
    parsed.exit_status = kExitNoArguments;
    return parsed;
  }

  po::variables_map vm;
  try {
    // Parsing, storing, notify and the threads check share one try, so any of their errors is
    // reported the same way.
    store_checked(po::command_line_parser(argc, argv)
                      .options(desc)
                      .extra_style_parser(ignore_numbers)
                      .run(),
                  vm);
    // When storing throws, notify is skipped, so no option bound to a field is written.
    po::notify(vm);
    // An explicit 0 is refused like a value that does not convert, although the unset default is
    // 0.
    if (has(vm, "threads") && vm["threads"].as<unsigned int>() == 0) {
      po::invalid_option_value error("0");
      error.set_option_name("--threads");
      throw error;
    }
  } catch (const std::exception& e) {
    // The error and the usage go to out; parsing goes on with whatever was stored before the
    // error.
    out << "\n" << e.what() << "\n" << desc << std::endl;
    parsed.command_line_error = true;
  }

  // Help and version are looked at after a command-line error too, provided they were stored
  // before it.
  if (has(vm, "help")) {
    out << desc << std::endl;
    parsed.finished = true;
    return parsed;
  }
  if (has(vm, "version")) {
    out << version << std::flush;
    parsed.finished = true;
    return parsed;
  }

  const bool named = has(vm, "configfile");
  if (named) s.configfile = vm["configfile"].as<std::string>();
  // Each refusal records its reason, ends with status 2 and returns a copy of parsed.
  const auto refuse = [&](const std::string& reason) {
    parsed.diagnostics.push_back(reason);
    parsed.finished = true;
    parsed.exit_status = 2;
    return parsed;
  };
  // Only the default file may be absent; a file that is there must be
  // readable, and every boolean in it a boolean.
  std::vector<CONFIG::Header> headers;
  try {
    // Headers are read only from a named or existing file, while read_configuration runs either
    // way.
    if (named || !file_absent(s.configfile))
      headers = CONFIG(s.configfile).headers();
    read_configuration(s);
  } catch (const ConfigError& e) {
    // "(-c)" marks a file that was named on the command line.
    return refuse(std::string(e.what()) + (named ? " (-c)" : ""));
  }
  warn_unknown_keys(headers, s.configfile, parsed.diagnostics);
  // The command line is applied after the file, so its options that are not bound to a field win
  // over the file's values.
  apply_command_line(vm, s);

  // Checked after the command line, so a bad value from -T or from the file is refused the same
  // way, and a good one is stored in its canonical spelling.
  const std::string data_type = canonical_data_type(s.DATA_TYPE);
  if (data_type.empty()) {
    return refuse("data type '" + s.DATA_TYPE +
                  "' (-T/--datatype or DATA_TYPE): must be continuous (also "
                  "spelt continous) or symbolic, in any letter case");
  }
  s.DATA_TYPE = data_type;

  // Only a DOT_CFG_X key present in the file is checked, so the built-in default name is never
  // tried; the loop stops at the first such key.
  if (s.PRODUCE_GRAPH) {
    for (const CONFIG::Header& h : headers) {
      if (h.key != "DOT_CFG_X") continue;
      const std::string reason = unreadable_reason(s.DOT_CFG_X);
      if (!reason.empty()) {
        parsed.diagnostics.push_back("warning: styling file '" + s.DOT_CFG_X +
                                     "' (DOT_CFG_X in '" + s.configfile +
                                     "') cannot be read: " + reason +
                                     "; the drawings use the built-in styling");
      }
      break;
    }
  }
  // A run with a command-line error still returns its settings, and the caller reads
  // command_line_error.
  return parsed;
}

std::vector<std::string> known_configuration_keys() {
  std::vector<std::string> keys;
  // A scratch settings object is used because the visitor only collects the key names.
  RunSettings scratch;
  visit_configuration(
      scratch, [&](const auto&, const char* key) { keys.emplace_back(key); });
  // SELECT_ is read by both: the option overrides the file's value.
  for (const std::string& key : gParam::keys()) {
    // The linear search keeps the first occurrence of a key and its position.
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
      keys.push_back(key);
    }
  }
  return keys;
}

std::string canonical_data_type(const std::string& text) {
  std::string word;
  for (const char c : text)
    word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (word == "continuous" || word == "continous") return "continuous";
  if (word == "symbolic") return "symbolic";
  // Anything else, an empty text included, gives "", which parse_settings refuses.
  return "";
}
