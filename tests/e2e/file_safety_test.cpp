// Outputs that could hurt the user's files: an output naming an input, two
// outputs on one file, a run stopped by a signal, and what the console shows
// around the progress bar.

#include <dirent.h>
#include <signal.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/test_util.h"

namespace {

using testing_util::CommandResult;
using testing_util::read_file;
using testing_util::ScopedTempDir;
using testing_util::write_file;

// Lists the directory's names without "." and "..". If opendir fails, the loop condition gives
// nullptr at once, and the result is empty.
std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  while (dirent* e = d != nullptr ? readdir(d) : nullptr) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  if (d != nullptr) closedir(d);
  return names;
}

// A name holding ".tmp-" counts as a leftover temporary output. After a refusal or a stopped run,
// the tests require none.
bool has_temporary(const std::string& dir) {
  for (const std::string& name : entries(dir)) {
    if (name.find(".tmp-") != std::string::npos) return true;
  }
  return false;
}

// n symbols from a linear congruential sequence, each taken from bit 16 of the state. n must be at
// least 1, because the last space is turned into the newline.
std::string binary_line(int n, unsigned seed) {
  std::string line;
  for (int i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    line += ((seed >> 16) & 1u) != 0 ? "1 " : "0 ";
  }
  line.back() = '\n';
  return line;
}

// Each Fixture writes two 300-symbol variables, a name file, and a model file holding "0:1\n". The
// cases check that this model file survives unchanged.
struct Fixture {
  ScopedTempDir dir;
  std::string data = binary_line(300, 3) + binary_line(300, 5);
  Fixture() {
    write_file(dir.file("d.txt"), data);
    write_file(dir.file("names.txt"), "x\ny\n");
    write_file(dir.file("model_0_1_DEL_1.mod"), "0:1\n");
  }
  // Fixed options come first and the case's arguments are appended after them. No environment
  // variable is added, unlike the data option tests.
  CommandResult run(std::vector<std::string> args) const {
    std::vector<std::string> argv = {
        QUORVANE_BIN, "-f", "d.txt", "-T", "symbolic", "-e", "0.01",
        "-n",         "1",  "-d",    "1",  "-s",       "1"};
    argv.insert(argv.end(), args.begin(), args.end());
    return testing_util::run_command(argv, dir.path(), {}, 120);
  }
};

