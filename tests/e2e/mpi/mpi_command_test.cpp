// quorvane-mpi under mpirun against quorvane: with --seed every output, the
// standard output and the messages are byte-identical whatever the number of
// ranks and threads; a refusal ends every rank with status 2 and one
// message; a rank that dies ends the job with a non-zero status and leaves
// no output behind.

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/test_util.h"

// The process environment is passed through unchanged to posix_spawn in the dying-rank test, and
// POSIX leaves declaring environ to the program that uses it.
extern char** environ;

namespace {

using testing_util::CommandResult;
using testing_util::read_file;
using testing_util::ScopedTempDir;
using testing_util::write_file;

// mpirun's options for the tests: more ranks than cores, as root in CI, and
// without mpirun's own summary of a non-zero status.
std::vector<std::string> mpirun(int ranks) {
  // Only the launcher prefix is built here; every caller appends QUORVANE_MPI_BIN and then the
  // program's own arguments, so one rank count serves all tests.
  return {QUORVANE_MPIEXEC,      "-n", std::to_string(ranks), "--oversubscribe",
          "--allow-run-as-root", "-q"};
}

// Every regular file of `dir`, by name.
std::map<std::string, std::string> files_of(const std::string& dir) {
  // A std::map keeps names sorted, so two listings compare equal whatever order readdir returned
  // the entries in.
  std::map<std::string, std::string> files;
  DIR* d = opendir(dir.c_str());
  // A directory that cannot be opened gives an empty map, which the comparisons then report as a
  // difference in file count.
  if (d == nullptr) return files;
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    // The two directory entries are skipped so that only real names count towards the sizes
    // compared in expect_same_run and the refusal test.
    if (name == "." || name == "..") continue;
    files[name] = read_file(dir + "/" + name);
  }
  closedir(d);
  return files;
}

// The lines of `text` but the sweep line, which names the executor.
std::string without_sweep_line(const std::string& text) {
  std::istringstream in(text);
  std::string kept;
  // rfind with position 0 can only match at the start, so this is a prefix test; a line that
  // merely contains "sweep: " later is kept.
  for (std::string line; std::getline(in, line);) {
    // Each kept line gets a newline back, so a last line without one still compares equal between
    // the two texts.
    if (line.rfind("sweep: ", 0) != 0) kept += line + '\n';
  }
  return kept;
}

// The sweep lines of `text`.
std::vector<std::string> sweep_lines(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("sweep: ", 0) == 0) lines.push_back(line);
  }
  return lines;
}

// Pairs what the command printed with a snapshot of its working directory, taken before that
// temporary directory is deleted.
struct Outcome {
  CommandResult result;
  std::map<std::string, std::string> files;
};

// Runs `command` + `args` in a fresh directory holding dot.cfg (no
// rendering) and the extra `inputs`, `@` in an argument standing for the
// test data folder.
Outcome run_in_fresh_dir(
    std::vector<std::string> command, const std::vector<std::string>& args,
    const std::vector<std::string>& env,
    const std::map<std::string, std::string>& inputs = {}) {
  ScopedTempDir dir;
  // This file is part of every snapshot, so a run that wrote nothing leaves exactly one file; the
  // refusal test and the more-than-one check on seeded runs rely on that.
  write_file(dir.file("dot.cfg"), "#GRAPH_TYPE\nNO_DOT\n");
  for (const auto& [name, content] : inputs)
    write_file(dir.file(name), content);
  // For example "@names3.txt" becomes the source tree's tests/data/names3.txt, while a bare
  // "chains.txt" stays relative and finds the copy written into the fresh directory.
  const std::string data = testing_util::source_dir() + "/tests/data/";
  for (std::string a : args) {
    if (!a.empty() && a[0] == '@') a = data + a.substr(1);
    command.push_back(a);
  }
  Outcome run;
  // The command runs with the fresh directory as its working directory, so relative outputs such
  // as r.log and t.csv land there.
  run.result = testing_util::run_command(command, dir.path(), env, 300);
  // Files are read here because the ScopedTempDir goes away when this function returns.
  run.files = files_of(dir.path());
  return run;
}

