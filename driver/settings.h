// The run settings of the command: built-in defaults, laid over by the
// configuration file, laid over by the command line.

#ifndef DRIVER_SETTINGS_H_
#define DRIVER_SETTINGS_H_

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "tolmek/stream/symbol.h"

// Settings named by a configuration key carry the key as their name, the
// others the option name. Defaults are the built-in ones.
struct RunSettings {
  std::string configfile = "g_config.cfg";
  std::string datafile = "data1.txt";
  std::string DATA_TYPE = "continuous";
  std::string DATA_DIR = "across";
  unsigned int DATA_LENGTH = 100000000;
  std::vector<double> PARTITION;
  bool has_partitionfile = false;
  std::string partitionfile;
  bool use_derivative = false;
  std::string namefile;
  std::string key = ":";
  std::string keyfile;
  bool include_self = false;
  unsigned int OFFSET_MIN = 1;
  unsigned int OFFSET_MAX = 10;
  int NUM_EACH = 25;
  bool has_num = false;
  unsigned int num = 0;
  double eps = -1.0;
  unsigned int evaldepth = 5;
  double annmax = 0.1;
  double gammamin = 0.0;
  int maxmodelfiles = 0;
  std::string modelname_prefix;
  bool VERBOSE = false;
  bool CONCURRENT_PRINT = false;
  bool printstatus = false;  // true: no progress bar
  bool PRODUCE_LOG = false;
  std::string LOGFILE = "result.log";
  bool printgamma = false;
  std::string gammafile;
  bool scalardir = false;
  bool PRODUCE_GRAPH = false;
  std::string DOT_CFG_X = "dot.cfg";
  bool PRODUCE_MODEL_FILES = false;
  bool jsonmodels = true;
  // Read from the configuration file; nothing in the command uses them.
  unsigned int SYM_FRQ_DISPLAY_DEPTH_ = 10;
  std::string DOT_CFG = "dot.cfg";
  unsigned int FUTURE_STEPS = 10;
  unsigned int RECENT_PAST = 50;
  std::vector<std::vector<symbol>> OMEGA_VECTOR;
  unsigned int MAX_DEPTH_ENTROPY = 15;
  // The choice among an inference's candidates (key SELECT_, option
  // --select): "annihilation" or "bic"; checked by the start-up, which names
  // the option when `has_select`.
  std::string SELECT_ = "annihilation";
  bool has_select = false;
  // Reproducible runs: every random draw seeded from this value.
  bool has_seed = false;
  std::uint32_t seed = 0;
  // Threads of the sweep; 0: as many as OpenMP uses.
  unsigned int threads = 0;
  // Readable results, each written when its file is named: the table of
  // every run (CSV, TSV by extension), the network document (JSON) and the
  // network drawing (format by extension).
  std::string table;
  std::string network;
  std::string network_graph;
  // How the data file is read. `format` "" takes the format from the file's
  // name; --layout, when given, has set DATA_DIR to `layout`.
  std::string format;
  bool has_layout = false;
  std::string layout;
  std::string columns;     // --columns; "" reads every column of numbers
  bool no_header = false;  // --no-header
  bool has_bins = false;
  unsigned int bins = 0;              // --bins K: K-quantiles per variable
  bool has_partition_option = false;  // -p/--partition was given
  // Significance test: surrogates per pair (0: none), false-discovery level
  // of the links, and how surrogate runs are made (full or bound).
  unsigned int surrogates = 0;
  double fdr = 0.05;
  std::string surrogate_mode = "full";
};

// What the command does after its settings are parsed.
struct ParsedSettings {
  RunSettings settings;
  bool finished = false;  // help, version, no arguments or a refused setting
  // When `finished`: the status to end with (driver/exit_status.h).
  int exit_status = 0;
  bool command_line_error = false;  // reported on `out`; the run goes on
  // Lines for standard error, in order: warnings (the run goes on) and, when
  // a setting is refused (`finished` with status 2), the reason.
  std::vector<std::string> diagnostics;
};

// "Exiting. Type -h or --help for usage"
extern const char* const EMPTY_ARG_MESSAGE;

// Parses the command line (argv[0] is the program name), reads the
// configuration file and lays the command line over it. Writes the usage,
// version and command-line error texts to `out`. Never ends the process.
//
// Refuses (status 2, with the reason in `diagnostics`): a configuration file
// named with -c that cannot be read (the default one may be absent), a
// boolean key whose value is not a boolean word, and a data type other than
// continuous (also spelt continous) or symbolic in any letter case; the data
// type is then stored as "continuous" or "symbolic". Warns once about each
// key of the configuration file that no setting reads, and about a styling
// file named by DOT_CFG_X that cannot be read when drawings are asked for.
// -Y (gammafile) switches the gamma output on unless -y is given.
ParsedSettings parse_settings(int argc, const char* const* argv,
                              std::ostream& out);

// The keys of the configuration file that some setting reads: the driver's
// and the inference parameter bundle's.
std::vector<std::string> known_configuration_keys();

// "continuous" for continuous or continous, "symbolic" for symbolic, in any
// letter case; "" for anything else.
std::string canonical_data_type(const std::string& text);

// The usage text (the options description).
std::string usage_text();

#endif  // DRIVER_SETTINGS_H_
