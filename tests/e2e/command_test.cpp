// Runs the built command on small committed data and checks its exit status,
// console lines and files.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "tests/test_util.h"

namespace {

using testing_util::CommandResult;
using testing_util::data_file;
using testing_util::file_exists;
using testing_util::read_file;
using testing_util::ScopedTempDir;
using testing_util::write_file;

// Runs quorvane in `dir` with `args`; one thread unless `threads` says.
CommandResult quorvane(const ScopedTempDir& dir,
                       const std::vector<std::string>& args, int threads = 1) {
  // QUORVANE_BIN is argv[0], so the test's own arguments follow it unchanged.
  std::vector<std::string> argv = {QUORVANE_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  // The temporary directory is the working directory, so relative outputs such as run.log land
  // there. OMP_NUM_THREADS is set from `threads`, so a test that omits it runs on a single thread.
  return testing_util::run_command(
      argv, dir.path(), {"OMP_NUM_THREADS=" + std::to_string(threads)});
}

// getline stops at the end of input without producing an empty piece, so "a\nb\n" yields two
// lines, not three.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Splits on runs of whitespace, so the trailing blank of a log line adds no empty field: "1 0 1 "
// gives three fields.
std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  for (std::string f; in >> f;) out.push_back(f);
  return out;
}

// Members are declared in the column order of a result log line, and parse_log reads them in that
// order.
struct LogRecord {
  unsigned src, tgt, delay;
  double gamma, mrgeps, annerr;
  unsigned states;
};

// A line that fails to parse is reported as a non-fatal failure and still appended, so the record
// count always equals the line count.
std::vector<LogRecord> parse_log(const std::string& text) {
  std::vector<LogRecord> out;
  for (const auto& line : lines(text)) {
    std::istringstream in(line);
    // Value-initialised, so a member not reached by a failed parse is read as 0.
    LogRecord r{};
    in >> r.src >> r.tgt >> r.delay >> r.gamma >> r.mrgeps >> r.annerr >>
        r.states;
    EXPECT_FALSE(in.fail()) << line;
    out.push_back(r);
  }
  return out;
}

// Fast inference settings for small data: one merge threshold, two
// repetitions, no progress bar, a fixed seed (so that statistics of the
// results cannot flake), symbolic data unless `args` name a type.
std::vector<std::string> with_fast(std::vector<std::string> args) {
  // All inserts go to the front, so the final order is these options, then the seed, then the
  // type, then the test's own arguments. For example, {"-d","1"} becomes -e 0.01 -n 2 -q -s <seed>
  // -T symbolic -d 1.
  const std::vector<std::string> fast = {"-e", "0.01", "-n", "2", "-q"};
  // Matches whole tokens only; a test that passes -T keeps its own data type.
  if (std::find(args.begin(), args.end(), "-T") == args.end()) {
    args.insert(args.begin(), {"-T", "symbolic"});
  }
  // Either seed spelling suppresses the default seed, so a test can choose its own.
  if (std::find(args.begin(), args.end(), "--seed") == args.end() &&
      std::find(args.begin(), args.end(), "-s") == args.end()) {
    args.insert(args.begin(), {"-s", "2024"});
  }
  args.insert(args.begin(), fast.begin(), fast.end());
  return args;
}

// With no arguments the only output is the one hint line on standard output.
TEST(CommandTest, NoArgumentsExitsOneWithMessage) {
  ScopedTempDir dir;
  CommandResult r = quorvane(dir, {});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Exiting. Type -h or --help for usage\n");
}

// Both flags are given, yet only the usage text appears. Status is 0 and the version string is
// absent.
TEST(CommandTest, HelpAndVersion) {
  ScopedTempDir dir;
  CommandResult help = quorvane(dir, {"--help", "--version"});
  EXPECT_EQ(help.status, 0);
  // rfind(x, 0) == 0 is a prefix check: the output must start with "Usage: ".
  EXPECT_EQ(help.out.rfind("Usage: ", 0), 0u);
  EXPECT_EQ(help.out.find("Quorvane v1.7"), std::string::npos);
  CommandResult version = quorvane(dir, {"-V"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "Quorvane v1.7\n");
}

// The unknown option is reported after a leading newline and before the usage. The run is not
// aborted at that point, but the final status is 2.
TEST(CommandTest, BadOptionIsReportedRunGoesOnStatusTwo) {
  ScopedTempDir dir;
  CommandResult r =
      quorvane(dir, with_fast({"--bogus", "-f", data_file("short.txt"), "-d",
                               "1", "-l", "run.log"}));
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out.rfind("\nunrecognised option '--bogus'\nUsage: ", 0), 0u)
      << r.out;
  // The parser failed as a whole, so the run went on with the defaults and
  // looked for data1.txt, which is not there.
  EXPECT_NE(r.err.find("data1.txt"), std::string::npos) << r.err;
}

// -k selects the (source, target) pairs. The log must list them in the expected order for each
// delay, repeated for delays 1 and 2 (-B 1 -E 2).
TEST(CommandTest, RunCountAndOrderFollowTheSelector) {
  struct Case {
    const char* key;
    bool include_self;
    std::vector<std::tuple<unsigned, unsigned>> runs;  // (src, tgt) per delay
  };
  // Pairs are ordered by target, then by source. "2 0 : 1 | 1:" joins sources 2 and 0 with target
  // 1 ((0,1), (2,1)) and source 1 with every target ((1,0), (1,2)). "3:3" names no existing
  // variable, so it yields no runs and the status is still 0.
  const Case kCases[] = {
      {":", false, {{1, 0}, {2, 0}, {0, 1}, {2, 1}, {0, 2}, {1, 2}}},
      {":",
       true,
       {{0, 0},
        {1, 0},
        {2, 0},
        {0, 1},
        {1, 1},
        {2, 1},
        {0, 2},
        {1, 2},
        {2, 2}}},
      {"0:1", false, {{0, 1}}},
      {"2 0 : 1 | 1:", false, {{1, 0}, {0, 1}, {2, 1}, {1, 2}}},
      {"3:3", true, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.key);
    ScopedTempDir dir;
    std::vector<std::string> args =
        with_fast({"-f", data_file("three_binary.txt"), "-B", "1", "-E", "2",
                   "-k", c.key, "-l", "run.log"});
    if (c.include_self) args.push_back("-S");
    CommandResult r = quorvane(dir, args);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto log = parse_log(read_file(dir.file("run.log")));
    // Two delays, so the log holds twice as many records as pairs; for "3:3" that is 0.
    ASSERT_EQ(log.size(), 2 * c.runs.size());
    for (std::size_t i = 0; i < log.size(); ++i) {
      // Records are grouped by delay. With 6 pairs, i = 7 gives pair 7 % 6 = 1, which is (2,0),
      // and delay 1 + 7 / 6 = 2.
      const auto& [src, tgt] = c.runs[i % c.runs.size()];
      EXPECT_EQ(log[i].delay, 1 + i / c.runs.size());
      EXPECT_EQ(log[i].src, src) << i;
      EXPECT_EQ(log[i].tgt, tgt) << i;
    }
  }
}

// -d 1 runs one delay. The three variables give six ordered pairs without self pairs, hence six
// lines.
TEST(CommandTest, ResultLogHasSevenBlankTerminatedFields) {
  ScopedTempDir dir;
  CommandResult r =
      quorvane(dir, with_fast({"-f", data_file("three_binary.txt"), "-d", "1",
                               "-l", "r.log"}));
  ASSERT_EQ(r.status, 0) << r.err;
  const auto log_lines = lines(read_file(dir.file("r.log")));
  ASSERT_EQ(log_lines.size(), 6u);
  for (const auto& line : log_lines) {
    EXPECT_EQ(fields(line).size(), 7u) << line;
    // Each line ends in a blank after its seventh field.
    EXPECT_EQ(line.back(), ' ') << line;
  }
  for (const auto& rec : parse_log(read_file(dir.file("r.log")))) {
    EXPECT_GE(rec.gamma, 0.0);
    EXPECT_LE(rec.gamma, 1.0);
    EXPECT_GE(rec.states, 1u);
  }
}

// -y true prints the gamma table on standard output. Each cell is checked against the log of the
// same run.
TEST(CommandTest, GammaOutputHasOneLinePerPairAndOneValuePerDelay) {
  ScopedTempDir dir;
  CommandResult r =
      quorvane(dir, with_fast({"-f", data_file("three_binary.txt"), "-B", "1",
                               "-E", "2", "-y", "true", "-l", "r.log"}));
  ASSERT_EQ(r.status, 0) << r.err;
  const auto out = lines(r.out);
  ASSERT_EQ(out.size(), 6u) << r.out;
  // Lines run 0->1, 0->2, 1->0, 1->2, 2->0, 2->1, delays 1 then 2.
  const std::vector<std::pair<unsigned, unsigned>> pairs = {
      {0, 1}, {0, 2}, {1, 0}, {1, 2}, {2, 0}, {2, 1}};
  // Keyed by (src, tgt, delay), so the comparison does not depend on the order of log records.
  std::map<std::tuple<unsigned, unsigned, unsigned>, double> logged;
  for (const auto& rec : parse_log(read_file(dir.file("r.log"))))
    logged[{rec.src, rec.tgt, rec.delay}] = rec.gamma;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto values = fields(out[i]);
    ASSERT_EQ(values.size(), 2u) << out[i];
    EXPECT_EQ(out[i].back(), ' ');
    for (unsigned d = 1; d <= 2; ++d) {
      // A tolerance of 1e-5 allows for the rounding of the printed values.
      EXPECT_NEAR(std::stod(values[d - 1]),
                  (logged[{pairs[i].first, pairs[i].second, d}]), 1e-5);
    }
  }
  // 0 drives 1 one step later: its delay-1 gamma is the largest.
  EXPECT_GT(std::stod(fields(out[0])[0]), 0.9);
  // out[1] is the pair 0->2, whose delay-1 gamma must stay small.
  EXPECT_LT(std::stod(fields(out[1])[0]), 0.2);
}

