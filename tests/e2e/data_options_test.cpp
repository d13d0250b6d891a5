// Runs the built command on CSV, TSV and text data with the options of data
// reading (--format, --layout, --columns, --no-header, --bins) and checks
// statuses, messages, gammas and the names in model files.

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/test_util.h"

namespace {

using testing_util::CommandResult;
using testing_util::data_file;
using testing_util::describe;
using testing_util::file_exists;
using testing_util::read_file;
using testing_util::ScopedTempDir;
using testing_util::write_file;

// Runs quorvane in `dir` on one thread with fast, seeded settings at delay 1.
CommandResult quorvane(const ScopedTempDir& dir,
                       const std::vector<std::string>& args) {
  std::vector<std::string> argv = {QUORVANE_BIN, "-q", "-e", "0.01",   "-n",
                                   "2",          "-d", "1",  "--seed", "1"};
  argv.insert(argv.end(), args.begin(), args.end());
  // The case runs with the temporary directory as its working directory, so relative names such as
  // "na.txt" reach the files the test wrote there. OMP_NUM_THREADS=1 is added to the environment,
  // and the last argument is the time limit in seconds, as in the other end-to-end tests.
  return testing_util::run_command(argv, dir.path(), {"OMP_NUM_THREADS=1"},
                                   120);
}

// The gammas of the gamma output, a line per pair.
std::vector<double> gammas(const std::string& out) {
  std::vector<double> g;
  std::istringstream in(out);
  // Reads whitespace-separated numbers until the first token that does not parse, so line breaks
  // are lost. With the fixed single delay there is one value per pair, and the vector's size is
  // the pair count.
  for (double x; in >> x;) g.push_back(x);
  return g;
}

// One refusal: a label for the failure trace, the case's arguments, and a substring of the
// expected message.
struct RefusedCase {
  const char* what;
  std::vector<std::string> args;
  const char* err;  // must occur on standard error
};

// Every case must end with status 2, the expected substring on standard error, and nothing on
// standard output.
TEST(DataOptionsTest, RefusalsNameTheOptionOrTheCulprit) {
  ScopedTempDir dir;
  // Two plain text variables, so these cases are refused for their options and not for the data.
  write_file(dir.file("na.txt"),
             "1 0 NA 1 0 1 1 0 1 0 0 1 1 0 1 0 1 1\n"
             "0 1 0 1 1 NA 0 1 0 1 1 0 1 0 1 1 0 1\n");
  // CSV content under a .txt name, so it is read as text. The run must say the file looks like CSV
  // instead of reading it.
  write_file(dir.file("commas.txt"), "x,y\n1,2\n3,4\n2,1\n");
  write_file(dir.file("decimals.txt"), "0.0 1.0 1.0\n1.0 0.0 1.0\n");
  write_file(dir.file("broken.csv"), "x,y\n1,2\"\n");
  // Exists only so that -P names a real file, which leaves the --bins conflict as the cause of the
  // refusal.
  write_file(dir.file("parts.txt"), "0.5\n0.5\n");
  const RefusedCase kCases[] = {
      {"unknown format",
       {"-f", "na.txt", "--format", "xml"},
       "--format 'xml': the formats are text, csv and tsv"},
      {"unknown layout",
       {"-f", "na.txt", "--layout", "diagonal"},
       "--layout 'diagonal': the layouts are across and column"},
      {"layout with CSV",
       {"-f", data_file("lagged.csv"), "--layout", "column"},
       "--layout applies to the text format"},
      {"columns with text",
       {"-f", "na.txt", "--columns", "0"},
       "--columns applies to CSV and TSV files, but 'na.txt' is read as text"},
      {"no-header with text",
       {"-f", "na.txt", "--no-header"},
       "--no-header applies to CSV and TSV files"},
      {"one bin",
       {"-f", "na.txt", "--bins", "1"},
       "--bins 1: needs at least 2"},
      {"bins with a partition",
       {"-f", "na.txt", "--bins", "3", "-p", "0.5"},
       "--bins replaces -p/--partition; give only one of them"},
      {"bins with a partition file",
       {"-f", "na.txt", "--bins", "3", "-P", "parts.txt"},
       "--bins replaces -P/--partitionfile"},
      {"bins with symbolic data",
       {"-f", "na.txt", "--bins", "3", "-T", "symbolic"},
       "--bins quantizes continuous data, but the data type is 'symbolic'"},
      {"text that is CSV",
       {"-f", "commas.txt", "-p", "2"},
       "commas.txt: every line stops at a comma or semicolon after at most "
       "one value: this is CSV"},
      {"symbolic decimals",
       {"-f", "decimals.txt", "-T", "symbolic"},
       "decimals.txt, line 1: '0.0' is not an unsigned integer"},
      {"malformed CSV",
       {"-f", "broken.csv"},
       "broken.csv, line 2: malformed quoting"},
      {"a column the file lacks",
       {"-f", data_file("lagged.csv"), "--columns", "x,z"},
       "--columns 'x,z': no column named 'z'; the header names 'date', 'x', "
       "'y'"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const CommandResult r = quorvane(dir, c.args);
    EXPECT_EQ(2, r.status) << describe(r);
    // The check looks for a substring, so the message may carry a prefix such as the program name.
    EXPECT_NE(std::string::npos, r.err.find(c.err)) << describe(r);
    // A refused run prints no gammas.
    EXPECT_EQ("", r.out) << describe(r);
  }
}

// A value the option parser itself rejects is reported on standard output, unlike the refusals
// above, which go to standard error. The status is still 2.
TEST(DataOptionsTest, NegativeBinsIsACommandLineError) {
  ScopedTempDir dir;
  const CommandResult r =
      quorvane(dir, {"-f", data_file("two_columns.txt"), "--layout", "column",
                     "--bins", "-2", "-p", "0.5"});
  EXPECT_EQ(2, r.status) << describe(r);
  EXPECT_NE(std::string::npos, r.out.find("--bins")) << describe(r);
}

TEST(DataOptionsTest, CsvRunsWithHeaderNamesInModelFiles) {
  ScopedTempDir dir;
  const CommandResult r =
      quorvane(dir, {"-f", data_file("lagged.csv"), "--bins", "2", "-y", "true",
                     "-m", "-J", "false"});
  ASSERT_EQ(0, r.status) << describe(r);
  EXPECT_NE(std::string::npos,
            r.err.find("column 0 'date' holds text ('2020-01-01' on line 2): "
                       "not a variable"))
      << describe(r);
  // Pairs by source then target: x -> y, then y -> x. y copies x one step
  // later, so the first gamma is near 1 and the second near 0.
  const std::vector<double> g = gammas(r.out);
  // Two variables make two ordered pairs at the single delay, so there are exactly two gammas.
  ASSERT_EQ(2u, g.size()) << r.out;
  EXPECT_GT(g[0], 0.9);
  EXPECT_LT(g[1], 0.2);
  // Text model files take their names from the header, so the file named by variable indices must
  // not appear.
  EXPECT_TRUE(file_exists(dir.file("model_x_y_DEL_1.mod")));
  EXPECT_TRUE(file_exists(dir.file("model_y_x_DEL_1.mod")));
  EXPECT_FALSE(file_exists(dir.file("model_0_1_DEL_1.mod")));

  // JSON models name their members the same way.
  const CommandResult json =
      quorvane(dir, {"-f", data_file("lagged.csv"), "--bins", "2", "-m"});
  ASSERT_EQ(0, json.status) << describe(json);
  const std::string models = read_file(dir.file("model.json"));
  // The JSON document keys each model by the file-name suffix, which carries the same header
  // names.
  EXPECT_NE(std::string::npos, models.find("\"_x_y_DEL_1.mod\"")) << models;
}

TEST(DataOptionsTest, ColumnsByNameAndNumberPickAndOrder) {
  ScopedTempDir dir;
  std::vector<std::string> outputs;
  // The header is date, x, y, so the numbers are column indexes counted from 0 with the date
  // column included: "2,1" is y then x. "y, 1" mixes a name and a number with a space after the
  // comma.
  for (const char* list : {"y,x", "2,1", "y, 1"}) {
    SCOPED_TRACE(list);
    const CommandResult r =
        quorvane(dir, {"-f", data_file("lagged.csv"), "--bins", "2",
                       "--columns", list, "-y", "true", "-m", "-J", "false"});
    ASSERT_EQ(0, r.status) << describe(r);
    // Listed, the date column is not noted; y is variable 0 now.
    EXPECT_EQ(std::string::npos, r.err.find("date")) << describe(r);
    const std::vector<double> g = gammas(r.out);
    ASSERT_EQ(2u, g.size()) << r.out;
    // The list order makes y variable 0, so the gamma order is the reverse of the previous test: y
    // -> x comes first and is near 0.
    EXPECT_LT(g[0], 0.2);
    EXPECT_GT(g[1], 0.9);
    EXPECT_TRUE(file_exists(dir.file("model_y_x_DEL_1.mod")));
    outputs.push_back(r.out);
  }
  // All runs share the fixed seed and one thread, so equal output shows the three lists select the
  // same columns in the same order.
  EXPECT_EQ(outputs[0], outputs[1]);
  EXPECT_EQ(outputs[0], outputs[2]);
}

TEST(DataOptionsTest, FormatOptionOverridesTheFileName) {
  ScopedTempDir dir;
  // CSV content under a .txt name, which only --format csv can make readable as CSV.
  write_file(dir.file("lagged.txt"), read_file(data_file("lagged.csv")));
  const CommandResult by_name = quorvane(
      dir, {"-f", data_file("lagged.csv"), "--bins", "2", "-y", "true"});
  const CommandResult by_option = quorvane(
      dir,
      {"-f", "lagged.txt", "--format", "csv", "--bins", "2", "-y", "true"});
  ASSERT_EQ(0, by_name.status) << describe(by_name);
  ASSERT_EQ(0, by_option.status) << describe(by_option);
  EXPECT_EQ(by_name.out, by_option.out);

  // The same rows as TSV.
  std::string tsv = read_file(data_file("lagged.csv"));
  // Every comma becomes a tab. No --format is given, so the run must take lagged.tab as TSV for
  // the outputs to match.
  for (char& c : tsv) c = c == ',' ? '\t' : c;
  write_file(dir.file("lagged.tab"), tsv);
  const CommandResult as_tsv =
      quorvane(dir, {"-f", "lagged.tab", "--bins", "2", "-y", "true"});
  ASSERT_EQ(0, as_tsv.status) << describe(as_tsv);
  EXPECT_EQ(by_name.out, as_tsv.out);

  // Read as text, the CSV is refused.
  const CommandResult as_text = quorvane(
      dir, {"-f", data_file("lagged.csv"), "--format", "text", "-p", "0.5"});
  EXPECT_EQ(2, as_text.status) << describe(as_text);
  // The refusal points the user to the option that would read the file as CSV.
  EXPECT_NE(std::string::npos, as_text.err.find("--format csv"));
}

TEST(DataOptionsTest, NoHeaderNamesVariablesByColumnNumber) {
  ScopedTempDir dir;
  std::string rows = read_file(data_file("lagged.csv"));
  // Drops everything up to and including the first newline, which is the header. Without a
  // newline, find gives npos, npos + 1 wraps to 0, and the whole text is kept.
  rows = rows.substr(rows.find('\n') + 1);
  write_file(dir.file("rows.csv"), rows);
  const CommandResult r = quorvane(dir, {"-f", "rows.csv", "--no-header",
                                         "--bins", "2", "-m", "-J", "false"});
  ASSERT_EQ(0, r.status) << describe(r);
  // Without a header, names are column numbers: x and y sit in columns 1 and 2 behind the date
  // column, which gives 1_2 and not the variable indices 0_1.
  EXPECT_TRUE(file_exists(dir.file("model_1_2_DEL_1.mod"))) << describe(r);
  // A name file wins over the header.
  write_file(dir.file("names.txt"), "driver\nfollower\n");
  const CommandResult named =
      quorvane(dir, {"-f", data_file("lagged.csv"), "--bins", "2", "-N",
                     "names.txt", "-m", "-J", "false"});
  ASSERT_EQ(0, named.status) << describe(named);
  EXPECT_TRUE(file_exists(dir.file("model_driver_follower_DEL_1.mod")));
}

TEST(DataOptionsTest, LayoutOptionSetsDataDir) {
  ScopedTempDir dir;
  const CommandResult by_option =
      quorvane(dir, {"-f", data_file("two_columns.txt"), "--layout", "column",
                     "-p", "0.5", "-y", "true"});
  const CommandResult by_config =
      quorvane(dir, {"-f", data_file("two_columns.txt"), "-c",
                     data_file("column.cfg"), "-p", "0.5", "-y", "true"});
  ASSERT_EQ(0, by_option.status) << describe(by_option);
  ASSERT_EQ(0, by_config.status) << describe(by_config);
  EXPECT_EQ(by_config.out, by_option.out);
  // The column layout turns the file into two variables, which gives two pairs and two gammas.
  EXPECT_EQ(2u, gammas(by_option.out).size());
  // --layout across overrides the file's column layout: 300 variables.
  const CommandResult across = quorvane(
      dir, {"-f", data_file("two_columns.txt"), "-c", data_file("column.cfg"),
            "--layout", "across", "-p", "0.5", "-k", "0:1"});
  EXPECT_EQ(0, across.status) << describe(across);
  // Read across, each line holds only two values, so a warning follows and the status is still 0.
  EXPECT_NE(std::string::npos, across.err.find("variable 0 has only 2"))
      << describe(across);
}

TEST(DataOptionsTest, VerboseRunPrintsEachVariablesBins) {
  ScopedTempDir dir;
  write_file(dir.file("steps.csv"),
             "a,b\n1,10\n2,20\n3,30\n4,40\n5,50\n6,60\n");
  const CommandResult r = quorvane(
      dir, {"-f", "steps.csv", "--bins", "3", "-v", "true", "-k", "0:1"});
  ASSERT_EQ(0, r.status) << describe(r);
  // Six values, terciles x(2) and x(4).
  EXPECT_NE(std::string::npos, r.err.find("bins of variable 0 (a): 3 5\n"))
      << describe(r);
  EXPECT_NE(std::string::npos, r.err.find("bins of variable 1 (b): 30 50\n"))
      << describe(r);
  const CommandResult quiet =
      quorvane(dir, {"-f", "steps.csv", "--bins", "3", "-k", "0:1"});
  // Without -v, no bin lines are printed.
  EXPECT_EQ(std::string::npos, quiet.err.find("bins of")) << describe(quiet);
}

TEST(DataOptionsTest, StoppedTextLineIsWarnedOnce) {
  ScopedTempDir dir;
  std::string line;
  for (int i = 0; i < 40; ++i) line += (i % 3 == 0) ? "1 " : "0 ";
  write_file(dir.file("data.txt"),
             line + "x 1 2\n" + line + "\n" + line + ", 3\n");
  const CommandResult r = quorvane(dir, {"-f", "data.txt", "-T", "symbolic"});
  // A stopped line is a warning and not a refusal.
  EXPECT_EQ(0, r.status) << describe(r);
  EXPECT_NE(std::string::npos,
            r.err.find("warning: data.txt, line 1: reading stopped at 'x', "
                       "which is neither a number nor a missing value; 3 "
                       "tokens of the line left unread (1 more line stopped "
                       "early)\n"))
      << describe(r);
}

}  // namespace
