/*
 * Tests for parse_settings and usage_text. Each test builds its arguments through parse(), which
 * can write configuration text to a temporary file and pass it with -c before the test's own
 * arguments. The tests then check the returned ParsedSettings: whether parsing finished, the exit
 * status, command_line_error, the diagnostic lines and the RunSettings fields. Most tests are
 * tables of cases run in one loop, with SCOPED_TRACE or streamed context naming the failing case.
 */
#include "driver/settings.h"

#include <cmath>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/test_util.h"

namespace {

using testing_util::ScopedTempDir;
using testing_util::write_file;

// Parses `args` (without the program name) with an optional configuration
// file holding `config` (written into a temporary directory and named with
// -c); returns the outcome and what went to `out`.
struct Parsed {
  // The outcome exactly as parse_settings returned it; out holds all text parse_settings wrote to
  // its stream, such as usage and error messages.
  ParsedSettings result;
  std::string out;
};

// With with_config false, no -c is added at all. The help, version and -c tests use this so they
// see only their own arguments.
Parsed parse(std::vector<std::string> args, const std::string& config = "",
             bool with_config = true) {
  ScopedTempDir dir;
  // The program name takes argv[0], as in a real main, so parse_settings sees the test's arguments
  // from index 1 on.
  std::vector<std::string> full = {"quorvane"};
  if (with_config) {
    const std::string path = dir.file("run.cfg");
    write_file(path, config);
    // The configuration file is named before the test's arguments, so an option repeated by the
    // test comes second.
    full.push_back("-c");
    full.push_back(path);
  }
  full.insert(full.end(), args.begin(), args.end());
  // The pointers point into the strings of `full`, which stays alive until this function returns,
  // past the call that reads them.
  std::vector<const char*> argv;
  for (const auto& a : full) argv.push_back(a.c_str());
  std::ostringstream out;
  Parsed p;
  // The count is passed explicitly and argv is not ended with a null pointer, so parse_settings
  // must rely on the count alone.
  p.result = parse_settings(static_cast<int>(argv.size()), argv.data(), out);
  p.out = out.str();
  return p;
}

// One precedence case: `check` asserts on the settings parsed from `config` and `args`.
struct PrecedenceCase {
  const char* name;
  const char* config;
  std::vector<std::string> args;
  std::function<void(const RunSettings&)> check;
};

// Precedence is not the same for every key. The file's DATA_LENGTH, DATA_TYPE and NUM_EACH beat
// the command line, while delays, VERBOSE, PARTITION, SELECT_ and the log file name from the
// command line beat the file.
TEST(SettingsTest, PrecedenceOfDefaultsFileAndCommandLine) {
  const PrecedenceCase kCases[] = {
      {"defaults",
       "",
       {},
       [](const RunSettings& s) {
         // With an empty configuration file and no arguments, every value here is the built-in
         // default.
         EXPECT_EQ(s.datafile, "data1.txt");
         EXPECT_EQ(s.DATA_TYPE, "continuous");
         EXPECT_EQ(s.DATA_DIR, "across");
         EXPECT_EQ(s.DATA_LENGTH, 100000000u);
         EXPECT_EQ(s.OFFSET_MIN, 1u);
         EXPECT_EQ(s.OFFSET_MAX, 10u);
         EXPECT_EQ(s.NUM_EACH, 25);
         EXPECT_EQ(s.eps, -1.0);
         EXPECT_EQ(s.key, ":");
         EXPECT_TRUE(s.jsonmodels);
         EXPECT_FALSE(s.PRODUCE_LOG);
         EXPECT_EQ(s.LOGFILE, "result.log");
         EXPECT_EQ(s.annmax, 0.1);
         EXPECT_EQ(s.DOT_CFG_X, "dot.cfg");
         EXPECT_FALSE(s.has_seed);
         EXPECT_EQ(s.surrogates, 0u);
         EXPECT_EQ(s.fdr, 0.05);
         EXPECT_EQ(s.surrogate_mode, "full");
       }},
      {"file data length wins over command line",
       "#DATA_LENGTH\n500\n",
       {"--data_length", "1000"},
       [](const RunSettings& s) { EXPECT_EQ(s.DATA_LENGTH, 500u); }},
      {"command line data length without key",
       "",
       {"--data_length", "1000"},
       [](const RunSettings& s) { EXPECT_EQ(s.DATA_LENGTH, 1000u); }},
      {"file data type wins over command line",
       "#DATA_TYPE\nsymbolic\n",
       {"-T", "continuous"},
       [](const RunSettings& s) { EXPECT_EQ(s.DATA_TYPE, "symbolic"); }},
      {"command line delays win over file",
       "#OFFSET_MIN\n4\n#OFFSET_MAX\n9\n",
       {"--delay", "3", "--delay-end", "7"},
       [](const RunSettings& s) {
         // The command line's 3 and 7 replace the file's 4 and 9 for both bounds.
         EXPECT_EQ(s.OFFSET_MIN, 3u);
         EXPECT_EQ(s.OFFSET_MAX, 7u);
       }},
      {"delay alone sets both",
       "",
       {"--delay", "3"},
       [](const RunSettings& s) {
         // --delay without --delay-end sets both bounds, so exactly one delay, 3, is run.
         EXPECT_EQ(s.OFFSET_MIN, 3u);
         EXPECT_EQ(s.OFFSET_MAX, 3u);
       }},
      {"file delays",
       "#OFFSET_MIN\n4\n#OFFSET_MAX\n9\n",
       {},
       [](const RunSettings& s) {
         EXPECT_EQ(s.OFFSET_MIN, 4u);
         EXPECT_EQ(s.OFFSET_MAX, 9u);
       }},
      {"logfile switches the log on",
       "#PRODUCE_LOG\n0\n#LOGFILE\nf.log\n",
       {"-l", "run.log"},
       [](const RunSettings& s) {
         // -l both names the log and turns PRODUCE_LOG on, although the file sets it to 0; the
         // file's f.log is replaced by run.log.
         EXPECT_TRUE(s.PRODUCE_LOG);
         EXPECT_EQ(s.LOGFILE, "run.log");
       }},
      {"file switches outputs on",
       "#PRODUCE_LOG\n1\n#PRODUCE_GRAPH\n1\n"
       "#PRODUCE_MODEL_FILES\n1\n#LOGFILE\nf.log\n",
       {},
       [](const RunSettings& s) {
         EXPECT_TRUE(s.PRODUCE_LOG);
         EXPECT_TRUE(s.PRODUCE_GRAPH);
         EXPECT_TRUE(s.PRODUCE_MODEL_FILES);
         EXPECT_EQ(s.LOGFILE, "f.log");
       }},
      {"graph and models switches",
       "",
       {"-a", "-m", "-S", "-q", "-j"},
       [](const RunSettings& s) {
         // These switches take no value. Their presence alone sets the flags, and -j sets
         // scalardir.
         EXPECT_TRUE(s.PRODUCE_GRAPH);
         EXPECT_TRUE(s.PRODUCE_MODEL_FILES);
         EXPECT_TRUE(s.include_self);
         EXPECT_TRUE(s.printstatus);
         EXPECT_TRUE(s.scalardir);
       }},
      {"verbose value replaces the file's",
       "#VERBOSE\n1\n",
       {"--verbose", "false"},
       [](const RunSettings& s) { EXPECT_FALSE(s.VERBOSE); }},
      {"file partition replaced by command line",
       "#PARTITION\n0.5 0.7\n",
       {"--partition", "-1", "0", "1"},
       [](const RunSettings& s) {
         // The command line's list replaces the file's whole list rather than merging with it, and
         // "-1" is read as a value, not as an option.
         EXPECT_EQ(s.PARTITION, (std::vector<double>{-1, 0, 1}));
       }},
      {"file partition kept",
       "#PARTITION\n0.5 0.7\n",
       {},
       [](const RunSettings& s) {
         EXPECT_EQ(s.PARTITION, (std::vector<double>{0.5, 0.7}));
       }},
      {"num recorded for the bundle",
       "#NUM_EACH\n10\n",
       {"-n", "3"},
       [](const RunSettings& s) {
         // NUM_EACH keeps the file's 10, while -n goes to num with has_num set. start_up later
         // prefers num, so 3 is what reaches the parameters.
         EXPECT_EQ(s.NUM_EACH, 10);
         EXPECT_TRUE(s.has_num);
         EXPECT_EQ(s.num, 3u);
       }},
      {"straight-written options",
       "",
       {"-Y", "g.txt", "-y", "true", "-A", "0.3", "-u", "1",    "-b", "3",
        "-J", "false", "-g", "0.2",  "-G", "4",   "-w", "out/", "-e", "0.01"},
       [](const RunSettings& s) {
         // Each of these options is stored directly in its field; -J false turns off jsonmodels,
         // which is on by default.
         EXPECT_EQ(s.gammafile, "g.txt");
         EXPECT_TRUE(s.printgamma);
         EXPECT_EQ(s.annmax, 0.3);
         EXPECT_TRUE(s.use_derivative);
         EXPECT_EQ(s.evaldepth, 3u);
         EXPECT_FALSE(s.jsonmodels);
         EXPECT_EQ(s.gammamin, 0.2);
         EXPECT_EQ(s.maxmodelfiles, 4);
         EXPECT_EQ(s.modelname_prefix, "out/");
         EXPECT_EQ(s.eps, 0.01);
       }},
      {"seed",
       "",
       {"--seed", "42"},
       [](const RunSettings& s) {
         // has_seed tells a given seed apart from the default of none.
         EXPECT_TRUE(s.has_seed);
         EXPECT_EQ(s.seed, 42u);
       }},
      {"select defaults to annihilation",
       "",
       {},
       [](const RunSettings& s) {
         // has_select stays false unless --select is given; start_up uses it to name either
         // --select or the configuration file when the value is refused.
         EXPECT_EQ(s.SELECT_, "annihilation");
         EXPECT_FALSE(s.has_select);
       }},
      {"select from the file",
       "#SELECT_\nbic\n",
       {},
       [](const RunSettings& s) {
         EXPECT_EQ(s.SELECT_, "bic");
         EXPECT_FALSE(s.has_select);
       }},
      {"command line select wins over the file",
       "#SELECT_\nbic\n",
       {"--select", "annihilation"},
       [](const RunSettings& s) {
         EXPECT_EQ(s.SELECT_, "annihilation");
         EXPECT_TRUE(s.has_select);
       }},
      {"select value kept as given, checked at start-up",
       "",
       {"--select=BIC"},
       [](const RunSettings& s) {
         // The attached form --select=VALUE is accepted, and the case of the value is kept.
         // Whether "BIC" is valid is decided later by start_up, not here.
         EXPECT_EQ(s.SELECT_, "BIC");
         EXPECT_TRUE(s.has_select);
       }},
      {"significance test",
       "",
       {"--surrogates", "99", "--fdr", "0.1", "--surrogate-mode", "bound"},
       [](const RunSettings& s) {
         EXPECT_EQ(s.surrogates, 99u);
         EXPECT_EQ(s.fdr, 0.1);
         EXPECT_EQ(s.surrogate_mode, "bound");
       }},
      {"unused keys are read",
       "#OMEGA_VECTOR\n0 1 1\n1 0\n#DOT_CFG\nx.cfg\n",
       {},
       [](const RunSettings& s) {
         // After the key, each line is one row of OMEGA_VECTOR: "0 1 1" gives a row of 3 and "1 0"
         // a second row, so there are 2 rows.
         ASSERT_EQ(s.OMEGA_VECTOR.size(), 2u);
         EXPECT_EQ(s.OMEGA_VECTOR[0].size(), 3u);
         EXPECT_EQ(s.DOT_CFG, "x.cfg");
       }},
  };
  // Every case must leave parsing unfinished and free of command-line errors before its own checks
  // run.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Parsed p = parse(c.args, c.config);
    EXPECT_FALSE(p.result.finished);
    EXPECT_FALSE(p.result.command_line_error) << p.out;
    c.check(p.result.settings);
  }
}