// Binary Markov chains with couplings: variable v copies variable v - 1 of
// `lag` steps before with probability 0.6, otherwise keeps its last symbol
// with probability 0.8. One variable per line.
std::string coupled_chains(int variables, int length, unsigned seed) {
  // A fixed seed gives the same text on every call, which lets each fresh directory and each
  // process count receive identical input.
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<std::vector<int>> x(variables, std::vector<int>(length, 0));
  for (int t = 0; t < length; ++t) {
    for (int v = 0; v < variables; ++v) {
      // The lag cycles 1, 2, 3 over the variables: variable 1 copies variable 0 from two steps
      // back, variable 3 copies variable 2 from one step back.
      const int lag = 1 + v % 3;
      // Because && short-circuits, a draw is taken only when the first two conditions hold, so the
      // number of draws per cell varies; changing any condition shifts every later value of the
      // data.
      if (v > 0 && t >= lag && u(gen) < 0.6) {
        x[v][t] = x[v - 1][t - lag];
      } else if (t > 0 && u(gen) < 0.8) {
        x[v][t] = x[v][t - 1];
      } else {
        // Variable 0 never copies, and at t = 0 every variable takes a fair coin, since neither
        // earlier branch can apply there.
        x[v][t] = u(gen) < 0.5 ? 1 : 0;
      }
    }
  }
  std::string text;
  for (const auto& row : x) {
    for (int t = 0; t < length; ++t) {
      // Symbols are separated by blanks, and each variable's line ends with a newline instead of a
      // trailing blank.
      text += std::to_string(row[t]) + (t + 1 < length ? " " : "\n");
    }
  }
  return text;
}

// One seeded sweep: its arguments, any extra environment entries, and the exit status the
// one-process run must give, which every MPI run must then match.
struct Case {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::string> env;
  int status;
};

