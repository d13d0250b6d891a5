// The readable outputs of the built command: the table, the network file and
// the network drawing, checked against the result log of the same seeded
// run.

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/test_util.h"

namespace {

using nlohmann::json;
using testing_util::CommandResult;
using testing_util::file_exists;
using testing_util::read_file;
using testing_util::ScopedTempDir;
using testing_util::write_file;

// Names that need quoting in CSV and escaping in JSON and dot.
const std::vector<std::string> kNames = {"a,b", "say \"hi\"",
                                         "Z\u00fcrich \u2013 \u00d6l"};
// Delays 1 through this value are swept (-B 1 -E 9), so the table has nine rows per ordered pair
// and the network file has nine gamma slots per pair.
constexpr unsigned kLastDelay = 9;
// This matches the `-g 0.01` of the seeded run; the drawing test counts as edges only the pairs
// whose best gamma is strictly above it.
constexpr double kGammamin = 0.01;

// The records of a result log by (source, target, delay): the text of each
// field as the log writes it.
using Key = std::tuple<unsigned, unsigned, unsigned>;
// The fields are kept as the log's own text, so comparisons happen at the log's rounding and not
// at full precision.
struct LogLine {
  std::string gamma, mrgeps, annerr, states;
};

// Each line must read as three unsigned numbers and four words, or the test fails on that line. A
// later line with the same (source, target, delay) replaces an earlier one in the map.
std::map<Key, LogLine> parse_log(const std::string& text) {
  std::map<Key, LogLine> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream f(line);
    unsigned s, t, d;
    LogLine l;
    f >> s >> t >> d >> l.gamma >> l.mrgeps >> l.annerr >> l.states;
    EXPECT_FALSE(f.fail()) << line;
    out[{s, t, d}] = l;
  }
  return out;
}

// A double as the result log writes it (six significant digits).
std::string log_text(double value) {
  std::ostringstream os;
  os << value;
  return os.str();
}

// Splits RFC 4180 text into records of fields; records end at `line_end`
// outside quotes. Fails the test on a malformed quote.
std::vector<std::vector<std::string>> parse_table(const std::string& text,
                                                  char delimiter,
                                                  const std::string& line_end) {
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c != '"') {
        field += c;
      } else if (i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else {
        quoted = false;
      }
    } else if (c == '"') {
      // A quote may only open a field; a quote after other characters of the field is reported.
      EXPECT_TRUE(field.empty()) << "quote inside a field at " << i;
      quoted = true;
    } else if (c == delimiter) {
      record.push_back(field);
      field.clear();
    } else if (text.compare(i, line_end.size(), line_end) == 0) {
      record.push_back(field);
      field.clear();
      records.push_back(record);
      record.clear();
      // This skips the rest of `line_end`; the minus one leaves room for the loop's own increment.
      i += line_end.size() - 1;
    } else {
      EXPECT_NE(c, '\n') << "bare line feed at " << i;
      field += c;
    }
  }
  // The text must end with `line_end` outside quotes. An empty text yields no records and no
  // failure.
  EXPECT_FALSE(quoted);
  EXPECT_TRUE(record.empty() && field.empty()) << "last line not ended";
  return records;
}

// The search restarts one character after each match, so overlapping matches count: "aa" occurs
// twice in "aaa".
std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos;
       at = text.find(what, at + 1)) {
    ++n;
  }
  return n;
}

// Three symbolic variables of which the third holds 6 symbols, so that
// delays 8 and 9 are beyond it; runs (0, 1, 2) fails.
struct SeededRun {
  ScopedTempDir dir;
  CommandResult result;
  std::string log, table, network, svg;
  // Each entry is the count of whitespace-separated symbols on the matching line of the written
  // data file, taken after the third line is cut.
  std::vector<std::size_t> lengths;  // symbols per variable