// Each line gets a trailing newline, and an empty list gives an empty string. Used to print and to
// search all diagnostics at once.
std::string joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const auto& line : lines) all += line + "\n";
  return all;
}

// A refused value ends parsing with status 2 and exactly one diagnostic line, which must contain
// every listed fragment.
TEST(SettingsTest, RefusedSettingsEndWithStatusTwoAndReason) {
  const struct {
    const char* what;
    const char* config;
    std::vector<std::string> args;
    std::vector<std::string> fragments;  // all in the one diagnostic line
  } kCases[] = {
      // "true" once read as false and wrote no log; "2" as true.
      {"boolean key with another word",
       "#PRODUCE_LOG\nmaybe\n",
       {},
       {"key PRODUCE_LOG", "run.cfg", "'maybe'", "true or false"}},
      {"boolean key with a number", "#VERBOSE\n2\n", {}, {"key VERBOSE"}},
      {"unknown data type", "", {"-T", "symbolc"}, {"data type 'symbolc'"}},
      {"data type from the file",
       "#DATA_TYPE\ncontinuos\n",
       {},
       {"'continuos'", "DATA_TYPE", "continuous", "symbolic"}},
      {"empty data type", "", {"-T", ""}, {"data type ''"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Parsed p = parse(c.args, c.config);
    EXPECT_TRUE(p.result.finished);
    EXPECT_EQ(p.result.exit_status, 2);
    // ASSERT returns from the whole test, so a case with the wrong line count skips the cases
    // after it.
    ASSERT_EQ(p.result.diagnostics.size(), 1u) << joined(p.result.diagnostics);
    for (const auto& fragment : c.fragments)
      EXPECT_NE(p.result.diagnostics[0].find(fragment), std::string::npos)
          << fragment << " in " << p.result.diagnostics[0];
  }
}

// A file named with -c that cannot be read ends parsing with status 2, and the diagnostics quote
// the path.
TEST(SettingsTest, NamedConfigurationFileMustBeReadable) {
  // A missing file named with -c was once passed over without a word.
  ScopedTempDir dir;
  // Both a path that does not exist and a directory must be refused.
  for (const std::string& path : {dir.file("missing.cfg"), dir.path()}) {
    // with_config is false, so the -c given here is the only one.
    Parsed p = parse({"-c", path, "-d", "2"}, "", false);
    EXPECT_TRUE(p.result.finished) << path;
    EXPECT_EQ(p.result.exit_status, 2);
    EXPECT_NE(joined(p.result.diagnostics).find("'" + path + "'"),
              std::string::npos)
        << joined(p.result.diagnostics);
  }
}

// Boolean words are accepted in any case (true/yes/on, false/off) and data types in any case,
// while a refused value would add a diagnostic.
TEST(SettingsTest, BooleanWordsAndDataTypesInAnyCase) {
  const struct {
    const char* config;
    std::vector<std::string> args;
    std::function<void(const RunSettings&)> check;
  } kCases[] = {
      {"#PRODUCE_LOG\ntrue\n#PRODUCE_GRAPH\nYes\n#CONCURRENT_PRINT\nON\n",
       {},
       [](const RunSettings& s) {
         EXPECT_TRUE(s.PRODUCE_LOG);
         EXPECT_TRUE(s.PRODUCE_GRAPH);
         EXPECT_TRUE(s.CONCURRENT_PRINT);
       }},
      {"#VERBOSE\nFalse\n#PRODUCE_MODEL_FILES\noff\n",
       {},
       [](const RunSettings& s) {
         EXPECT_FALSE(s.VERBOSE);
         EXPECT_FALSE(s.PRODUCE_MODEL_FILES);
       }},
      {"",
       {"-T", "Continuous"},
       [](const RunSettings& s) { EXPECT_EQ(s.DATA_TYPE, "continuous"); }},
      // The help text's own spelling.
      {"",
       {"-T", "continous"},
       [](const RunSettings& s) { EXPECT_EQ(s.DATA_TYPE, "continuous"); }},
      {"#DATA_TYPE\nSYMBOLIC\n",
       {},
       [](const RunSettings& s) { EXPECT_EQ(s.DATA_TYPE, "symbolic"); }},
  };
  for (const auto& c : kCases) {
    Parsed p = parse(c.args, c.config);
    // Accepted values must neither end parsing nor add any diagnostic line.
    EXPECT_FALSE(p.result.finished) << c.config << joined(p.result.diagnostics);
    EXPECT_TRUE(p.result.diagnostics.empty()) << joined(p.result.diagnostics);
    c.check(p.result.settings);
  }
}

TEST(SettingsTest, UnknownKeysWarnOnceEachWithTheirLine) {
  Parsed p = parse({},
                   "% settings\n#OFFSET_MAXX\n3\n#EPS_MIN_\n0.01\n"
                   "#OFFSET_MAXX\n4\n#Verbose\n1\n# a note\n");
  EXPECT_FALSE(p.result.finished);
  ASSERT_EQ(p.result.diagnostics.size(), 2u) << joined(p.result.diagnostics);
  EXPECT_NE(p.result.diagnostics[0].find("line 2: no setting reads the key "
                                         "OFFSET_MAXX"),
            std::string::npos)
      << p.result.diagnostics[0];
  EXPECT_NE(p.result.diagnostics[0].find("run.cfg"), std::string::npos);
  EXPECT_NE(p.result.diagnostics[1].find("line 8: no setting reads the key "
                                         "Verbose"),
            std::string::npos)
      << p.result.diagnostics[1];
  // Values under unknown keys are not applied, so OFFSET_MAX keeps its default 10.
  EXPECT_EQ(p.result.settings.OFFSET_MAX, 10u);
}

// Writes every key from known_configuration_keys into one file and expects no diagnostics; the
// count is pinned at 33 and duplicates are refused.
TEST(SettingsTest, EveryKnownKeyIsReadWithoutWarning) {
  const std::vector<std::string> keys = known_configuration_keys();
  // The driver's keys and the inference's, SELECT_ (read by both) once.
  EXPECT_EQ(keys.size(), 33u);
  EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(),
            keys.size());
  std::string config;
  for (const std::string& key : keys) {
    // Drawing would check the styling file "1".
    const char* value = key == "DATA_TYPE"       ? "symbolic"
                        : key == "PRODUCE_GRAPH" ? "0"
                                                 : "1";
    config += "#" + key + "\n" + value + "\n";
  }
  Parsed p = parse({}, config);
  EXPECT_FALSE(p.result.finished) << joined(p.result.diagnostics);
  EXPECT_TRUE(p.result.diagnostics.empty()) << joined(p.result.diagnostics);
  // OFFSET_MAX becomes 1, which shows that values under known keys are applied, not just accepted.
  EXPECT_EQ(p.result.settings.OFFSET_MAX, 1u);
}

// -Y turns printgamma on, but an explicit -y wins whichever of the two comes first: "-y 0" before
// "-Y" still gives false.
TEST(SettingsTest, GammaFileSwitchesGammaOutputOnUnlessToldNot) {
  const struct {
    std::vector<std::string> args;
    bool want;
  } kCases[] = {
      {{"-Y", "g.txt"}, true},
      {{"-Y", "g.txt", "-y", "false"}, false},
      {{"-y", "0", "-Y", "g.txt"}, false},
      {{"-Y", "g.txt", "-y", "true"}, true},
      {{}, false},
  };
  for (const auto& c : kCases) {
    Parsed p = parse(c.args);
    EXPECT_EQ(p.result.settings.printgamma, c.want) << joined(c.args);
  }
}

// The styling file named by DOT_CFG_X is checked only when drawing (-a). A missing path or a
// directory warns and names the key, while a missing default file does not warn.
TEST(SettingsTest, UnreadableStylingFileWarnsWhenDrawing) {
  ScopedTempDir dir;
  // Written so that the readable case has a real styling file and gives no warning.
  write_file(dir.file("dot.cfg"), "#GRAPH_TYPE\nNO_DOT\n");
  const struct {
    std::string config;
    std::vector<std::string> args;
    bool warned;
  } kCases[] = {
      {"#DOT_CFG_X\n" + dir.file("nothere.cfg") + "\n", {"-a"}, true},
      {"#DOT_CFG_X\n" + dir.path() + "\n", {"-a"}, true},
      {"#DOT_CFG_X\n" + dir.file("nothere.cfg") + "\n", {}, false},
      {"#DOT_CFG_X\n" + dir.file("dot.cfg") + "\n", {"-a"}, false},
      // The default styling file may be absent.
      {"", {"-a"}, false},
  };
  for (const auto& c : kCases) {
    Parsed p = parse(c.args, c.config);
    const std::string all = joined(p.result.diagnostics);
    EXPECT_FALSE(p.result.finished) << all;
    // Compares both ways, so an unexpected warning fails as surely as a missing one.
    EXPECT_EQ(c.warned, all.find("warning: styling file") != std::string::npos)
        << c.config << all;
    if (c.warned) {
      EXPECT_NE(all.find("DOT_CFG_X"), std::string::npos) << all;
    }
  }
}

// Tokens that look like negative numbers, in exponent form or "inf", are read as -p values. The
// next real option, such as -d, ends the list.
TEST(SettingsTest, NumericTokensBecomeValuesNotOptions) {
  struct Case {
    std::vector<std::string> args;
    std::vector<double> partition;
  };
  const Case kCases[] = {
      {{"--partition", "-0.5", "0", "0.5"}, {-0.5, 0, 0.5}},
      {{"-p", "-1e-3", "inf"}, {-1e-3, HUGE_VAL}},
      {{"-p", "1", "-d", "2"}, {1}},
      {{"-d", "2", "-p", "-2", "-1"}, {-2, -1}},
  };
  for (const auto& c : kCases) {
    Parsed p = parse(c.args);
    EXPECT_FALSE(p.result.command_line_error) << p.out;
    EXPECT_EQ(p.result.settings.PARTITION, c.partition) << c.args[1];
  }
  // A stray number that no option absorbs is dropped.
  Parsed stray = parse({"-5", "-d", "2"});
  EXPECT_FALSE(stray.result.command_line_error) << stray.out;
  EXPECT_EQ(stray.result.settings.OFFSET_MIN, 2u);
}

// Calls parse_settings directly with argc 1, so no -c is added; only the program name gives the
// short message and status 1.
TEST(SettingsTest, NoArgumentsPrintsMessageAndStatusOne) {
  const char* argv[] = {"quorvane"};
  std::ostringstream out;
  ParsedSettings p = parse_settings(1, argv, out);
  EXPECT_TRUE(p.finished);
  EXPECT_EQ(p.exit_status, 1);
  EXPECT_EQ(out.str(), "Exiting. Type -h or --help for usage\n");
}

// When both are given, only the usage is printed, followed by one newline, with status 0.
TEST(SettingsTest, HelpWinsOverVersion) {
  Parsed p = parse({"--help", "--version"}, "", false);
  EXPECT_TRUE(p.result.finished);
  EXPECT_EQ(p.result.exit_status, 0);
  EXPECT_EQ(p.out, usage_text() + "\n");
  EXPECT_NE(p.out.find("seed for reproducible runs [time-based]"),
            std::string::npos);
}

TEST(SettingsTest, VersionPrintsTitle) {
  Parsed p = parse({"-V"}, "", false);
  EXPECT_TRUE(p.result.finished);
  EXPECT_EQ(p.out, "Quorvane v1.7\n");
}

// Command-line errors do not end parsing. Usage is printed after a blank line, and settings keep
// whatever was stored. For example, a repeated -d keeps 3 yet still counts as an error.
TEST(SettingsTest, CommandLineErrorIsReportedAndRunGoesOn) {
  struct Case {
    std::vector<std::string> args;
    unsigned int expected_offset_min;
  };
  const Case kCases[] = {
      {{"--bogus"}, 1},             // parser fails: nothing stored
      {{"-d", "3", "--delay"}, 1},  // missing value
      {{"-d", "x"}, 1},             // malformed value
      {{"-d", "3", "-d", "4"}, 3},  // given twice: the first is kept
  };
  for (const auto& c : kCases) {
    Parsed p = parse(c.args);
    EXPECT_TRUE(p.result.command_line_error) << c.args[0];
    EXPECT_FALSE(p.result.finished);
    EXPECT_EQ(p.out.substr(0, 1), "\n");
    EXPECT_NE(p.out.find(usage_text()), std::string::npos);
    EXPECT_EQ(p.result.settings.OFFSET_MIN, c.expected_offset_min);
  }
}

// With no data reading options, DATA_DIR comes from the file and every has_ flag stays false.
TEST(SettingsTest, DataReadingOptions) {
  Parsed none = parse({}, "#DATA_DIR\ncolumn\n");
  const RunSettings& d = none.result.settings;
  EXPECT_EQ("", d.format);
  EXPECT_FALSE(d.has_layout);
  EXPECT_EQ("column", d.DATA_DIR);
  EXPECT_EQ("", d.columns);
  EXPECT_FALSE(d.no_header);
  EXPECT_FALSE(d.has_bins);
  EXPECT_FALSE(d.has_partition_option);

  // --layout wins over the file's DATA_DIR.
  Parsed all = parse({"--format", "tsv", "--layout", "across", "--columns",
                      "b,\"a,c\"", "--no-header", "--bins", "4", "-p", "0.5"},
                     "#DATA_DIR\ncolumn\n");
  // --layout sets both layout and DATA_DIR, replacing the file's "column". --columns is kept as
  // raw text, quotes included, and -p sets has_partition_option.
  const RunSettings& s = all.result.settings;
  EXPECT_FALSE(all.result.command_line_error) << all.out;
  EXPECT_EQ("tsv", s.format);
  EXPECT_TRUE(s.has_layout);
  EXPECT_EQ("across", s.layout);
  EXPECT_EQ("across", s.DATA_DIR);
  EXPECT_EQ("b,\"a,c\"", s.columns);
  EXPECT_TRUE(s.no_header);
  EXPECT_TRUE(s.has_bins);
  EXPECT_EQ(4u, s.bins);
  EXPECT_TRUE(s.has_partition_option);

  // An unsigned option: a minus sign is a command-line error.
  Parsed negative = parse({"--bins", "-3"});
  EXPECT_TRUE(negative.result.command_line_error);
  EXPECT_FALSE(negative.result.settings.has_bins);
  EXPECT_NE(std::string::npos, negative.out.find("--bins")) << negative.out;
}

// Each search starts where the previous option was found, so the options must appear in this
// order. The trailing spaces keep "--partition ", "--delay " and "--network " from matching their
// longer relatives.
TEST(SettingsTest, UsageListsOptionsInOrderWithCaption) {
  const std::string usage = usage_text();
  EXPECT_EQ(usage.rfind("Usage: ", 0), 0u);
  const char* kOrder[] = {"--help",
                          "--version",
                          "--datafile",
                          "--configfile",
                          "--datatype",
                          "--logfile",
                          "--gammafile",
                          "--printgamma",
                          "--scalardir",
                          "--namefile",
                          "--key",
                          "--keyfile",
                          "--modelname_prefix",
                          "--partition ",
                          "--partitionfile",
                          "--eps",
                          "--annmax",
                          "--gammamin",
                          "--maxmodelfiles",
                          "--data_length",
                          "--use_derivative",
                          "--delay ",
                          "--delay-beg",
                          "--delay-end",
                          "--num",
                          "--verbose",
                          "--evaldepth",
                          "--printstatus",
                          "--graph",
                          "--models",
                          "--jsonmodels",
                          "--include-self",
                          "--seed",
                          "--threads",
                          "--table",
                          "--network ",
                          "--network-graph",
                          "--format",
                          "--layout",
                          "--columns",
                          "--no-header",
                          "--bins",
                          "--select",
                          "--surrogates",
                          "--fdr",
                          "--surrogate-mode"};
  std::size_t at = 0;
  for (const char* option : kOrder) {
    const std::size_t found = usage.find(option, at);
    ASSERT_NE(found, std::string::npos) << option;
    at = found;
  }
}

}  // namespace