// Seeded sweeps writing every output; the thread counts of the ranks come
// from --threads or OMP_NUM_THREADS. New options that change what a sweep
// runs (surrogates, selection modes) belong here as further rows.
const std::vector<Case>& seeded_cases() {
  // A function-local static is built once and shared by the test instantiation, which reads its
  // size at registration, by case_id and by each test body.
  static const std::vector<Case> cases = {
      {"every output, indices",
       {"-f", "@three_binary.txt", "-T", "symbolic", "-B", "1", "-E", "2", "-q",
        "--seed", "5", "-y", "true", "-l", "r.log", "-m", "-A", "1", "-a"},
       {},
       0},
      {"names, text models, one key",
       {"-f",          "@three_binary.txt",
        "-T",          "symbolic",
        "-d",          "1",
        "-k",          "0:1|2",
        "-S",          "-N",
        "@names3.txt", "-q",
        "--seed",      "6",
        "-l",          "r.log",
        "-m",          "-J",
        "false",       "-A",
        "1",           "-a"},
       {},
       0},
      {"continuous columns, configuration file",
       {"-f",     "@two_columns.txt",
        "-c",     "@column.cfg",
        "-p",     "0.3",
        "0.6",    "-d",
        "2",      "-n",
        "5",      "-q",
        "--seed", "7",
        "-y",     "true",
        "-l",     "r.log",
        "-m",     "-A",
        "1"},
       {},
       0},
      {"five variables, delays 1-4, gamma file",
       {"-f",    "chains.txt", "-T",   "symbolic", "-B",        "1",
        "-E",    "4",          "-e",   "0.02",     "-q",        "--seed",
        "11",    "-y",         "true", "-Y",       "gamma.txt", "-l",
        "r.log", "-m",         "-A",   "2",        "--threads", "2"},
       {},
       0},
      {"delays past the end of a short target",
       {"-f", "short.txt", "-T", "symbolic", "-B", "1", "-E", "5", "-q",
        "--seed", "3", "-y", "true", "-l", "r.log"},
       {},
       0},
      {"a failed run",
       {"-f", "chains.txt", "-T", "symbolic", "-B", "1", "-E", "2", "-e",
        "0.02", "-q", "--seed", "4", "-y", "true", "-l", "r.log", "-m"},
       {"QUORVANE_FAIL_TASK=3:4:2"},
       3},
      {"another random generator type",
       {"-f", "chains.txt", "-T", "symbolic", "-d", "2", "-q", "--seed", "9",
        "-l", "r.log", "-m", "-A", "1"},
       {"GSL_RNG_TYPE=taus2"},
       0},
      {"progress bar",
       {"-f", "@three_binary.txt", "-T", "symbolic", "-d", "1", "--seed", "2",
        "-l", "r.log"},
       {},
       0},
      {"CSV, quantile bins, table and network",
       {"-f",        "@airquality.csv",
        "--columns", "Wind,Temp,Day",
        "--bins",    "3",
        "-B",        "1",
        "-E",        "2",
        "-e",        "0.02",
        "-q",        "--seed",
        "13",        "-l",
        "r.log",     "--table",
        "t.csv",     "--network",
        "n.json",    "--network-graph",
        "n.dot"},
       {},
       0},
      {"missing values cut the pairs into segments, with surrogates",
       {"-f",           "@airquality.csv",
        "--columns",    "Ozone,Solar.R,Temp",
        "--bins",       "2",
        "-B",           "1",
        "-E",           "2",
        "-e",           "0.02",
        "-q",           "--seed",
        "22",           "-l",
        "r.log",        "-m",
        "--surrogates", "4",
        "--table",      "t.csv",
        "--network",    "n.json"},
       {},
       0},
      {"choice by information criterion",
       {"-f", "chains.txt", "-T", "symbolic", "-B", "1", "-E", "3", "--select",
        "bic", "-q", "--seed", "12", "-l", "r.log", "-m", "--table", "t.tsv"},
       {},
       0},
      {"surrogates in full mode, every readable output",
       {"-f",
        "chains.txt",
        "-T",
        "symbolic",
        "-B",
        "1",
        "-E",
        "2",
        "-e",
        "0.02",
        "-q",
        "--seed",
        "14",
        "-y",
        "true",
        "-l",
        "r.log",
        "-m",
        "--surrogates",
        "9",
        "--surrogate-mode",
        "full",
        "--fdr",
        "0.2",
        "--table",
        "t.csv",
        "--network",
        "n.json",
        "--network-graph",
        "n.dot"},
       {},
       0},
      {"surrogates in bound mode, choice by information criterion",
       {"-f",
        "chains.txt",
        "-T",
        "symbolic",
        "-B",
        "1",
        "-E",
        "3",
        "--select",
        "bic",
        "-q",
        "--seed",
        "15",
        "-l",
        "r.log",
        "-m",
        "--surrogates",
        "19",
        "--surrogate-mode",
        "bound",
        "--fdr",
        "0.1",
        "--table",
        "t.tsv",
        "--network",
        "n.json",
        "--threads",
        "2"},
       {},
       0},
      // On 40 symbols the shifts start past the last delay, not at L / 10.
      {"surrogates on short sequences",
       {"-f", "short40.txt", "-T", "symbolic", "-B", "1", "-E", "5", "-q",
        "--seed", "19", "-l", "r.log", "--surrogates", "9", "--table", "t.csv",
        "--network", "n.json"},
       {},
       0},
      {"surrogates with a failed run",
       {"-f",           "chains.txt", "-T",
        "symbolic",     "-B",         "1",
        "-E",           "2",          "-e",
        "0.02",         "-q",         "--seed",
        "16",           "-l",         "r.log",
        "--surrogates", "5",          "--surrogate-mode",
        "bound",        "--table",    "t.csv",
        "--network",    "n.json"},
       {"QUORVANE_FAIL_TASK=1:2:1"},
       3},
      {"a failed surrogate run",
       {"-f",    "chains.txt", "-T",    "symbolic",     "-B", "1",
        "-E",    "2",          "-e",    "0.02",         "-q", "--seed",
        "20",    "-l",         "r.log", "--surrogates", "3",  "--table",
        "t.csv", "--network",  "n.json"},
       {"QUORVANE_FAIL_TASK=0:1:2:2"},
       3},
      {"surrogates with the progress bar",
       {"-f", "@three_binary.txt", "-T", "symbolic", "-B", "1", "-E", "2",
        "--seed", "17", "-l", "r.log", "--surrogates", "4", "--fdr", "0.5"},
       {},
       0},
      {"scalar value of two variables",
       {"-f", "pair.txt", "-T", "symbolic", "-B", "1", "-E", "3", "-j", "-q",
        "--seed", "8"},
       {},
       0},
  };
  // Cases that set QUORVANE_FAIL_TASK expect status 3 rather than 0, so a failed run is compared
  // across process counts just like a successful one.
  return cases;
}