// -j prints a single value with no newline. The test rebuilds it from the log: for each record
// with gamma above the -g threshold, 0->1 gammas are added and 1->0 gammas subtracted. For
// example, 0.95 and 0.1 give 0.85.
TEST(CommandTest, ScalarValueMatchesTheLogOfTheSameRun) {
  ScopedTempDir dir;
  CommandResult r =
      quorvane(dir, with_fast({"-f", data_file("three_binary.txt"), "-B", "1",
                               "-E", "3", "-j", "-l", "r.log", "-g", "0.05"}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find('\n'), std::string::npos) << "no newline after value";
  double expected = 0.0;
  for (const auto& rec : parse_log(read_file(dir.file("r.log")))) {
    // Under -j only pairs between variables 0 and 1 appear in the log.
    EXPECT_LE(rec.src, 1u);
    EXPECT_LE(rec.tgt, 1u);
    if (rec.gamma > 0.05) expected += rec.src == 0 ? rec.gamma : -rec.gamma;
  }
  EXPECT_NEAR(std::stod(r.out), expected, 1e-4);
  EXPECT_GT(std::stod(r.out), 0.5);
}

// names.txt maps indices 0, 1 and 2 to x, y and z in the model file names. The test repeats the
// selection itself: records with gamma > 0.01 and annerr < 0.5, ranked by gamma descending. Only
// the first -G 2 of them may have a .mod file.
TEST(CommandTest, ModelFilesAreRankedFilteredAndNamed) {
  ScopedTempDir dir;
  write_file(dir.file("names.txt"), "x\ny\nz\n");
  CommandResult r = quorvane(
      dir, with_fast({"-f", data_file("three_binary.txt"), "-B", "1", "-E", "2",
                      "-l", "r.log", "-m", "-J", "false", "-N", "names.txt",
                      "-g", "0.01", "-A", "0.5", "-G", "2"}));
  ASSERT_EQ(r.status, 0) << r.err;
  auto log = parse_log(read_file(dir.file("r.log")));
  std::vector<LogRecord> qualifying;
  for (const auto& rec : log)
    if (rec.gamma > 0.01 && rec.annerr < 0.5) qualifying.push_back(rec);
  std::sort(
      qualifying.begin(), qualifying.end(),
      [](const LogRecord& a, const LogRecord& b) { return a.gamma > b.gamma; });
  const char* kNames[] = {"x", "y", "z"};
  ASSERT_GE(qualifying.size(), 2u);
  for (std::size_t i = 0; i < qualifying.size(); ++i) {
    const auto& q = qualifying[i];
    const std::string path =
        dir.file(std::string("model_") + kNames[q.src] + "_" + kNames[q.tgt] +
                 "_DEL_" + std::to_string(q.delay) + ".mod");
    // The two highest gammas are written (the test data has no ties there).
    EXPECT_EQ(file_exists(path), i < 2) << path;
    if (i < 2) {
      const auto text = lines(read_file(path));
      ASSERT_GE(text.size(), 5u);
      EXPECT_EQ(text[0], "#SEQNAME");
      EXPECT_EQ(text[1], kNames[q.src]);
      EXPECT_EQ(text[3], kNames[q.tgt]);
    }
  }
  // With -J false no JSON model file is written.
  EXPECT_FALSE(file_exists(dir.file("model.json")));
}

// Gamma never exceeds 1 (checked in the result log test), so -g 2 lets no record qualify. The JSON
// file then holds only null.
TEST(CommandTest, JsonModelsWithoutQualifyingRecordHoldNull) {
  ScopedTempDir dir;
  CommandResult r =
      quorvane(dir, with_fast({"-f", data_file("three_binary.txt"), "-d", "1",
                               "-m", "-g", "2"}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir.file("model.json")), "null\n");
}

// dot.cfg in the working directory carries the NO_DOT graph type. The selector "0 1 : 2" gives the
// pairs (0,2) and (1,2), and each needs a .dot file under the -w prefix "run_" but no .png.
TEST(CommandTest, DrawingsForEveryRecordWithoutRendering) {
  ScopedTempDir dir;
  write_file(dir.file("dot.cfg"), "#GRAPH_TYPE\nNO_DOT\n");
  CommandResult r =
      quorvane(dir, with_fast({"-f", data_file("three_binary.txt"), "-k",
                               "0 1 : 2", "-d", "1", "-a", "-w", "run_"}));
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* name : {"run_model_0_2_DEL_1", "run_model_1_2_DEL_1"}) {
    const std::string dot = read_file(dir.file(std::string(name) + ".dot"));
    EXPECT_EQ(dot.rfind("digraph G {\n", 0), 0u) << name;
    EXPECT_FALSE(file_exists(dir.file(std::string(name) + ".png")));
  }
}

