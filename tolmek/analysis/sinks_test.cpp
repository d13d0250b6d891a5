/*
 * Tests for the formatting functions and the sinks. The first tests feed hand-built records to
 * binaryproc_, write_gamma_lines, RECORD_comparator and write_result_log. The Fixture builds a
 * SweepResult of three finished runs and one failed run over variables x and y. With it, the sink
 * tests check that the failed run appears in no output and that file errors throw OutputError
 * naming the path. They also check that model files are ranked, filtered by gamma and capped by
 * max_files.
 */
#include "tolmek/analysis/sinks.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/test_util.h"
#include "tolmek/analysis/analysis_error.h"

namespace {

// The default annerr 0.01 stays below the default annmax 0.1, so the annerr filter passes unless a
// test changes it.
RECORD__ record(unsigned src, unsigned tgt, unsigned delay, double gamma,
                double annerr = 0.01) {
  RECORD__ r;
  r.src = src;
  r.tgt = tgt;
  r.delay = delay;
  r.gamma = gamma;
  r.annerr = annerr;
  return r;
}

TEST(BinaryprocTest, SumsSourceZeroMinusSourceOneAboveThreshold) {
  std::vector<RECORD__> records = {
      record(0, 1, 1, 0.5),    record(1, 0, 1, 0.25), record(0, 1, 2, 0.125),
      record(1, 0, 2, 0.0625), record(0, 1, 3, 0.01),  // below threshold
      record(1, 0, 4, 0.5),                            // outside range
  };
  // Delay 3's 0.01 falls below 0.05 and delay 4 lies outside 1..3, so neither counts.
  EXPECT_DOUBLE_EQ(binaryproc_(records, 0.05, 1, 3),
                   0.5 - 0.25 + 0.125 - 0.0625);
  EXPECT_DOUBLE_EQ(binaryproc_(records, 0.05, 3, 1), 0.0);
  // Strictly above: a gamma equal to the threshold does not count.
  EXPECT_DOUBLE_EQ(binaryproc_(records, 0.5, 1, 4), 0.0);
  // The largest delay range ends.
  EXPECT_DOUBLE_EQ(binaryproc_(records, 0.05, 0, 4294967295u),
                   0.5 - 0.25 + 0.125 - 0.0625 - 0.5);
}

TEST(BinaryprocTest, LaterRecordReplacesEarlierWithSameDelayAndSource) {
  // A self pair (0, 0) later in the list replaces the cross pair (0, 1).
  std::vector<RECORD__> records = {record(0, 1, 1, 0.5), record(0, 0, 1, 0.2)};
  // Only the source is part of the key, so 0.2 replaces 0.5.
  EXPECT_DOUBLE_EQ(binaryproc_(records, 0.0, 1, 1), 0.2);
}

TEST(GammaLinesTest, OneLinePerSelectedPairOneValuePerDelay) {
  // Selection maps a target to its sources, so lines come out for (0, 1), (0, 2), (1, 0), (2, 0)
  // in that order.
  const Selection selection = {{0, {1, 2}}, {1, {0}}, {2, {0}}};
  std::vector<RECORD__> records = {record(1, 0, 1, 0.5), record(2, 0, 1, 0.25),
                                   record(0, 1, 1, 1), record(0, 2, 1, 0.75),
                                   record(1, 0, 2, 0.125),
                                   // (2, 0) at delay 2 failed: no record
                                   record(0, 1, 2, 0), record(0, 2, 2, 1e-05)};
  std::ostringstream os;
  write_gamma_lines(records, selection, 1, 2, os);
  // Gammas print in default stream format: 1 as "1", 0 as "0", 1e-05 in exponent form.
  EXPECT_EQ(os.str(),
            "1 0 \n"         // 0 drives 1
            "0.75 1e-05 \n"  // 0 drives 2
            "0.5 0.125 \n"   // 1 drives 0
            "0.25 nan \n");  // 2 drives 0
}

TEST(GammaLinesTest, EmptyRangeGivesEmptyLines) {
  const Selection selection = {{1, {0}}};
  std::ostringstream os;
  write_gamma_lines({}, selection, 3, 2, os);
  // With first > last each selected pair still gets its line, holding no values.
  EXPECT_EQ(os.str(), "\n");
}

TEST(RecordComparatorTest, HighestGammaFirst) {
  std::vector<RECORD__> records = {record(0, 1, 1, 0.2), record(0, 1, 2, 0.9),
                                   record(0, 1, 3, 0.5)};
  std::sort(records.begin(), records.end(), RECORD_comparator());
  EXPECT_EQ(records[0].delay, 2u);
  EXPECT_EQ(records[1].delay, 3u);
  EXPECT_EQ(records[2].delay, 1u);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A NaN gamma compares false both ways, so it ranks neither above nor below another record.
  EXPECT_FALSE(RECORD_comparator()(record(0, 1, 1, nan), record(0, 1, 1, 0)));
  EXPECT_FALSE(RECORD_comparator()(record(0, 1, 1, 0), record(0, 1, 1, nan)));
}

TEST(ResultLogTest, OneRecordLinePerRecordInListOrder) {
  std::vector<RECORD__> records = {record(2, 0, 4, 0.5, 0.02),
                                   record(0, 1, 1, 0.25, 0.03)};
  std::ostringstream os;
  write_result_log(records, os);
  const std::string text = os.str();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
  // rfind at position 0 tests that the text starts with the first record's line.
  EXPECT_EQ(text.rfind("2 0 4 0.5 0 0.02 ", 0), 0u) << text;
}

// A result of finished runs on two named variables, delays 1 and 2.
struct Fixture {
  DataSet data = make_data_set({{0, 1, 0, 1}, {1, 0, 1, 0}}, {"x", "y"});
  SweepResult result;