const std::map<std::string, std::string>& case_inputs() {
  // These inputs are written into every fresh directory; short.txt's second line holds only 3
  // symbols, which is what lets delays up to 5 run past its end.
  static const std::map<std::string, std::string> inputs = {
      {"chains.txt", coupled_chains(5, 400, 17)},
      {"pair.txt", coupled_chains(2, 300, 23)},
      {"short40.txt", coupled_chains(3, 40, 29)},
      {"short.txt",
       "0 1 1 0 1 0 0 1 1 1 0 1 0 1 1 0 0 1\n"
       "1 0 1\n"
       "0 0 1 0 1 1 0 1 0 1 1 1 0 0 1 0\n"}};
  return inputs;
}

// Status, standard output, stderr without the sweep line, and every file byte for byte must match;
// comparing sizes as well fails a run that wrote an extra file.
void expect_same_run(const Outcome& want, const Outcome& got,
                     const std::string& what) {
  EXPECT_EQ(got.result.status, want.result.status) << what << got.result.err;
  // A rank killed by a signal would otherwise be able to pass if its output happened to match.
  EXPECT_EQ(got.result.signal, 0) << what;
  EXPECT_EQ(got.result.out, want.result.out) << what;
  EXPECT_EQ(without_sweep_line(got.result.err),
            without_sweep_line(want.result.err))
      << what;
  EXPECT_EQ(got.files.size(), want.files.size()) << what;
  for (const auto& [name, content] : want.files) {
    const auto it = got.files.find(name);
    ASSERT_NE(it, got.files.end()) << what << ": no " << name;
    // A boolean check is used so that a mismatch reports only the file's name, without printing
    // both contents.
    EXPECT_TRUE(it->second == content) << what << ": " << name << " differs";
  }
}

// The parameter is an index into seeded_cases, so the per-case data stays in one table.
class SeededSweepTest : public testing::TestWithParam<std::size_t> {};

TEST_P(SeededSweepTest, OutputsAreByteIdenticalToOneProcess) {
  const Case& c = seeded_cases()[GetParam()];
  std::vector<std::string> env = c.env;
  // The reference run is a single process with one thread; any difference in the MPI runs is then
  // due to the ranks or threads.
  env.push_back("OMP_NUM_THREADS=1");
  const Outcome one =
      run_in_fresh_dir({QUORVANE_BIN}, c.args, env, case_inputs());
  ASSERT_EQ(one.result.status, c.status) << c.name << one.result.err;
  ASSERT_GT(one.files.size(), 1u) << c.name;
  // Two shapes are tested: 2 ranks of 1 thread, and 3 ranks of 2 threads each, so both rank
  // splitting and threading within a rank are covered.
  for (const auto& [ranks, threads] :
       std::vector<std::pair<int, int>>{{2, 1}, {3, 2}}) {
    std::vector<std::string> command = mpirun(ranks);
    command.push_back(QUORVANE_MPI_BIN);
    std::vector<std::string> mpi_env = c.env;
    // The thread count reaches the ranks through the environment given to mpirun, on top of the
    // case's own entries.
    mpi_env.push_back("OMP_NUM_THREADS=" + std::to_string(threads));
    const Outcome many =
        run_in_fresh_dir(command, c.args, mpi_env, case_inputs());
    const std::string what = std::string(c.name) + " on " +
                             std::to_string(ranks) + " ranks x " +
                             std::to_string(threads) + " threads";
    expect_same_run(one, many, what);
    // One sweep line, rank 0's, naming the ranks and their threads.
    const std::vector<std::string> want = sweep_lines(one.result.err);
    const std::vector<std::string> got = sweep_lines(many.result.err);
    ASSERT_EQ(got.size(), want.size()) << what;
    if (!want.empty()) {
      // The expected line is the one-process line cut at its last " on ", followed by the shape;
      // with 3 ranks and 2 threads it ends " on 3 ranks x 2 threads", and with 1 thread it uses
      // the singular.
      EXPECT_EQ(got[0], want[0].substr(0, want[0].rfind(" on ")) + " on " +
                            std::to_string(ranks) + " ranks x " +
                            std::to_string(threads) +
                            (threads == 1 ? " thread" : " threads"))
          << what;
    }
  }
}

