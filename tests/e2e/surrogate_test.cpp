// The significance test from the command line: --surrogates, --fdr and
// --surrogate-mode, their refusals, and the outputs they leave unchanged.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/test_util.h"

namespace {

using testing_util::CommandResult;
using testing_util::read_file;
using testing_util::ScopedTempDir;

// three_binary.txt: variable 1 copies variable 0 one step later; 2 is
// independent; 400 symbols each.
const std::string kData =
    testing_util::source_dir() + "/tests/data/three_binary.txt";

CommandResult quorvane(const ScopedTempDir& dir,
                       const std::vector<std::string>& args, int threads = 1) {
  std::vector<std::string> argv = {
      QUORVANE_BIN, "-f", kData, "-T", "symbolic", "-e",     "0.01", "-n",
      "2",          "-B", "1",   "-E", "2",        "--seed", "5"};
  argv.insert(argv.end(), args.begin(), args.end());
  return testing_util::run_command(
      argv, dir.path(), {"OMP_NUM_THREADS=" + std::to_string(threads)});
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos;
       at = text.find(what, at + what.size())) {
    ++n;
  }
  return n;
}

TEST(SurrogateCommandTest, CopiedPairIsALinkInBothModes) {
  for (const char* mode : {"full", "bound"}) {
    SCOPED_TRACE(mode);
    ScopedTempDir dir;
    // 19 surrogates: the smallest p-value is 1/20, on the level 0.05.
    const CommandResult r =
        quorvane(dir, {"-q", "-k", "0:1", "--surrogates", "19", "--fdr", "0.05",
                       "--surrogate-mode", mode});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, std::string("links: 1 of 1 pairs at FDR 0.05 (19 "
                                 "surrogates, mode ") +
                         mode + ")\n");
  }
}

TEST(SurrogateCommandTest, ObservedOutputsAreUnchangedAndThreadFree) {
  ScopedTempDir plain_dir;
  const CommandResult plain =
      quorvane(plain_dir, {"-q", "-y", "true", "-l", "r.log", "-v", "true"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  const std::string plain_log = read_file(plain_dir.file("r.log"));
  std::string links;
  for (const int threads : {1, 2}) {
    SCOPED_TRACE(threads);
    ScopedTempDir dir;
    const CommandResult r =
        quorvane(dir,
                 {"-q", "-y", "true", "-l", "r.log", "-v", "true",
                  "--surrogates", "7", "--surrogate-mode", "bound"},
                 threads);
    ASSERT_EQ(r.status, 0) << r.err;
    // Verbose record lines and gamma lines of the observed runs only; the
    // lines of two threads come in another order.
    auto sorted_lines = [](const std::string& text) {
      std::vector<std::string> out;
      std::size_t start = 0;
      for (auto end = text.find('\n'); end != std::string::npos;
           start = end + 1, end = text.find('\n', start)) {
        out.push_back(text.substr(start, end - start));
      }
      std::sort(out.begin(), out.end());
      return out;
    };
    EXPECT_EQ(sorted_lines(r.out), sorted_lines(plain.out));
    EXPECT_EQ(read_file(dir.file("r.log")), plain_log);
    ASSERT_EQ(count(r.err, "links: "), 1u) << r.err;
    EXPECT_NE(r.err.find(" of 6 pairs at FDR 0.05 (7 surrogates, mode bound)"),
              std::string::npos)
        << r.err;
    if (links.empty()) links = r.err;
    EXPECT_EQ(r.err, links);
  }
}

TEST(SurrogateCommandTest, ProgressBarCountsEveryRun) {
  ScopedTempDir dir;
  const CommandResult r = quorvane(dir, {"-k", "0 2 : 1", "--surrogates", "4"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Two pairs, two delays, each once observed and four times shifted.
  EXPECT_EQ(count(r.err, " %\r"), 2u * 2u * 5u) << r.err;
  EXPECT_NE(r.err.find("100 %\r"), std::string::npos);
}

TEST(SurrogateCommandTest, RefusalsNameTheOptionAndValue) {
  struct Case {
    std::vector<std::string> args;
    const char* err;  // in the message, which is on standard error
  };
  // 400 symbols and delays up to 2: shifts 40 to 360.
  const Case kCases[] = {
      {{"--surrogates", "322"}, "--surrogates 322: "},
      {{"--surrogates", "322"}, "at most 321 surrogates can be run"},
      {{"--fdr", "1.5"}, "--fdr 1.5: "},
      {{"--fdr", "1"}, "--fdr 1: "},
      {{"--fdr", "0"}, "--fdr 0: "},
      {{"--fdr", "-0.1"}, "--fdr -0.1: "},
      {{"--surrogate-mode", "fast"}, "--surrogate-mode 'fast'"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    ScopedTempDir dir;
    std::vector<std::string> args = {"-q", "-l", "r.log"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CommandResult r = quorvane(dir, args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(count(r.err, "\n"), 1u) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_EQ(read_file(dir.file("r.log")), "");  // nothing ran
  }
  ScopedTempDir dir;
  const CommandResult ok = quorvane(dir, {"-q", "--surrogates", "321", "-k",
                                          "0:1", "--surrogate-mode", "bound"});
  EXPECT_EQ(ok.status, 0) << ok.err;
  // Values the options library cannot read are reported with the usage.
  for (const char* bad : {"-1", "x"}) {
    const CommandResult r = quorvane(dir, {"-q", "--surrogates", bad});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find(std::string("'") + bad + "'"), std::string::npos)
        << r.out;
  }
}

}  // namespace