  // Three finished runs: x→y at delay 1 (0.5), y→x at delay 1 (0.25), x→y at delay 2 (0.75). A
  // failed y→x at delay 2 carries no gamma.
  Fixture() {
    result.data = &data;
    result.plan.selection = {{0, {1}}, {1, {0}}};
    result.plan.delay_begin = 1;
    result.plan.delay_end = 2;
    const double gammas[][3] = {{0, 1, 0.5}, {1, 0, 0.25}, {0, 1, 0.75}};
    for (unsigned i = 0; i < 3; ++i) {
      TaskResult r;
      // i < 2 gives delays 1, 1, 2 for the three finished runs.
      r.task = Task{static_cast<unsigned>(gammas[i][0]),
                    static_cast<unsigned>(gammas[i][1]), i < 2 ? 1u : 2u, 0};
      r.record =
          record(r.task.source, r.task.target, r.task.delay, gammas[i][2]);
      result.runs.push_back(r);
    }
    TaskResult failed;
    failed.task = Task{1, 0, 2, 0};
    failed.status = TaskStatus::kFailed;
    failed.error = "boom";
    result.runs.push_back(failed);
  }
};

using testing_util::read_file;

TEST(SinkTest, GammaAndScalarGoToTheStreamFromFinishedRunsOnly) {
  Fixture f;
  std::ostringstream out, warnings;
  GammaSink(out).write(f.result, warnings);
  // The failed y→x run at delay 2 has no record, so it prints nan.
  EXPECT_EQ(out.str(), "0.5 0.75 \n0.25 nan \n");
  std::ostringstream scalar;
  ScalarSink(scalar, 0.3).write(f.result, warnings);
  // Threshold 0.3: delay 1 counts source 0's 0.5 while source 1's 0.25 falls below; delay 2 adds
  // 0.75, giving 1.25.
  EXPECT_EQ(scalar.str(), "1.25");
  EXPECT_TRUE(warnings.str().empty());
}

TEST(SinkTest, ResultLogHoldsOneLinePerFinishedRunInRunOrder) {
  Fixture f;
  testing_util::ScopedTempDir dir;
  const std::string path = dir.path() + "/result.log";
  std::ostringstream warnings;
  ResultLogSink(path).write(f.result, warnings);
  const std::string text = read_file(path);
  // Three lines: the failed run is left out.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
  EXPECT_EQ(text.rfind("0 1 1 0.5 ", 0), 0u) << text;
}

TEST(SinkTest, UnwritableFileThrowsNamingIt) {
  Fixture f;
  std::ostringstream warnings;
  const std::string path = "/nonexistent-dir/result.log";
  try {
    ResultLogSink(path).write(f.result, warnings);
    FAIL() << "no OutputError";
  } catch (const OutputError& e) {
    EXPECT_EQ(std::string(e.what()), "cannot write result log '" + path +
                                         "': No such file or directory");
  }
  EXPECT_THROW(GammaSink(std::string(path)).write(f.result, warnings),
               OutputError);
}

TEST(SinkTest, ModelFilesAreRankedFilteredAndNamed) {
  Fixture f;
  testing_util::ScopedTempDir dir;
  ModelFileOptions options;
  options.prefix = dir.path() + "/";
  options.gammamin = 0.3;  // leaves out the 0.25 run
  options.max_files = 0;
  std::ostringstream warnings;
  ModelFileSink(options).write(f.result, warnings);
  // Model names use the variable names, so the y→x run (gamma 0.25, below gammamin) must not
  // appear.
  const std::string json = read_file(dir.path() + "/model.json");
  EXPECT_NE(json.find("\"_x_y_DEL_1.mod\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"_x_y_DEL_2.mod\""), std::string::npos) << json;
  EXPECT_EQ(json.find("_y_x_"), std::string::npos) << json;

  options.json = false;
  options.max_files = 1;  // the best only
  // Ranked by gamma, the delay 2 run (0.75) is first; the limit of 1 leaves out delay 1 (0.5).
  ModelFileSink(options).write(f.result, warnings);
  EXPECT_FALSE(read_file(dir.path() + "/model_x_y_DEL_2.mod").empty());
  EXPECT_TRUE(read_file(dir.path() + "/model_x_y_DEL_1.mod").empty());
}

}  // namespace