// For every case the run must be refused with status 2 before anything is written. The data and
// the model file keep their contents, no gamma, JSON or ".tmp-" file appears, and standard output
// stays empty.
TEST(FileSafetyTest, OutputsNeverOverwriteInputsNorEachOther) {
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::vector<const char*> message;  // all must occur on standard error
  } kCases[] = {
      {"log over the data",
       {"-q", "-l", "d.txt"},
       {"the result log (-l) 'd.txt' is the data file (-f) 'd.txt'"}},
      {"gamma file over the data",
       {"-q", "-y", "true", "-Y", "d.txt"},
       {"the gamma file (-Y) 'd.txt' is the data file (-f)"}},
      {"log over the data by another path",
       {"-q", "-l", "./d.txt"},
       {"the result log (-l) './d.txt' is the data file"}},
      {"log over the name file",
       {"-q", "-N", "names.txt", "-l", "names.txt"},
       {"is the name file (-N) 'names.txt'"}},
      {"gamma file and log on one file",
       {"-q", "-y", "true", "-Y", "same.txt", "-l", "same.txt"},
       {"the result log (-l) 'same.txt' and the gamma file (-Y) 'same.txt' "
        "are one file"}},
      {"gamma file on the model document",
       {"-q", "-y", "true", "-Y", "model.json", "-m"},
       {"the gamma file (-Y) 'model.json' and the model file (-m) "
        "'model.json' are one file"}},
      {"table over the data",
       {"-q", "--table", "d.txt"},
       {"the table (--table) 'd.txt' is the data file (-f) 'd.txt'"}},
      {"network file and table on one file",
       {"-q", "--table", "net.csv", "--network", "net.csv"},
       {"the table (--table) 'net.csv' and the network file (--network) "
        "'net.csv' are one file"}},
      // The run of 0 -> 1 at delay 1 would write model_0_1_DEL_1.mod.
      {"text model over the key file",
       {"-q", "-m", "-J", "false", "-K", "model_0_1_DEL_1.mod"},
       {"the model file (-m) 'model_0_1_DEL_1.mod' is the key file (-K) "
        "'model_0_1_DEL_1.mod'"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // A fresh Fixture per case keeps the files one case writes from reaching the next.
    Fixture f;
    std::vector<std::string> args = c.args;
    std::vector<std::string> message(c.message.begin(), c.message.end());
    if (message.empty()) {
      // The run of 0 -> 1 at delay 1 would write xmodel_0_1_DEL_1.mod.
      write_file(f.dir.file("xmodel_0_1_DEL_1.mod"), f.data);
      args.insert(args.begin(), {"-f", "xmodel_0_1_DEL_1.mod"});
      message = {
          "the model file (-m) 'xmodel_0_1_DEL_1.mod' is the data "
          "file (-f) 'xmodel_0_1_DEL_1.mod'"};
    }
    const CommandResult r = f.run(args);
    EXPECT_EQ(r.status, 2) << r.err;
    for (const std::string& m : message) {
      EXPECT_NE(r.err.find(m), std::string::npos) << r.err;
    }
    // Compares the whole data file with what the Fixture wrote.
    EXPECT_EQ(read_file(f.dir.file("d.txt")), f.data);
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(has_temporary(f.dir.path()));
    // Nothing ran, so nothing was written.
    EXPECT_FALSE(testing_util::file_exists(f.dir.file("same.txt")));
    EXPECT_FALSE(testing_util::file_exists(f.dir.file("model.json")));
    // The key file keeps its content, so the text model run never replaced it.
    EXPECT_EQ(read_file(f.dir.file("model_0_1_DEL_1.mod")), "0:1\n");
  }
}

TEST(FileSafetyTest, DevicesMayTakeSeveralOutputs) {
  Fixture f;
  const CommandResult r =
      f.run({"-q", "-y", "true", "-Y", "/dev/null", "-l", "/dev/null"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
}

TEST(FileSafetyTest, ASignalStopsTheSweepAndLeavesOlderOutputsUntouched) {
  const struct {
    int signal;
    int status;
    const char* line;
  } kCases[] = {{SIGINT, 130, "quorvane: stopped by SIGINT\n"},
                {SIGTERM, 143, "quorvane: stopped by SIGTERM\n"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.signal);
    ScopedTempDir dir;
    // Long enough that the signal comes during the sweep: many pairs and
    // delays of long variables at the default merge thresholds.
    std::string data;
    // Six variables of 4000 symbols each, seeded 1 to 6, with delays 1 to 10 on two threads.
    for (unsigned v = 0; v < 6; ++v) data += binary_line(4000, v + 1);
    write_file(dir.file("d.txt"), data);
    // These outputs predate the run and must keep their exact contents after the stop.
    write_file(dir.file("r.log"), "older log\n");
    write_file(dir.file("model.json"), "{}\n");
    const std::vector<std::string> argv = {
        QUORVANE_BIN, "-f", "d.txt", "-T",        "symbolic", "-B",
        "1",          "-E", "10",    "-q",        "-l",       "r.log",
        "-m",         "-y", "true",  "--threads", "2"};
    const CommandResult r = testing_util::run_command_signalled(
        argv, dir.path(), c.signal, 1.0, 300);
    // If the run ended before the signal, nothing about stopping can be checked, so the test ends
    // here.
    ASSERT_TRUE(r.signal_sent) << "the run ended before the signal";
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, c.status) << r.err;
    // With -q the stop line is the only text on standard error.
    EXPECT_EQ(r.err, c.line);
    EXPECT_EQ(r.out, "");  // no gamma lines of a stopped sweep
    EXPECT_EQ(read_file(dir.file("r.log")), "older log\n");
    EXPECT_EQ(read_file(dir.file("model.json")), "{}\n");
    EXPECT_FALSE(has_temporary(dir.path()));
  }
}

TEST(FileSafetyTest, SweepLineFirstBarFinishedWithoutColourOffATerminal) {
  Fixture f;
  const CommandResult r = f.run({"-N", "names.txt", "-B", "1", "-E", "2",
                                 "--threads", "1", "-y", "true"});
  ASSERT_EQ(r.status, 0) << r.err;
  // rfind from position 0 checks that standard error starts with the sweep line. Two variables
  // give 2 ordered pairs, times delays 1 and 2, which makes 4 runs.
  EXPECT_EQ(r.err.rfind("sweep: 2 pairs x 2 delays = 4 runs on 1 thread\n", 0),
            0u)
      << r.err;
  // The bar: no colour escapes (standard error is a file here), and its
  // line ended after the last redraw.
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
  // Each redraw ends in a carriage return, and a newline after the final 100 % redraw ends the
  // bar's line.
  EXPECT_NE(r.err.find("] 100 %\r\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.back(), '\n');
  // -q: neither the sweep line nor the bar.
  const CommandResult quiet = f.run({"-q", "-B", "1", "-E", "2"});
  // With -q, standard error stays empty for the whole run.
  EXPECT_EQ(quiet.err, "");
}

}  // namespace
