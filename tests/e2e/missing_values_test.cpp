// Runs the built command on data with missing values: each run cuts its
// aligned pair at them and pools over the segments between; a run left
// without a segment is skipped with a message and a nan.

#include <fstream>
#include <random>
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

CommandResult quorvane(const ScopedTempDir& dir,
                       const std::vector<std::string>& args) {
  std::vector<std::string> argv = {QUORVANE_BIN, "-q", "-e",     "0.01",
                                   "-n",         "2",  "--seed", "1"};
  argv.insert(argv.end(), args.begin(), args.end());
  return testing_util::run_command(argv, dir.path(), {"OMP_NUM_THREADS=1"},
                                   300);
}

std::vector<std::string> split(const std::string& line, char sep) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, sep)) fields.push_back(field);
  if (!line.empty() && line.back() == sep) fields.push_back("");
  return fields;
}

// The rows of a table written by --table (LF or CR LF ends), without the
// header; no field of the tests' tables is quoted.
std::vector<std::vector<std::string>> table_rows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) rows.push_back(split(line, ','));
  }
  return rows;
}

// Columns of the table.
constexpr std::size_t kSourceIndex = 2, kTargetIndex = 3, kDelay = 4,
                      kGamma = 5, kLength = 10, kStatus = 11;

// Valid positions of the pair (source column s, target column t) at delay
// 1 computed from `missing` (per column, per row), keeping the runs between
// missing values of at least 7 (evaluation depth 5 + 2).
std::size_t used_positions(const std::vector<std::vector<bool>>& missing,
                           std::size_t s, std::size_t t) {
  std::size_t used = 0, run = 0;
  const std::size_t n = missing[s].size();
  for (std::size_t i = 0; i <= n; ++i) {
    if (i < n && !missing[s][i] && !missing[t][i]) {
      ++run;
      continue;
    }
    if (run >= 7) used += run;
    run = 0;
  }
  return used;
}

}  // namespace

TEST(MissingValuesTest, LaggedCopyWithGapsStaysAligned) {
  // y(t) = x(t - 1), with NA cells, empty cells and N/A scattered over both
  // columns (never in the same row) and a date column. Were any value
  // moved out of its time step, x would no longer explain y. (Each segment
  // starts its walks unsynchronized, as a stream starts: its first target
  // symbol may be counted for the wrong state, which costs gamma a little
  // per segment.)
  ScopedTempDir dir;
  std::mt19937 gen(17);
  const std::size_t n = 1200;
  std::vector<int> x(n);
  for (int& v : x) v = static_cast<int>(gen() % 2);
  std::vector<std::vector<bool>> missing(2, std::vector<bool>(n, false));
  for (std::size_t i = 0; i < 16; ++i) missing[i % 2][gen() % n] = true;
  for (std::size_t i = 0; i < n; ++i)
    if (missing[0][i] && missing[1][i]) missing[1][i] = false;
  std::ostringstream csv;
  csv << "day,x,y\n";
  const char* const kTokens[] = {"NA", "", "N/A", "nan"};
  for (std::size_t i = 0; i < n; ++i) {
    csv << "d" << i << ',';
    if (missing[0][i]) {
      csv << kTokens[i % 4];
    } else {
      csv << x[i];
    }
    csv << ',';
    if (missing[1][i]) {
      csv << kTokens[(i + 1) % 4];
    } else {
      csv << (i == 0 ? 0 : x[i - 1]);
    }
    csv << '\n';
  }
  write_file(dir.file("lagged.csv"), csv.str());
  const CommandResult r =
      quorvane(dir, {"-f", "lagged.csv", "-T", "symbolic", "-B", "1", "-E", "2",
                     "--table", "t.csv"});
  ASSERT_EQ(0, r.status) << describe(r);
  const auto rows = table_rows(read_file(dir.file("t.csv")));
  ASSERT_EQ(4u, rows.size());
  for (const auto& row : rows) {
    SCOPED_TRACE(row[kSourceIndex] + " -> " + row[kTargetIndex] + " delay " +
                 row[kDelay]);
    EXPECT_EQ("ok", row[kStatus]);
    const double gamma = std::stod(row[kGamma]);
    if (row[kSourceIndex] == "0" && row[kTargetIndex] == "1" &&
        row[kDelay] == "1") {
      EXPECT_GT(gamma, 0.9);
      EXPECT_EQ(std::to_string(used_positions(missing, 0, 1)), row[kLength]);
    } else {
      EXPECT_LT(gamma, 0.1);
    }
  }
}