  SeededRun() {
    std::ifstream in(testing_util::source_dir() +
                     "/tests/data/three_binary.txt");
    std::string data;
    int line_number = 0;
    for (std::string line; std::getline(in, line); ++line_number) {
      // The third line (index 2) is rebuilt from its first six symbols, each followed by a space.
      // This makes the third variable six symbols long.
      if (line_number == 2) {
        std::istringstream f(line);
        line.clear();
        for (int i = 0; i < 6; ++i) {
          std::string symbol;
          f >> symbol;
          line += symbol + " ";
        }
      }
      // Counting happens after the cut, so `lengths[2]` is 6, and the length and beyond-the-data
      // checks in the table test rest on these counts.
      std::istringstream f(line);
      lengths.push_back(static_cast<std::size_t>(
          std::distance(std::istream_iterator<std::string>(f),
                        std::istream_iterator<std::string>())));
      data += line + "\n";
    }
    write_file(dir.file("data.txt"), data);
    write_file(dir.file("names.txt"),
               kNames[0] + "\n" + kNames[1] + "\n" + kNames[2] + "\n");
    // The command runs inside the temporary directory, so the relative output names land there.
    // The environment sets two threads and `QUORVANE_FAIL_TASK=0:1:2`, which pairs with the failed
    // run (0, 1, 2) the tests expect.
    result = testing_util::run_command(
        {QUORVANE_BIN,
         "-f",
         "data.txt",
         "-T",
         "symbolic",
         "-N",
         "names.txt",
         "-B",
         "1",
         "-E",
         std::to_string(kLastDelay),
         "-e",
         "0.01",
         "-n",
         "2",
         "-q",
         "--seed",
         "11",
         "-g",
         "0.01",
         "-l",
         "r.log",
         "--table",
         "t.csv",
         "--network",
         "n.json",
         "--network-graph",
         "n.svg"},
        dir.path(), {"OMP_NUM_THREADS=2", "QUORVANE_FAIL_TASK=0:1:2"});
    log = read_file(dir.file("r.log"));
    table = read_file(dir.file("t.csv"));
    network = read_file(dir.file("n.json"));
    svg = read_file(dir.file("n.svg"));
  }
};

const SeededRun& seeded_run() {
  // The run is built on the first call and shared by every test of this file, so all of them read
  // the same outputs in the same directory.
  static const SeededRun* const run = new SeededRun();
  return *run;
}

TEST(OutputsTest, RunEndsIncompleteOnlyForTheFailedRun) {
  const SeededRun& r = seeded_run();
  // Status 3 is the incomplete end. The next checks require the failed run to be named and no
  // render or write error to appear, so the injected failure is the only cause.
  EXPECT_EQ(r.result.status, 3) << r.result.err;
  EXPECT_NE(r.result.err.find("run (source 0, target 1, delay 2) failed"),
            std::string::npos)
      << r.result.err;
  EXPECT_EQ(r.result.err.find("render"), std::string::npos) << r.result.err;
  EXPECT_EQ(r.result.err.find("cannot"), std::string::npos) << r.result.err;
  EXPECT_EQ(r.result.out, "");
}

TEST(OutputsTest, TableMatchesTheResultLogRowByRow) {
  const SeededRun& r = seeded_run();
  const std::map<Key, LogLine> log = parse_log(r.log);
  ASSERT_FALSE(log.empty());
  // The CSV table ends its records with CRLF.
  const auto records = parse_table(r.table, ',', "\r\n");
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records[0], (std::vector<std::string>{
                            "source", "target", "source_index", "target_index",
                            "delay", "gamma", "p_value", "mrgeps", "annerr",
                            "states", "length", "status"}));
  // Every ordered pair of the three variables, every delay, in index order.
  std::vector<Key> order;
  for (unsigned s = 0; s < 3; ++s) {
    for (unsigned t = 0; t < 3; ++t) {
      // The `s != t` condition ends the inner loop at once on the diagonal. This gives 6 ordered
      // pairs times 9 delays, or 54 rows, source-major.
      for (unsigned d = 1; s != t && d <= kLastDelay; ++d) {
        order.push_back({s, t, d});
      }
    }
  }
  // The expected count is the header plus one row per (source, target, delay), that is 55.
  ASSERT_EQ(records.size(), order.size() + 1);
  std::size_t ok_rows = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const std::vector<std::string>& row = records[i + 1];
    const auto [s, t, d] = order[i];
    SCOPED_TRACE("row " + std::to_string(i + 1));
    ASSERT_EQ(row.size(), 12u);
    EXPECT_EQ(row[0], kNames[s]);
    EXPECT_EQ(row[1], kNames[t]);
    EXPECT_EQ(row[2], std::to_string(s));
    EXPECT_EQ(row[3], std::to_string(t));
    EXPECT_EQ(row[4], std::to_string(d));
    EXPECT_EQ(row[6], "");  // no p-values without surrogates
    const auto in_log = log.find(order[i]);
    // A run is beyond the data when the target is the third variable and d exceeds its length plus
    // one. With `lengths[2]` = 6, only d = 8 and d = 9 qualify.
    const bool beyond = t == 2 && d > r.lengths[2] + 1;
    const bool failed = s == 0 && t == 1 && d == 2;
    // A row that is absent from the log must be skipped or failed, and its gamma, mrgeps, annerr
    // and states columns must be empty. Only a skipped row must also report a length of 0.
    if (in_log == log.end()) {
      EXPECT_TRUE(beyond || failed);
      EXPECT_EQ(row[11], beyond ? "skipped" : "failed");
      for (int c : {5, 7, 8, 9}) EXPECT_EQ(row[c], "") << "column " << c;
      if (beyond) {
        EXPECT_EQ(row[10], "0");
      }
      continue;
    }
    ++ok_rows;
    EXPECT_EQ(row[11], "ok");
    // The table's full-precision value must round to exactly the log's six-digit text.
    EXPECT_EQ(log_text(std::stod(row[5])), in_log->second.gamma);
    EXPECT_EQ(log_text(std::stod(row[7])), in_log->second.mrgeps);
    EXPECT_EQ(log_text(std::stod(row[8])), in_log->second.annerr);
    EXPECT_EQ(row[9], in_log->second.states);
    // Aligned positions: the source against the target shifted by d.
    const std::size_t shifted = r.lengths[t] - (d - 1);
    EXPECT_EQ(row[10], std::to_string(std::min(shifted, r.lengths[s])));
  }
  // Every log record must have matched exactly one "ok" row, so the log holds nothing the table
  // omits.
  EXPECT_EQ(ok_rows, log.size());
}