// short.txt has two variables. Delays 3 to 6 are requested; 5 and 6 are skipped, so 2 pairs times
// 2 delays give 4 log records.
TEST(CommandTest, DelaysBeyondTheDataAreSkippedAndShownAsNan) {
  ScopedTempDir dir;
  CommandResult r =
      quorvane(dir, with_fast({"-f", data_file("short.txt"), "-B", "3", "-E",
                               "6", "-y", "true", "-l", "r.log"}));
  ASSERT_EQ(r.status, 0) << r.err;
  // Three symbols: delays up to 4 have a shifted sequence, 5 and 6 do not.
  EXPECT_NE(r.err.find("target 0 has 3 symbols: delays 5 to 6 skipped"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("target 1 has 3 symbols: delays 5 to 6 skipped"),
            std::string::npos);
  EXPECT_EQ(parse_log(read_file(dir.file("r.log"))).size(), 4u);
  const auto out = lines(r.out);
  ASSERT_EQ(out.size(), 2u);
  for (const auto& line : out) {
    const auto values = fields(line);
    // Skipped delays still get a column, printed as nan.
    ASSERT_EQ(values.size(), 4u) << line;  // delays 3 and 4 were run
    EXPECT_NE(values[0], "nan");
    EXPECT_NE(values[1], "nan");
    EXPECT_EQ(values[2], "nan");
    EXPECT_EQ(values[3], "nan");
  }
}

// The log path points into a directory that does not exist. The run ends with status 3 and names
// the path, while the -Y gamma file is still written with one line per pair.
TEST(CommandTest, UnwritableOutputIsReportedWithStatusThree) {
  ScopedTempDir dir;
  CommandResult r = quorvane(
      dir, with_fast({"-f", data_file("short.txt"), "-d", "1", "-l",
                      "missing/dir/r.log", "-y", "true", "-Y", "g.txt"}));
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("missing/dir/r.log"), std::string::npos) << r.err;
  // The other outputs are still written.
  EXPECT_EQ(lines(read_file(dir.file("g.txt"))).size(), 2u);
}

