// Runs the built command on inputs and settings that once crashed it, lost
// data or were silently misread: generator types, duplicate names,
// byte-order marks, data types, configuration booleans and keys, sizes
// beyond what a run can hold, and a render program that fails or writes into
// the data stream. One row per case: the arguments and environment, the
// exit status, a text that must appear on standard output or error, and the
// files the run leaves behind, exactly, with every input file intact.

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/test_util.h"

namespace {

using testing_util::CommandResult;
using testing_util::describe;
using testing_util::read_file;
using testing_util::ScopedTempDir;
using testing_util::write_file;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// Far above what any case needs; only a hang reaches it.
constexpr double kTimeLimitSeconds = 120;

constexpr char kBom[] = "\xEF\xBB\xBF";
constexpr char kPrlimit[] = "/usr/bin/prlimit";

// `n` symbols below `k` from a fixed linear congruential sequence.
std::string symbol_line(int n, std::uint32_t k, std::uint32_t seed) {
  std::string line;
  for (int i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    line += std::to_string((seed >> 8) % k) + (i + 1 < n ? " " : "\n");
  }
  return line;
}

// A render program that writes `to_stdout` to its standard output and
// `to_stderr` to its error output, "image" to the file after -o unless
// `write_image` is false, and ends with `status`.
std::string render_script(const std::string& to_stdout,
                          const std::string& to_stderr, bool write_image,
                          int status) {
  return "#!/bin/sh\nprintf '" + to_stdout + "'\nprintf '" + to_stderr +
         "' >&2\n" + (write_image ? "printf image > \"$4\"\n" : "") + "exit " +
         std::to_string(status) + "\n";
}

// Every file the cases refer to, written into the case's directory.
std::map<std::string, std::string> fixtures() {
  // Variable 1 is a copy of variable 0: at delay 0 both gammas are 1.
  const std::string line = symbol_line(200, 2, 7);
  std::ostringstream cont;
  for (int i = 0; i < 200; ++i) cont << ((i * 37 + 11) % 100) / 100.0 << ' ';
  const std::string cont_line = cont.str() + "\n";
  return {
      {"copy.txt", line + line},
      {"three.txt", line + line + line},
      {"bom.txt", kBom + line + line},
      {"cont.txt", cont_line + cont_line},
      {"names_dup.txt", "x\nx\ny\n"},
      {"names_bom.txt", std::string(kBom) + "a\nb\n"},
      {"key_bom.txt", std::string(kBom) + "0:1\n"},
      {"parts_bom.txt", std::string(kBom) + "0.5\n0.5\n"},
      {"log_bom.cfg",
       std::string(kBom) + "#PRODUCE_LOG\n1\n#LOGFILE\nbom.log\n"},
      {"log_true.cfg", "#PRODUCE_LOG\nTrue\n#LOGFILE\nr.log\n"},
      {"log_maybe.cfg", "#PRODUCE_LOG\nmaybe\n"},
      {"gamma_true.cfg", "#USE_GAMMA\ntrue\n"},
      {"gamma_two.cfg", "#USE_GAMMA\n2\n"},
      {"misspelt.cfg", "#OFFSET_MAXX\n0\n"},
      {"datatype.cfg", "#DATA_TYPE\ncontin\n"},
      {"tiny_step.cfg", "#EPS_STEP_\n5e-8\n"},
      {"no_styling.cfg", "#DOT_CFG_X\nnothere.cfg\n"},
      {"styling_bom.cfg", "#DOT_CFG_X\nbom_dot.cfg\n"},
      {"bom_dot.cfg", std::string(kBom) + "#GRAPH_TYPE\nNO_DOT\n"},
      {"failing.cfg", "#DOT_CFG_X\nfailing_dot.cfg\n"},
      {"failing_dot.cfg", "#DOT_PROG\n./failing.sh\n"},
      {"failing.sh",
       render_script("", "Error: syntax error in line 3\\n", true, 1)},
      {"chatty.cfg", "#DOT_CFG_X\nchatty_dot.cfg\n"},
      {"chatty_dot.cfg", "#DOT_PROG\n./chatty.sh\n"},
      {"chatty.sh", render_script("GARBAGE", "", true, 0)},
      // An image of an earlier run that a failed render must not touch.
      {"model_0_1_DEL_0.png", "older image"},
      // 4000 symbols over 5,000 values: a candidate expanded in full takes
      // more than a gigabyte.
      {"k4000.txt", symbol_line(5000, 4000, 1) + symbol_line(5000, 4000, 2)},
      {"k50.txt", symbol_line(5000, 50, 1) + symbol_line(5000, 50, 2)},
  };
}

struct SafetyCase {
  const char* what;
  std::vector<std::string> args;
  std::vector<std::string> env;
  int status;
  const char* message;  // on standard output or error; never empty
  // Files the run leaves besides the fixtures, exactly, each with a text its
  // content must hold ("" for any content).
  std::map<std::string, std::string> created = {};
  const char* absent = "";  // must appear on neither stream ("" for none)
  // With a value, the run is limited to this address space (prlimit --as).
  const char* address_space = "";
};

const SafetyCase kCases[] = {
    // Generator types of a small range drew beyond it and aborted.
    {"GSL type ranlux, seeded",
     {"-s", "3"},
     {"GSL_RNG_TYPE=ranlux"},
     0,
     "1 \n1 \n"},
    {"GSL type uni (range 32766), seeded",
     {"-s", "3"},
     {"GSL_RNG_TYPE=uni"},
     0,
     "1 \n1 \n"},
    {"GSL type rand, seeded",
     {"-s", "3"},
     {"GSL_RNG_TYPE=rand"},
     0,
     "1 \n1 \n"},
    {"GSL type ran2, seeded (crashed on 64-bit seeds)",
     {"-s", "3"},
     {"GSL_RNG_TYPE=ran2"},
     0,
     "1 \n1 \n"},
    {"GSL type slatec, clock-seeded",
     {},
     {"GSL_RNG_TYPE=slatec"},
     0,
     "GSL_RNG_TYPE=slatec"},
    {"GSL type knuthran2002, seeded, with scoring draws",
     {"-s", "3", "-d", "1", "-l", "r.log"},
     {"GSL_RNG_TYPE=knuthran2002"},
     0,
     "GSL_RNG_TYPE=knuthran2002",
     {{"r.log", "0 1 1 "}}},
    {"unknown GSL type",
     {},
     {"GSL_RNG_TYPE=Mersenne"},
     2,
     "GSL_RNG_TYPE 'Mersenne' names no random number generator type"},
    {"unknown GSL type lists the types",
     {},
     {"GSL_RNG_TYPE=Mersenne"},
     2,
     " mt19937 ",
     {},
     "1 \n"},
    {"empty GSL type", {}, {"GSL_RNG_TYPE="}, 2, "GSL_RNG_TYPE ''"},

    // Two variables of one name shared their output files.
    {"duplicate names",
     {"-f", "three.txt", "-N", "names_dup.txt", "-m", "-J", "false"},
     {},
     2,
     "names_dup.txt: the name 'x' is on lines 1 and 2"},

    // A byte-order mark once emptied the first variable.
    {"byte-order mark in the data file", {"-f", "bom.txt"}, {}, 0, "1 \n1 \n"},
    {"byte-order mark in the configuration file",
     {"-c", "log_bom.cfg"},
     {},
     0,
     "1 \n1 \n",
     {{"bom.log", "0 1 0 1 "}},
     "no setting reads"},
    {"byte-order mark in the key file",
     {"-K", "key_bom.txt"},
     {},
     0,
     "1 \n",
     {},
     "1 \n1 \n"},
    // Both runs' models are written whatever their annihilation errors,
    // which 200 values and two unseeded repetitions leave noisy.
    {"byte-order mark in the name file",
     {"-N", "names_bom.txt", "-m", "-J", "false", "-A", "1e9"},
     {},
     0,
     "1 \n1 \n",
     {{"model_a_b_DEL_0.mod", ""}, {"model_b_a_DEL_0.mod", ""}}},
    {"byte-order mark in the partition file",
     {"-f", "cont.txt", "-T", "continuous", "-P", "parts_bom.txt"},
     {},
     0,
     "1 \n1 \n"},
    {"byte-order mark in the styling file",
     {"-c", "styling_bom.cfg", "-a"},
     {},
     0,
     "1 \n1 \n",
     {{"model_0_1_DEL_0.dot", "digraph G {"},
      {"model_1_0_DEL_0.dot", "digraph G {"}}},

    // A data type misspelt, or in another case, was read as symbolic.
    {"data type continous",
     {"-f", "cont.txt", "-T", "continous", "-p", "0.5"},
     {},
     0,
     "1 \n1 \n"},
    {"data type Continuous",
     {"-f", "cont.txt", "-T", "Continuous", "-p", "0.5"},
     {},
     0,
     "1 \n1 \n"},
    {"data type SYMBOLIC", {"-T", "SYMBOLIC"}, {}, 0, "1 \n1 \n"},
    {"unknown data type",
     {"-T", "symbolc"},
     {},
     2,
     "data type 'symbolc' (-T/--datatype or DATA_TYPE): must be continuous"},
    {"unknown data type in the file",
     {"-c", "datatype.cfg"},
     {},
     2,
     "data type 'contin'"},

    // Configuration booleans, files and keys.
    {"PRODUCE_LOG True",
     {"-c", "log_true.cfg"},
     {},
     0,
     "1 \n",
     {{"r.log", ""}}},
    {"PRODUCE_LOG maybe",
     {"-c", "log_maybe.cfg"},
     {},
     2,
     "configuration file 'log_maybe.cfg', key PRODUCE_LOG: 'maybe' is not a "
     "boolean"},
    {"USE_GAMMA true (made every gamma 0)",
     {"-c", "gamma_true.cfg"},
     {},
     0,
     "1 \n1 \n"},
    {"USE_GAMMA 2", {"-c", "gamma_two.cfg"}, {}, 2, "key USE_GAMMA: '2'"},
    {"missing configuration file named",
     {"-c", "missing.cfg"},
     {},
     2,
     "configuration file 'missing.cfg': cannot open: No such file or "
     "directory"},
    {"a directory as configuration file",
     {"-c", "."},
     {},
     2,
     "configuration file '.': cannot read"},
    {"no default configuration file", {}, {}, 0, "1 \n1 \n", {}, "g_config"},
    {"misspelt key",
     {"-c", "misspelt.cfg"},
     {},
     0,
     "configuration file 'misspelt.cfg', line 1: no setting reads the key "
     "OFFSET_MAXX"},
    {"missing styling file",
     {"-c", "no_styling.cfg", "-a"},
     {"PATH=/nonexistent"},  // no dot: the drawings fail alike everywhere
     3,
     "warning: styling file 'nothere.cfg' (DOT_CFG_X in 'no_styling.cfg') "
     "cannot be read",
     {{"model_0_1_DEL_0.dot", ""}, {"model_1_0_DEL_0.dot", ""}}},
    {"gamma file switches the gamma output on",
     {"-Y", "g.txt", "-v", "true"},
     {},
     0,
     "0 1 0 1 ",
     {{"g.txt", "1 \n1 \n"}}},
    {"gamma file with -y false",
     {"-Y", "g.txt", "-y", "false", "-v", "true"},
     {},
     0,
     "0 1 0 1 ",
     {},
     "1 \n1 \n"},

    // Sizes beyond what a run can hold.
    {"a sweep of 980,000 merge thresholds",
     {"-c", "tiny_step.cfg", "-e", "0"},
     {},
     2,
     "would try more than 10000 thresholds"},
    {"4000 symbols under a 1 GB address space",
     {"-f", "k4000.txt", "-b", "1", "-d", "1"},
     {},
     2,
     "needs an estimated",
     {},
     "failed",
     "1000000000"},
    {"4000 symbols and two runs at a time under a 1.5 GB address space",
     {"-f", "k4000.txt", "-b", "1", "-d", "1", "--threads", "2"},
     {},
     2,
     "for 2 runs at a time (--threads)",
     {},
     "",
     "1500000000"},
    {"50 symbols under a 1.5 GB address space",
     {"-f", "k50.txt", "-b", "1", "-d", "1", "-k", "0:1", "-v", "true"},
     {},
     0,
     "0 1 1 ",
     {},
     "estimated",
     "1500000000"},

    // The render program: no truncated image, no garbage in the data.
    {"render program fails",
     {"-c", "failing.cfg", "-a"},
     {},
     3,
     "./failing.sh failed to render model_0_1_DEL_0.png (exit status 1: "
     "Error: syntax error in line 3)",
     {{"model_0_1_DEL_0.dot", ""}, {"model_1_0_DEL_0.dot", ""}}},
    {"render program writes to its standard output",
     {"-c", "chatty.cfg", "-a", "-w", "c_"},
     {},
     0,
     "1 \n1 \n",
     {{"c_model_0_1_DEL_0.dot", ""},
      {"c_model_1_0_DEL_0.dot", ""},
      {"c_model_0_1_DEL_0.png", "image"},
      {"c_model_1_0_DEL_0.png", "image"}},
     "GARBAGE"},
};

// One thread, fast inference settings, symbolic data at delay 0 with the
// gamma output, unless the row gives an option that sets the same.
struct Default {
  const char* option;
  const char* value;  // nullptr: a switch
  std::vector<const char*> replaced_by;
};
const Default kDefaults[] = {
    {"-q", nullptr, {}},          {"-e", "0.01", {"-e"}},
    {"-n", "2", {"-n"}},          {"-f", "copy.txt", {"-f"}},
    {"-T", "symbolic", {"-T"}},   {"-d", "0", {"-d", "-B", "-E"}},
    {"-y", "true", {"-y", "-Y"}},
};

// The names of the files in `dir`.
std::set<std::string> files_in(const std::string& dir) {
  std::set<std::string> names;
  DIR* d = opendir(dir.c_str());
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.insert(name);
  }
  closedir(d);
  return names;
}