TEST(MissingValuesTest, AirqualityExportRunsWithItsNames) {
  // A write.csv export: quoted header, a row-name column, a date column and
  // NA cells. Its variables keep their names in the model files, and each
  // run uses exactly the valid positions of its pair.
  ScopedTempDir dir;
  const CommandResult r = quorvane(
      dir, {"-f", data_file("airquality.csv"), "--bins", "3", "-d", "1", "-m",
            "-J", "false", "--gammamin=-1", "-A", "1e9", "--table", "t.csv"});
  ASSERT_EQ(0, r.status) << describe(r);
  EXPECT_NE(std::string::npos, r.err.find("'Date'")) << describe(r);
  EXPECT_TRUE(file_exists(dir.file("model_Ozone_Temp_DEL_1.mod")))
      << describe(r);
  EXPECT_TRUE(file_exists(dir.file("model_Solar.R_Ozone_DEL_1.mod")))
      << describe(r);

  // Which cells are missing, from the file itself.
  std::ifstream in(data_file("airquality.csv"));
  std::string line;
  std::getline(in, line);
  std::vector<std::vector<bool>> missing(6);
  while (std::getline(in, line)) {
    const std::vector<std::string> cells = split(line, ',');
    ASSERT_EQ(8u, cells.size()) << line;
    for (std::size_t v = 0; v < 6; ++v)
      missing[v].push_back(cells[v + 2] == "NA");
  }
  const auto rows = table_rows(read_file(dir.file("t.csv")));
  ASSERT_EQ(30u, rows.size());
  std::size_t with_gaps = 0;
  for (const auto& row : rows) {
    const std::size_t s = std::stoul(row[kSourceIndex]);
    const std::size_t t = std::stoul(row[kTargetIndex]);
    EXPECT_EQ("ok", row[kStatus]) << s << " -> " << t;
    EXPECT_EQ(std::to_string(used_positions(missing, s, t)), row[kLength])
        << s << " -> " << t;
    if (row[kLength] != "153") ++with_gaps;
  }
  // Every pair with Ozone or Solar.R has gaps: 30 - 4 * 3 pairs without.
  EXPECT_EQ(18u, with_gaps);

  // The same values as text, one variable per line, give the same runs.
  ScopedTempDir text_dir;
  const CommandResult text =
      quorvane(text_dir, {"-f", data_file("airquality.txt"), "--bins", "3",
                          "-d", "1", "-y", "true"});
  const CommandResult csv =
      quorvane(text_dir, {"-f", data_file("airquality.csv"), "--bins", "3",
                          "-d", "1", "-y", "true"});
  ASSERT_EQ(0, text.status) << describe(text);
  ASSERT_EQ(0, csv.status) << describe(csv);
  EXPECT_EQ(csv.out, text.out);
  // Seeded runs over gaps do not depend on the threads that run them.
  const CommandResult threads =
      quorvane(text_dir, {"-f", data_file("airquality.csv"), "--bins", "3",
                          "-d", "1", "-y", "true", "--threads", "2"});
  ASSERT_EQ(0, threads.status) << describe(threads);
  EXPECT_EQ(csv.out, threads.out);
}

TEST(MissingValuesTest, RunsWithoutASegmentAreSkippedWithANan) {
  // x has a gap every fifth step: neither pair keeps a run of 7 valid
  // steps (evaluation depth 5 + 2).
  ScopedTempDir dir;
  std::ostringstream text;
  for (int i = 0; i < 60; ++i)
    text << (i % 5 == 4 ? "NA" : (i % 3 ? "1" : "0")) << ' ';
  text << '\n';
  for (int i = 0; i < 60; ++i) text << (i % 2) << ' ';
  text << '\n';
  write_file(dir.file("gappy.txt"), text.str());
  const CommandResult r = quorvane(
      dir, {"-f", "gappy.txt", "-T", "symbolic", "-d", "1", "-y", "true"});
  ASSERT_EQ(0, r.status) << describe(r);
  EXPECT_EQ("nan \nnan \n", r.out);
  for (const char* run : {"run (source 0, target 1, delay 1) skipped: ",
                          "run (source 1, target 0, delay 1) skipped: "}) {
    EXPECT_NE(std::string::npos,
              r.err.find(std::string(run) + "its 48 time steps where source "
                                            "and target both hold a value "
                                            "form no run of 7 or more"))
        << describe(r);
  }
}
