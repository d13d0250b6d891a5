/*
 * Tests the result table. A sweep with failed, skipped and unrun tasks checks row order, status
 * and missing values. Other tests cover field quoting for both delimiters, the round trip of
 * doubles, the format chosen by file name, and the exact CSV and TSV text. The last test checks
 * that TableSink writes the same text as write_table.
 */
#include "tolmek/analysis/result_table.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/test_util.h"
#include "tolmek/analysis/analysis_error.h"

namespace {

std::vector<symbol> zeros(std::size_t n) {
  return std::vector<symbol>(n, symbol(0));
}

// Builds a finished run whose model has `states` automaton entries, with fixed mrgeps 0.005 and
// annerr 0.25, so rows can be checked field by field.
TaskResult ok_run(const Task& task, double gamma, std::size_t states,
                  std::size_t length) {
  TaskResult r;
  r.task = task;
  r.record.src = task.source;
  r.record.tgt = task.target;
  r.record.delay = task.delay;
  r.record.gamma = gamma;
  r.record.mrgeps = 0.005;
  r.record.annerr = 0.25;
  for (std::size_t s = 0; s < states; ++s) {
    r.record.pfsa.aut[static_cast<int>(s)] = {};
  }
  r.length = length;
  return r;
}

// Three variables, the third one symbol long, so that delay 3 is beyond it;
// pairs (0, 0), (0, 1), (0, 2), (1, 2) over delays 1 to 3. Every planned
// run has a result but (0, 1, 3), which never ran; (0, 0, 2) failed and
// (1, 2, 1) had no valid position. Results are in no particular order.
struct SweepFixture {
  // The names hold a comma, quotes and non-ASCII text to exercise quoting; the third variable has
  // one symbol, so only delays up to 2 fit it.
  DataSet data = make_data_set({zeros(10), zeros(10), zeros(1)},
                               {"a,b", "say \"hi\"", "Z\u00fcrich"});
  SweepResult result;

  SweepFixture() {
    result.data = &data;
    // Target 0 has source 0, target 1 has source 0, and target 2 has sources 0 and 1.
    result.plan = plan_tasks(data, {{0, {0}}, {1, {0}}, {2, {0, 1}}}, 1, 3);
    // Walks the plan backwards so the runs are stored in reverse plan order, which the table must
    // not depend on.
    for (auto it = result.plan.tasks.rbegin(); it != result.plan.tasks.rend();
         ++it) {
      const Task& t = *it;
      if (t == Task{0, 1, 3, 0}) continue;
      // gamma encodes the task, e.g. (0, 2, 2) gives 0.022; states is delay + 1 and length is 10 -
      // delay.
      TaskResult r =
          ok_run(t, 0.1 * t.source + 0.01 * t.target + 0.001 * t.delay,
                 t.delay + 1, 10 - t.delay);
      // The failed run keeps ok_run's model values, which its row must not show.
      if (t == Task{0, 0, 2, 0}) {
        r.status = TaskStatus::kFailed;
        r.error = "boom";
      }
      if (t == Task{1, 2, 1, 0}) {
        r.status = TaskStatus::kSkipped;
        r.length = 0;
      }
      if (t == Task{1, 2, 2, 0}) r.p_value = 0.0625;
      result.runs.push_back(r);
    }
  }
};

TEST(TableRowsTest, OneRowPerPairAndDelayInIndexOrderWithStatus) {
  SweepFixture f;
  // One symbol fits delays up to 2, so target 2 is skipped from 1 + 2 = 3.
  ASSERT_EQ(f.result.plan.skipped_from.at(2), 3u);
  struct Want {
    unsigned source, target, delay;
    const char* status;
  };
  // Rows are ordered by source, target, delay; (0, 2, 3) and (1, 2, 3) are skipped by the plan,
  // and (1, 2, 1) by its run.
  const Want kWant[] = {
      {0, 0, 1, "ok"},      {0, 0, 2, "failed"}, {0, 0, 3, "ok"},
      {0, 1, 1, "ok"},      {0, 1, 2, "ok"},  // (0, 1, 3) never ran
      {0, 2, 1, "ok"},      {0, 2, 2, "ok"},     {0, 2, 3, "skipped"},
      {1, 2, 1, "skipped"}, {1, 2, 2, "ok"},     {1, 2, 3, "skipped"},
  };
  const std::vector<TableRow> rows = table_rows(f.result);
  ASSERT_EQ(rows.size(), std::size(kWant));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const TableRow& r = rows[i];
    const Want& w = kWant[i];
    SCOPED_TRACE("row " + std::to_string(i));
    EXPECT_EQ(r.source_index, w.source);
    EXPECT_EQ(r.target_index, w.target);
    EXPECT_EQ(r.delay, w.delay);
    EXPECT_EQ(r.status, w.status);
    EXPECT_EQ(r.source, f.data.names[w.source]);
    EXPECT_EQ(r.target, f.data.names[w.target]);
    const bool ok = r.status == "ok";
    EXPECT_EQ(!std::isnan(r.gamma), ok);
    EXPECT_EQ(!std::isnan(r.mrgeps), ok);
    EXPECT_EQ(!std::isnan(r.annerr), ok);
    EXPECT_EQ(r.states.has_value(), ok);
    if (ok) {
      EXPECT_DOUBLE_EQ(r.gamma,
                       0.1 * w.source + 0.01 * w.target + 0.001 * w.delay);
      EXPECT_EQ(*r.states, w.delay + 1u);
      EXPECT_EQ(r.length, 10u - w.delay);
    }
    // Only (1, 2, 2) has a p_value; source 1 appears only with target 2.
    EXPECT_EQ(std::isnan(r.p_value), !(w.source == 1 && w.delay == 2));
  }
  // A failed run keeps the length it had reached; skipped ones used none.
  EXPECT_EQ(rows[1].length, 8u);
  EXPECT_EQ(rows[7].length, 0u);
  EXPECT_EQ(rows[8].length, 0u);
  EXPECT_EQ(rows[9].p_value, 0.0625);
}