// Two threads with verbose output: 6 pairs times 4 delays give 24 lines. Each line must have
// exactly 7 fields and the trailing blank, so lines from different threads must not interleave.
TEST(CommandTest, VerboseLinesStayWholeUnderTwoThreads) {
  ScopedTempDir dir;
  CommandResult r = quorvane(dir,
                             with_fast({"-f", data_file("three_binary.txt"),
                                        "-B", "1", "-E", "4", "-v", "true"}),
                             2);
  ASSERT_EQ(r.status, 0) << r.err;
  const auto out = lines(r.out);
  EXPECT_EQ(out.size(), 24u);
  for (const auto& line : out) {
    EXPECT_EQ(fields(line).size(), 7u) << line;
    EXPECT_EQ(line.back(), ' ');
  }
}

// 1000000 is accepted as the upper delay, while 1000001 is refused in RefusedInputsExitTwo. Only
// delays 1 to 4 fit the data: 2 pairs times 4 gives 8 lines.
TEST(CommandTest, DelayRangeAtItsBoundRuns) {
  ScopedTempDir dir;
  CommandResult r =
      quorvane(dir, with_fast({"-f", data_file("short.txt"), "-B", "1", "-E",
                               "1000000", "-l", "r.log"}));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(lines(read_file(dir.file("r.log"))).size(), 8u);  // delays 1-4
}