// The case's name with every character but letters and digits made '_'.
std::string case_id(const testing::TestParamInfo<std::size_t>& info) {
  // gtest accepts only letters, digits and '_' in parameter names; for example "delays 1-4"
  // becomes "delays_1_4".
  std::string id = seeded_cases()[info.param].name;
  for (char& c : id) {
    // The cast to unsigned char keeps std::isalnum defined for bytes above 127.
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return id;
}

// Range is half-open, so the indices cover every case exactly once.
INSTANTIATE_TEST_SUITE_P(Cases, SeededSweepTest,
                         testing::Range<std::size_t>(0, seeded_cases().size()),
                         case_id);

// The lines of `text`, sorted.
std::vector<std::string> sorted_lines(const std::string& text) {
  // Sorting makes the comparison independent of the order in which runs finish, while keeping
  // duplicate lines.
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Verbose record lines come as runs finish, so in an order of their own on
// more than one thread or rank; the lines themselves are one process's.
TEST(MpiCommandTest, VerboseLinesAreOneProcesssInTheOrderRunsFinish) {
  // With verbose output on, five variables give 20 ordered pairs and delays 1 to 2 give two runs
  // each; bound-mode surrogates are included, so only observed runs print lines.
  const std::vector<std::string> args = {"-f",    "chains.txt",
                                         "-T",    "symbolic",
                                         "-B",    "1",
                                         "-E",    "2",
                                         "-e",    "0.02",
                                         "-q",    "--seed",
                                         "18",    "-v",
                                         "true",  "-l",
                                         "r.log", "--surrogates",
                                         "3",     "--surrogate-mode",
                                         "bound"};
  const Outcome one = run_in_fresh_dir({QUORVANE_BIN}, args,
                                       {"OMP_NUM_THREADS=1"}, case_inputs());
  ASSERT_EQ(one.result.status, 0) << one.result.err;
  // One line per observed run: 20 pairs x 2 delays.
  ASSERT_EQ(sorted_lines(one.result.out).size(), 40u) << one.result.out;
  std::vector<std::string> command = mpirun(3);
  command.push_back(QUORVANE_MPI_BIN);
  const Outcome many =
      run_in_fresh_dir(command, args, {"OMP_NUM_THREADS=1"}, case_inputs());
  EXPECT_EQ(many.result.status, 0) << many.result.err;
  // Once sorted, the multiset of lines must match, so each line's content must still match the
  // one-process run.
  EXPECT_EQ(sorted_lines(many.result.out), sorted_lines(one.result.out));
  EXPECT_EQ(without_sweep_line(many.result.err),
            without_sweep_line(one.result.err));
  // Comparing the whole maps also requires the same set of file names.
  EXPECT_EQ(many.files, one.files);
}

// The environment that shapes what a task computes is rank 0's: the other
// ranks, started here with another generator type and no failure to inject,
// compute as rank 0 would (mpirun's MPMD form gives ranks different
// environments, as nodes of a cluster may have).
TEST(MpiCommandTest, RanksComputeInRankZerosEnvironment) {
  const std::vector<std::string> args = {
      "-f",   "chains.txt", "-T",    "symbolic", "-B",        "1",  "-E",
      "2",    "-e",         "0.02",  "-q",       "--seed",    "21", "-y",
      "true", "-l",         "r.log", "-m",       "--threads", "1"};
  // In the single-process reference run, the injected failure makes the expected status 3,
  // asserted below.
  const std::vector<std::string> rank0_env = {"GSL_RNG_TYPE=taus2",
                                              "QUORVANE_FAIL_TASK=2:0:1"};
  const Outcome one =
      run_in_fresh_dir({QUORVANE_BIN}, args, rank0_env, case_inputs());
  ASSERT_EQ(one.result.status, 3) << one.result.err;

  std::vector<std::string> command = mpirun(1);
  // /usr/bin/env sets the listed variables and then execs the binary, so rank 0 alone gets this
  // generator type and failure.
  command.insert(command.end(), {"/usr/bin/env", rank0_env[0], rank0_env[1],
                                 QUORVANE_MPI_BIN});
  command.insert(command.end(), args.begin(), args.end());
  // The ":" starts mpirun's second application context: two more ranks with another generator type
  // and an empty failure variable, making three ranks in all.
  command.insert(command.end(),
                 {":", "-n", "2", "/usr/bin/env", "GSL_RNG_TYPE=ranlxd2",
                  "QUORVANE_FAIL_TASK=", QUORVANE_MPI_BIN});
  // The arguments of the other ranks' command line follow; rank 0 parses
  // its own.
  const Outcome many = run_in_fresh_dir(command, args, {}, case_inputs());
  // Matching the reference run, including status 3, shows that the other ranks used rank 0's
  // generator type and failure setting, not their own.
  expect_same_run(one, many, "ranks started in other environments");
}

TEST(MpiCommandTest, ARefusalEndsEveryRankWithStatusTwoAndOneMessage) {
  // The cases are a missing input, a missing partition file, a surrogate count of 1000, an
  // unrecognised surrogate mode, and an FDR above 1; each must give status 2 from the single
  // process.
  const std::vector<std::vector<std::string>> refusals = {
      {"-f", "missing.txt", "-T", "symbolic", "-l", "r.log"},
      {"-f", "@three_binary.txt", "-T", "symbolic", "-p", "0.5", "-P",
       "missing.partition", "-l", "r.log"},
      {"-f", "@three_binary.txt", "-T", "symbolic", "-d", "1", "-l", "r.log",
       "--surrogates", "1000"},
      {"-f", "@three_binary.txt", "-T", "symbolic", "-d", "1", "-l", "r.log",
       "--surrogates", "5", "--surrogate-mode", "fast"},
      {"-f", "@three_binary.txt", "-T", "symbolic", "-d", "1", "-l", "r.log",
       "--surrogates", "5", "--fdr", "1.5"},
  };
  for (const auto& args : refusals) {
    const Outcome one = run_in_fresh_dir({QUORVANE_BIN}, args, {});
    ASSERT_EQ(one.result.status, 2) << one.result.err;
    std::vector<std::string> command = mpirun(3);
    command.push_back(QUORVANE_MPI_BIN);
    const Outcome many = run_in_fresh_dir(command, args, {});
    EXPECT_EQ(many.result.status, 2) << many.result.err;
    EXPECT_EQ(many.result.err, one.result.err);
    // Exactly one newline means one message in total, not one per rank.
    EXPECT_EQ(std::count(many.result.err.begin(), many.result.err.end(), '\n'),
              1)
        << many.result.err;
    EXPECT_EQ(many.result.out, one.result.out);
    // Only dot.cfg may remain, so no rank created a log or any output before refusing.
    EXPECT_EQ(many.files.size(), 1u) << "only dot.cfg";
  }
}

TEST(MpiCommandTest, HelpAndNoArgumentsAnswerOnceFromRankZero) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, std::vector<std::string>{}}) {
    const Outcome one = run_in_fresh_dir({QUORVANE_BIN}, args, {});
    std::vector<std::string> command = mpirun(2);
    command.push_back(QUORVANE_MPI_BIN);
    const Outcome many = run_in_fresh_dir(command, args, {});
    // The status is compared, not fixed, so help and the empty command line may end with different
    // codes as long as the ranks agree.
    EXPECT_EQ(many.result.status, one.result.status);
    // A non-empty reference output keeps the equality below from passing on two empty strings.
    EXPECT_FALSE(one.result.out.empty());
    EXPECT_EQ(many.result.out, one.result.out);
    EXPECT_EQ(many.result.err, one.result.err);
  }
}