TEST(SafetyTest, EachCaseEndsAsBuilt) {
  const std::map<std::string, std::string> inputs = fixtures();
  for (const SafetyCase& c : kCases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(*c.message, '\0') << "a row needs a message to look for";
    const bool limited = *c.address_space != '\0';
    if (limited && (kAddressSanitizer || access(kPrlimit, X_OK) != 0)) {
      continue;  // the sanitizer reserves more address space than any limit
    }
    ScopedTempDir dir;
    for (const auto& [name, content] : inputs)
      write_file(dir.file(name), content);
    for (const char* script : {"failing.sh", "chatty.sh"})
      chmod(dir.file(script).c_str(), 0755);

    std::vector<std::string> argv;
    if (limited) argv = {kPrlimit, std::string("--as=") + c.address_space};
    argv.push_back(QUORVANE_BIN);
    for (const Default& d : kDefaults) {
      bool replaced = false;
      for (const char* option : d.replaced_by) {
        for (const std::string& a : c.args) replaced |= a == option;
      }
      if (replaced) continue;
      argv.push_back(d.option);
      if (d.value != nullptr) argv.push_back(d.value);
    }
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::vector<std::string> env = {"OMP_NUM_THREADS=1"};
    env.insert(env.end(), c.env.begin(), c.env.end());
    const CommandResult r =
        testing_util::run_command(argv, dir.path(), env, kTimeLimitSeconds);

    EXPECT_FALSE(r.timed_out) << describe(r);
    EXPECT_EQ(r.signal, 0) << describe(r);
    EXPECT_EQ(r.status, c.status) << describe(r);
    EXPECT_NE((r.out + r.err).find(c.message), std::string::npos)
        << "no [" << c.message << "]\n"
        << describe(r);
    if (*c.absent != '\0') {
      EXPECT_EQ(r.out.find(c.absent), std::string::npos) << describe(r);
      EXPECT_EQ(r.err.find(c.absent), std::string::npos) << describe(r);
    }
    EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << describe(r);

    // Exactly the expected files besides the inputs, and every input intact
    // (no temporary left, no image replaced by a truncated one).
    std::set<std::string> want;
    for (const auto& [name, content] : inputs) want.insert(name);
    for (const auto& [name, content] : c.created) want.insert(name);
    EXPECT_EQ(files_in(dir.path()), want) << describe(r);
    for (const auto& [name, content] : inputs)
      EXPECT_EQ(read_file(dir.file(name)), content) << name << " changed";
    for (const auto& [name, content] : c.created) {
      EXPECT_NE(read_file(dir.file(name)).find(content), std::string::npos)
          << name << " lacks [" << content << "]";
    }
  }
}

}  // namespace