// one.txt holds one variable, three.txt three rows of two values, and parts.txt a two-value
// partition.
TEST(CommandTest, RefusedInputsExitTwo) {
  ScopedTempDir dir;
  write_file(dir.file("one.txt"), "0 1 0 1\n");
  write_file(dir.file("three.txt"), "0.1 0.2\n0.3 0.4\n0.5 0.6\n");
  write_file(dir.file("parts.txt"), "0.5\n0.5\n");
  struct Case {
    std::vector<std::string> args;
    const char* out;  // the whole standard output
    const char* err;  // occurs on standard error; "": it stays empty
  };
  // An empty expected text means standard error must be empty; otherwise it must contain the text.
  const auto expect_err = [](const std::string& err, const char* expected) {
    if (*expected == '\0') {
      EXPECT_EQ(err, "");
    } else {
      EXPECT_NE(err.find(expected), std::string::npos) << err;
    }
  };
  const Case kCases[] = {
      {{"-f", "nothere.txt"}, "", "nothere.txt"},
      {{"-f", "."}, "", "."},
      {{"-f", "one.txt", "-j"}, " not enough data vars\n", ""},
      {{"-f", "three.txt", "-T", "continuous", "-P", "parts.txt"},
       "PARTITION VEC TOO SMALL\n",
       "parts.txt"},
      {{"-f", "one.txt", "-K", "nokey.txt"}, "", "nokey.txt"},
      {{"-f", "one.txt", "-N", "nonames.txt"}, "", "nonames.txt"},
  };
  for (const auto& c : kCases) {
    // args[1] is the value after -f, which labels each case in the trace.
    SCOPED_TRACE(c.args[1]);
    CommandResult r = quorvane(dir, with_fast(c.args));
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.out, c.out);
    expect_err(r.err, c.err);
  }
  // Parameters that would make a run endless or absurd.
  const Case kParameterCases[] = {
      {{"-f", "one.txt", "-n", "0"}, "", "NUM_EACH"},
      {{"-f", "one.txt", "-c", "step.cfg"}, "", "EPS_STEP_"},
      {{"-f", "one.txt", "-B", "1", "-E", "1000001"}, "", "1000001"},
      {{"-f", "one.txt", "--select", "BIC"},
       "",
       "--select 'BIC': must be one of annihilation, bic"},
      {{"-f", "one.txt", "-c", "select.cfg"},
       "",
       "SELECT_ 'aic' in configuration file 'select.cfg': must be one of "
       "annihilation, bic"},
  };
  // step.cfg sets EPS_STEP_ to 0 and select.cfg names a selection outside the accepted two.
  write_file(dir.file("step.cfg"), "#EPS_STEP_\n0\n");
  write_file(dir.file("select.cfg"), "#SELECT_\naic\n");
  for (const auto& c : kParameterCases) {
    // args[3] is the value of the option under test in each case.
    SCOPED_TRACE(c.args[3]);
    std::vector<std::string> args = c.args;
    // These cases bypass with_fast, so its -n 2 and -e 0.01 cannot sit beside the values under
    // test. Only the data type and -q are added.
    args.insert(args.end(), {"-T", "symbolic", "-q"});
    CommandResult r = quorvane(dir, args);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.out, c.out);
    expect_err(r.err, c.err);
  }
}