TEST(TableRowsTest, EmptyDelayRangeGivesNoRows) {
  SweepFixture f;
  // Begin 4 past end 3 makes the range empty.
  f.result.plan.delay_begin = 4;
  EXPECT_TRUE(table_rows(f.result).empty());
}

// Pairs of a field and its CSV form with a comma as delimiter; tabs, spaces and non-ASCII bytes
// stay unquoted.
const std::pair<const char*, const char*> kCsvFields[] = {
    {"", ""},
    {"plain", "plain"},
    {"a,b", "\"a,b\""},
    {"say \"hi\"", "\"say \"\"hi\"\"\""},
    {"\"", "\"\"\"\""},
    {"two\nlines", "\"two\nlines\""},
    {"cr\r", "\"cr\r\""},
    {"tab\there", "tab\there"},
    {"Z\u00fcrich \u6771\u4eac", "Z\u00fcrich \u6771\u4eac"},
    {" padded ", " padded "},
};

TEST(TableFieldTest, QuotesOnlyWhatNeedsQuotingAndDoublesQuotes) {
  for (const auto& [text, want] : kCsvFields) {
    EXPECT_EQ(table_field(text, ','), want) << "[" << text << "]";
  }
  // With a tab delimiter the tab forces quotes and the comma does not.
  EXPECT_EQ(table_field("tab\there", '\t'), "\"tab\there\"");
  EXPECT_EQ(table_field("a,b", '\t'), "a,b");
  EXPECT_EQ(table_field("say \"hi\"", '\t'), "\"say \"\"hi\"\"\"");
}

TEST(RoundTripTextTest, ReadsBackToTheSameDouble) {
  const double kValues[] = {
      0.0,   1.0,    0.1,     1.0 / 3.0, 0.715552,           -2.5,
      1e-05, 5e-324, DBL_MAX, DBL_MIN,   0.30000000000000004};
  for (double v : kValues) {
    const std::string text = round_trip_text(v);
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), v) << text;
  }
  EXPECT_EQ(round_trip_text(0.1), "0.1");
  EXPECT_EQ(round_trip_text(std::numeric_limits<double>::quiet_NaN()), "");
}