// The process ids of `parent`'s children whose environment holds `entry`.
std::vector<pid_t> children_with(pid_t parent, const std::string& entry) {
  std::vector<pid_t> found;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return found;
  while (const dirent* e = readdir(proc)) {
    // Entries that are not numbers parse to 0 with atoi and are skipped, leaving only process
    // directories.
    const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
    if (pid <= 0) continue;
    const std::string base = "/proc/" + std::to_string(pid);
    std::istringstream stat(read_file(base + "/stat"));
    std::string skip;
    pid_t ppid = 0;
    // pid (comm) state ppid: comm holds no blank for our processes.
    stat >> skip >> skip >> skip >> ppid;
    if (ppid != parent) continue;
    const std::string environment = read_file(base + "/environ");
    // /proc/<pid>/environ separates its entries with NUL bytes; bracketing the entry with NULs on
    // both sides keeps OMPI_COMM_WORLD_RANK=1 from matching "=10".
    if (environment.find(std::string(1, '\0') + entry + '\0') !=
        std::string::npos) {
      found.push_back(pid);
    }
  }
  closedir(proc);
  return found;
}

TEST(MpiCommandTest, ARankThatDiesEndsTheJobWithoutOutputs) {
  ScopedTempDir dir;
  // Six long chains over delays 1 to 3 keep the sweep busy for long enough that the kill lands
  // while it is still running.
  write_file(dir.file("chains.txt"), coupled_chains(6, 20000, 5));
  std::vector<std::string> argv = mpirun(2);
  argv.insert(argv.end(), {QUORVANE_MPI_BIN,
                           "-f",
                           "chains.txt",
                           "-T",
                           "symbolic",
                           "-B",
                           "1",
                           "-E",
                           "3",
                           "-q",
                           "--seed",
                           "1",
                           "-y",
                           "true",
                           "-Y",
                           "gamma.txt",
                           "-l",
                           "r.log",
                           "-m",
                           "--threads",
                           "1"});
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input comes from /dev/null and stderr goes to a file in the directory; standard
  // output is inherited.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  const std::string err_path = dir.file("stderr");
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // posix_spawn has no standard action for changing the working directory, so the test changes its
  // own directory around the spawn and restores it at once.
  char old_cwd[4096];
  ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  pid_t pid = 0;
  const int rc =
      posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  ASSERT_EQ(chdir(old_cwd), 0);
  posix_spawn_file_actions_destroy(&actions);
  // The spawn result is checked only after the directory has been restored, so a failed spawn does
  // not leave the test in the temporary directory.
  ASSERT_EQ(rc, 0);

  // Rank 1, once it runs; then a moment into the sweep.
  std::vector<pid_t> rank1;
  // Polling every 50 ms up to 600 times gives rank 1 about 30 seconds to appear under mpirun.
  for (int i = 0; i < 600 && rank1.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    rank1 = children_with(pid, "OMPI_COMM_WORLD_RANK=1");
  }
  // Exactly one match is required, which also fails if rank 1 is not a direct child of the
  // launcher.
  ASSERT_EQ(rank1.size(), 1u) << "rank 1 never started";
  std::this_thread::sleep_for(std::chrono::seconds(2));
  // SIGKILL cannot be caught, so rank 1 gets no chance to finish or write anything.
  kill(rank1[0], SIGKILL);

  int wstatus = 0;
  ASSERT_EQ(waitpid(pid, &wstatus, 0), pid);
  // Passes whether the launcher was ended by a signal or exited with a non-zero code; only a clean
  // exit 0 fails.
  EXPECT_TRUE(!WIFEXITED(wstatus) || WEXITSTATUS(wstatus) != 0);
  const auto files = files_of(dir.path());
  // chains.txt and stderr are expected to be there, so only the sweep's own outputs are checked
  // for absence.
  for (const char* output : {"gamma.txt", "r.log", "model.json"}) {
    EXPECT_EQ(files.count(output), 0u) << output << " was written";
  }
}

}  // namespace