// The environment is set directly so that QUORVANE_FAIL_TASK can name the failing run as source 0,
// target 1, delay 2.
TEST(CommandTest, AFailingRunIsNamedTheOthersCompleteStatusThree) {
  ScopedTempDir dir;
  std::vector<std::string> argv = {QUORVANE_BIN};
  const auto args =
      with_fast({"-f", data_file("three_binary.txt"), "-B", "1", "-E", "2",
                 "-y", "true", "-l", "r.log", "--threads", "2"});
  argv.insert(argv.end(), args.begin(), args.end());
  const CommandResult r =
      testing_util::run_command(argv, dir.path(), {"QUORVANE_FAIL_TASK=0:1:2"});
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_NE(r.err.find("run (source 0, target 1, delay 2) failed: failure "
                       "injected by QUORVANE_FAIL_TASK"),
            std::string::npos)
      << r.err;
  // The other eleven runs completed and were written.
  const auto records = parse_log(read_file(dir.file("r.log")));
  // Six pairs times two delays make twelve runs; every one except the failed run is logged.
  EXPECT_EQ(records.size(), 11u);
  for (const auto& rec : records) {
    EXPECT_FALSE(rec.src == 0 && rec.tgt == 1 && rec.delay == 2);
  }
  const auto out = lines(r.out);
  ASSERT_EQ(out.size(), 6u);
  const auto zero_one = fields(out[0]);  // pair 0 -> 1
  ASSERT_EQ(zero_one.size(), 2u);
  EXPECT_NE(zero_one[0], "nan");
  // The failed run's cell (pair 0->1, delay 2) prints nan while its delay-1 cell keeps a value.
  EXPECT_EQ(zero_one[1], "nan");
}

TEST(CommandTest, ThreadsOptionSetsTheSweepAndRefusesZero) {
  ScopedTempDir dir;
  const auto run_with = [&](const char* threads) {
    return quorvane(
        dir, with_fast({"-f", data_file("three_binary.txt"), "-B", "1", "-E",
                        "2", "-l", "r.log", "--threads", threads}));
  };
  const CommandResult one = run_with("1");
  ASSERT_EQ(one.status, 0) << one.err;
  const std::string log_one = read_file(dir.file("r.log"));
  const CommandResult two = run_with("2");
  ASSERT_EQ(two.status, 0) << two.err;
  // With a fixed seed the log must be byte-identical for one and two threads, in both order and
  // values.
  EXPECT_EQ(read_file(dir.file("r.log")), log_one);
  // Zero, a non-number and a negative count are each refused with status 2, and the message names
  // --threads on standard output.
  for (const char* bad : {"0", "abc", "-2"}) {
    SCOPED_TRACE(bad);
    const CommandResult r = run_with(bad);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("--threads"), std::string::npos) << r.out;
  }
}

// The fields of each result log line, as text (annerr may read "nan").
std::vector<std::vector<std::string>> log_fields(const std::string& text) {
  // Fields are kept as text, so a "nan" annihilation error compares as a string.
  std::vector<std::vector<std::string>> out;
  for (const auto& line : lines(text)) out.push_back(fields(line));
  return out;
}