TEST(TableFormatTest, TsvByExtensionInAnyCase) {
  // "tsv" is shorter than the suffix and "t.tsv.gz" ends otherwise, so both are CSV.
  const std::pair<const char*, TableFormat> kCases[] = {
      {"t.tsv", TableFormat::kTsv},    {"dir/T.TSV", TableFormat::kTsv},
      {".tsv", TableFormat::kTsv},     {"t.csv", TableFormat::kCsv},
      {"t.txt", TableFormat::kCsv},    {"tsv", TableFormat::kCsv},
      {"t.tsv.gz", TableFormat::kCsv}, {"", TableFormat::kCsv}};
  for (const auto& [path, want] : kCases) {
    EXPECT_EQ(table_format(path), want) << path;
  }
}

// Two named variables, one pair over delays 1 and 2; delay 2 has no task.
struct SmallFixture {
  // "x,1" needs quotes only in CSV; the quotes in the second name force quoting in both formats.
  DataSet data = make_data_set({zeros(3), zeros(3)}, {"x,1", "y \"q\""});
  SweepResult result;
  SmallFixture() {
    result.data = &data;
    result.plan.selection = {{1, {0}}};
    result.plan.delay_begin = 1;
    result.plan.delay_end = 2;
    // Only delay 1 is planned, so delay 2 becomes a skipped row with length 0.
    result.plan.tasks = {Task{0, 1, 1, 0}};
    result.runs = {ok_run(Task{0, 1, 1, 0}, 0.1, 3, 9)};
  }
};

TEST(WriteTableTest, CsvHasHeaderQuotedNamesEmptyMissingFieldsAndCrlf) {
  SmallFixture f;
  std::ostringstream os;
  write_table(f.result, TableFormat::kCsv, os);
  // p_value stays NaN in ok_run, so the ok row has an empty field between 0.1 and 0.005.
  EXPECT_EQ(os.str(),
            "source,target,source_index,target_index,delay,gamma,p_value,"
            "mrgeps,annerr,states,length,status\r\n"
            "\"x,1\",\"y \"\"q\"\"\",0,1,1,0.1,,0.005,0.25,3,9,ok\r\n"
            "\"x,1\",\"y \"\"q\"\"\",0,1,2,,,,,,0,skipped\r\n");
}

TEST(WriteTableTest, TsvIsTabSeparatedWithLineFeeds) {
  SmallFixture f;
  std::ostringstream os;
  write_table(f.result, TableFormat::kTsv, os);
  EXPECT_EQ(os.str(),
            "source\ttarget\tsource_index\ttarget_index\tdelay\tgamma\t"
            "p_value\tmrgeps\tannerr\tstates\tlength\tstatus\n"
            "x,1\t\"y \"\"q\"\"\"\t0\t1\t1\t0.1\t\t0.005\t0.25\t3\t9\tok\n"
            "x,1\t\"y \"\"q\"\"\"\t0\t1\t2\t\t\t\t\t\t0\tskipped\n");
}

TEST(TableSinkTest, WritesTheFileInTheFormatOfItsName) {
  SmallFixture f;
  testing_util::ScopedTempDir dir;
  std::ostringstream warnings, csv, tsv;
  TableSink(dir.file("t.csv")).write(f.result, warnings);
  TableSink(dir.file("t.tsv")).write(f.result, warnings);
  write_table(f.result, TableFormat::kCsv, csv);
  write_table(f.result, TableFormat::kTsv, tsv);
  EXPECT_EQ(testing_util::read_file(dir.file("t.csv")), csv.str());
  EXPECT_EQ(testing_util::read_file(dir.file("t.tsv")), tsv.str());
  EXPECT_TRUE(warnings.str().empty());
  // A path inside a directory that does not exist must throw OutputError.
  EXPECT_THROW(TableSink(dir.file("missing/t.csv")).write(f.result, warnings),
               OutputError);
}

}  // namespace