TEST(OutputsTest, NetworkPairsMatchTheResultLogAndTheTable) {
  const SeededRun& r = seeded_run();
  const std::map<Key, LogLine> log = parse_log(r.log);
  const json doc = json::parse(r.network);
  EXPECT_EQ(doc["variables"], json(kNames));
  // The delay range is written as its two ends, [1, 9].
  EXPECT_EQ(doc["delays"], json({1, kLastDelay}));
  EXPECT_EQ(doc["settings"]["seed"], 11);
  EXPECT_EQ(doc["settings"]["repetitions"], 2);
  // The minimum merge threshold is the `-e 0.01` of the run.
  EXPECT_EQ(doc["settings"]["merge_thresholds"]["min"], 0.01);
  EXPECT_FALSE(doc.contains("quantization"));  // symbolic data

  // Full-precision gammas from the table.
  std::map<Key, double> table_gamma;
  const auto records = parse_table(r.table, ',', "\r\n");
  for (std::size_t i = 1; i < records.size(); ++i) {
    const auto& row = records[i];
    if (row[11] == "ok") {
      table_gamma[{std::stoul(row[2]), std::stoul(row[3]),
                   std::stoul(row[4])}] = std::stod(row[5]);
    }
  }

  const json& pairs = doc["pairs"];
  // The pairs come in source-then-target order with the diagonal left out, which the nested loops
  // below reproduce with the running index `i`.
  ASSERT_EQ(pairs.size(), 6u);
  std::size_t i = 0;
  for (unsigned s = 0; s < 3; ++s) {
    for (unsigned t = 0; t < 3; ++t) {
      if (s == t) continue;
      const json& p = pairs[i++];
      SCOPED_TRACE(p.dump());
      EXPECT_EQ(p["source"], kNames[s]);
      EXPECT_EQ(p["target"], kNames[t]);
      EXPECT_EQ(p["source_index"], s);
      EXPECT_EQ(p["target_index"], t);
      ASSERT_EQ(p["gammas"].size(), kLastDelay);
      std::optional<unsigned> best;
      double best_gamma = 0;
      for (unsigned d = 1; d <= kLastDelay; ++d) {
        // The gammas array holds delay d at index d - 1. A slot is null exactly where the log has
        // no record.
        const json& g = p["gammas"][d - 1];
        const auto in_log = log.find({s, t, d});
        if (in_log == log.end()) {
          EXPECT_TRUE(g.is_null()) << d;
          continue;
        }
        ASSERT_TRUE(g.is_number()) << d;
        EXPECT_EQ(log_text(g.get<double>()), in_log->second.gamma) << d;
        // Equality is exact: the network file and the table must carry the same double.
        EXPECT_EQ(g.get<double>(), table_gamma.at({s, t, d})) << d;
        // The comparison is strict, so a tie keeps the smallest delay. Gammas of 0.4 at delays 3
        // and 5 give a best delay of 3.
        if (!best || g.get<double>() > best_gamma) {
          best = d;
          best_gamma = g.get<double>();
        }
      }
      // Each pair must have at least one logged delay to name a best.
      ASSERT_TRUE(best);
      EXPECT_EQ(p["best_delay"], *best);
      EXPECT_EQ(p["gamma"], best_gamma);
      // Without surrogates there is no significance test, so these three fields are null.
      for (const char* key : {"p_value", "q_value", "link"}) {
        EXPECT_TRUE(p[key].is_null()) << key;
      }
      // The matrices are indexed [source][target] and repeat each pair's best gamma and delay.
      EXPECT_EQ(doc["matrices"]["gamma"][s][t], best_gamma);
      EXPECT_EQ(doc["matrices"]["delay"][s][t], *best);
    }
  }
  for (unsigned v = 0; v < 3; ++v) {
    EXPECT_TRUE(doc["matrices"]["gamma"][v][v].is_null());
  }
  EXPECT_FALSE(doc["matrices"].contains("p_value"));
}