TEST(CommandTest, SelectBicFromOptionOrKeyWritesNanErrorsAndSkipsAnnmax) {
  // -A 0 would keep every model file out in the annihilation choice; with
  // bic the annihilation error is not computed and annmax does not apply.
  ScopedTempDir dir;
  write_file(dir.file("bic.cfg"), "#SELECT_\nbic\n");
  // common already holds --seed, so with_fast adds no seed of its own.
  const std::vector<std::string> common = {
      "-f",    data_file("three_binary.txt"),
      "-d",    "1",
      "-l",    "r.log",
      "-m",    "-J",
      "false", "-A",
      "0",     "-g",
      "0.05",  "--seed",
      "1"};
  std::vector<std::vector<std::vector<std::string>>> bic_logs;
  for (const std::vector<std::string>& select :
       {std::vector<std::string>{"--select", "bic"},
        std::vector<std::string>{"-c", "bic.cfg"},
        std::vector<std::string>{"-c", "bic.cfg", "--select",
                                 "annihilation"}}) {
    std::vector<std::string> args = common;
    args.insert(args.end(), select.begin(), select.end());
    SCOPED_TRACE(select.back());
    CommandResult r = quorvane(dir, with_fast(args));
    ASSERT_EQ(r.status, 0) << r.err;
    const auto log = log_fields(read_file(dir.file("r.log")));
    ASSERT_EQ(log.size(), 6u);
    // The third variant sets bic by key and annihilation by option and is expected to behave as
    // annihilation, so the option overrides the key.
    const bool bic = select.back() != "annihilation";
    std::size_t qualifying = 0;
    for (const auto& f : log) {
      ASSERT_EQ(f.size(), 7u);
      // Field 5 is the annihilation error; it reads exactly "nan" under bic and a number
      // otherwise.
      EXPECT_EQ(f[5] == "nan", bic) << f[5];
      const std::string model =
          dir.file("model_" + f[0] + "_" + f[1] + "_DEL_1.mod");
      const bool qualifies = std::stod(f[3]) > 0.05;
      qualifying += qualifies ? 1 : 0;
      // Under annihilation, -A 0 keeps out every model file. Under bic, each record with gamma
      // above 0.05 gets one.
      EXPECT_EQ(file_exists(model), bic && qualifies) << model;
      if (bic && qualifies) {
        EXPECT_NE(read_file(model).find("#ANNERR \nnan\n#MRGEPS"),
                  std::string::npos)
            << model;
      }
      // Removing the file keeps the next variant's existence check from seeing a leftover.
      std::remove(model.c_str());
    }
    EXPECT_GE(qualifying, 1u) << "variable 1 copies variable 0";
    if (bic) bic_logs.push_back(log);
  }
  // Only the two bic variants are stored. Matching whole logs, gamma included, shows the option
  // and the key choose alike.
  EXPECT_EQ(bic_logs[0], bic_logs[1]) << "option and key choose alike";
}

// Runs five seeds and requires every log field except gamma to match across them.
TEST(CommandTest, SelectBicChoosesTheSameModelsForEverySeed) {
  ScopedTempDir dir;
  std::vector<std::vector<std::string>> first;
  for (const char* seed : {"1", "2", "3", "4", "5"}) {
    CommandResult r = quorvane(
        dir,
        with_fast({"-f", data_file("three_binary.txt"), "-B", "1", "-E", "2",
                   "-l", "r.log", "--select", "bic", "--seed", seed}));
    ASSERT_EQ(r.status, 0) << r.err;
    auto log = log_fields(read_file(dir.file("r.log")));
    ASSERT_EQ(log.size(), 12u);
    // Gamma (field 3) comes from occupation walks with drawn starts; the
    // choice (merge threshold, states) and its nan error do not vary.
    for (auto& f : log) {
      ASSERT_EQ(f.size(), 7u);
      // Gamma, field 3, is removed because it depends on the seed.
      f.erase(f.begin() + 3);
    }
    if (first.empty()) {
      first = log;
    } else {
      EXPECT_EQ(first, log) << "seed " << seed;
    }
  }
}

}  // namespace