TEST(OutputsTest, DrawingHasANodePerVariableAndAnEdgePerDrawnPair) {
  const SeededRun& r = seeded_run();
  const json doc = json::parse(r.network);
  std::size_t drawn = 0;
  for (const json& p : doc["pairs"]) {
    if (p["gamma"].get<double>() > kGammamin) ++drawn;
  }
  ASSERT_GT(drawn, 0u);
  // `rfind` from position 0 returns 0 only when the drawing starts with the XML declaration.
  ASSERT_EQ(r.svg.rfind("<?xml", 0), 0u) << r.svg.substr(0, 200);
  EXPECT_EQ(count(r.svg, "class=\"node\""), 3u);
  EXPECT_EQ(count(r.svg, "class=\"edge\""), drawn);
  // The UTF-8 name must appear as is, while the name with quotes must appear XML-escaped.
  EXPECT_NE(r.svg.find(">Z\u00fcrich \u2013 \u00d6l</text>"),
            std::string::npos);
  EXPECT_NE(r.svg.find(">say &quot;hi&quot;</text>"), std::string::npos);
  EXPECT_NE(r.svg.find("No significance test was made."), std::string::npos);
  EXPECT_NE(r.svg.find("\u03b3="), std::string::npos);
}

TEST(OutputsTest, NoTemporaryIsLeftBehind) {
  const SeededRun& r = seeded_run();
  for (const char* name : {"t.csv", "n.json", "n.svg"}) {
    EXPECT_TRUE(file_exists(r.dir.file(name))) << name;
  }
  // `ls -A` also lists hidden entries, so any leftover temporary would show up. Beyond the three
  // outputs, only the inputs and the log may remain.
  CommandResult ls =
      testing_util::run_command({"/bin/ls", "-A", r.dir.path()}, r.dir.path());
  EXPECT_EQ(ls.out, "data.txt\nn.json\nn.svg\nnames.txt\nr.log\nt.csv\n");
}

// A quick run on two variables of three symbols with extra arguments.
CommandResult quick_run(const ScopedTempDir& dir,
                        const std::vector<std::string>& extra,
                        const std::vector<std::string>& env = {}) {
  // Two variables at delay 1 with one repetition and seed 3. The extra arguments are appended
  // after these.
  std::vector<std::string> argv = {
      QUORVANE_BIN,
      "-f",
      testing_util::source_dir() + "/tests/data/short.txt",
      "-T",
      "symbolic",
      "-d",
      "1",
      "-e",
      "0.01",
      "-n",
      "1",
      "-q",
      "--seed",
      "3"};
  argv.insert(argv.end(), extra.begin(), extra.end());
  return testing_util::run_command(argv, dir.path(), env);
}

TEST(OutputsTest, NetworkFileNamesTheThresholdsOfQuantizedData) {
  ScopedTempDir dir;
  const std::string data = testing_util::source_dir() + "/tests/data/";
  // Both runs share these arguments and differ only in how the thresholds are given.
  const std::vector<std::string> common = {QUORVANE_BIN,
                                           "-f",
                                           data + "two_columns.txt",
                                           "-c",
                                           data + "column.cfg",
                                           "-d",
                                           "1",
                                           "-e",
                                           "0.01",
                                           "-n",
                                           "1",
                                           "-q",
                                           "--network",
                                           "n.json"};
  // One partition for every variable.
  std::vector<std::string> argv = common;
  // A single `-p` list applies to every variable. The network file keys the thresholds by variable
  // index written as a string.
  argv.insert(argv.end(), {"-p", "0.3", "0.6"});
  CommandResult r = testing_util::run_command(argv, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(json::parse(read_file(dir.file("n.json")))["quantization"],
            json::parse(R"({"0": [0.3, 0.6], "1": [0.3, 0.6]})"));
  // A partition per variable from a partition file.
  write_file(dir.file("partitions.txt"), "0.5\n0.25 0.75\n");
  argv = common;
  argv.insert(argv.end(), {"-P", "partitions.txt"});
  // This run rewrites `n.json` in the same directory, so the check reads the second run's file.
  r = testing_util::run_command(argv, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(json::parse(read_file(dir.file("n.json")))["quantization"],
            json::parse(R"({"0": [0.5], "1": [0.25, 0.75]})"));
}

TEST(OutputsTest, FormatsFollowTheFileNames) {
  ScopedTempDir dir;
  CommandResult r = quick_run(
      dir, {"--table", "t.TSV", "--network-graph", "n.dot", "--gammamin=-1"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The TSV table uses tabs and plain line feeds.
  const auto records = parse_table(read_file(dir.file("t.TSV")), '\t', "\n");
  ASSERT_EQ(records.size(), 3u);  // header, 0 -> 1, 1 -> 0
  // Without a name file, the name columns hold the indices.
  EXPECT_EQ(records[1][0], "0");  // unnamed: the indices as text
  EXPECT_EQ(records[1][11], "ok");
  const std::string dot = read_file(dir.file("n.dot"));
  EXPECT_EQ(dot.rfind("digraph network {", 0), 0u) << dot;
  EXPECT_EQ(count(dot, " -> "), 2u) << dot;

  // Each format is recognized by its leading bytes. Every run writes into the same directory.
  for (const auto& [name, magic] :
       std::vector<std::pair<std::string, std::string>>{
           {"n.png", "\x89PNG"}, {"n.pdf", "%PDF"}, {"n.SVG", "<?xml"}}) {
    r = quick_run(dir, {"--network-graph", name});
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    EXPECT_EQ(read_file(dir.file(name)).substr(0, magic.size()), magic) << name;
  }
}

TEST(OutputsTest, UnknownDrawingFormatIsRefusedBeforeTheSweep) {
  ScopedTempDir dir;
  const CommandResult r =
      quick_run(dir, {"--table", "t.csv", "--network-graph", "n.jpg"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "--network-graph 'n.jpg': the file name must end in .svg, .png, "
            ".pdf or .dot\n");
  // Status 2 and no table show that the file name is checked before any output is written.
  EXPECT_FALSE(file_exists(dir.file("t.csv")));
}

TEST(OutputsTest, MissingDotLeavesTheOldDrawingAndNoTemporary) {
  ScopedTempDir dir;
  write_file(dir.file("n.svg"), "older drawing");
  const CommandResult r =
      quick_run(dir, {"--network-graph", "n.svg", "--table", "t.csv"},
                {"PATH=" + dir.path()});
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("cannot start dot to render n.svg"), std::string::npos)
      << r.err;
  // The earlier drawing must survive unchanged. The `ls` listing then shows that no temporary was
  // left next to it.
  EXPECT_EQ(read_file(dir.file("n.svg")), "older drawing");
  EXPECT_TRUE(file_exists(dir.file("t.csv")));  // the other outputs are made
  const CommandResult ls =
      testing_util::run_command({"/bin/ls", "-A", dir.path()}, dir.path());
  EXPECT_EQ(ls.out, "n.svg\nt.csv\n");
}

TEST(OutputsTest, UnwritableOutputIsNamedAndEndsIncomplete) {
  ScopedTempDir dir;
  const CommandResult r =
      quick_run(dir, {"--network", "missing/n.json", "--table", "t.csv"});
  EXPECT_EQ(r.status, 3);
  // The message names the path and appends the system's error text, and the table is still
  // written.
  EXPECT_NE(r.err.find("cannot write network file 'missing/n.json': No "
                       "such file or directory"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(file_exists(dir.file("t.csv")));
}

}  // namespace
