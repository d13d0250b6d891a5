/*
 * Tests the network code against one fixture: three named variables, delays 2 to 4, and four
 * selected pairs. Their runs cover a tie, a failure, a NaN gamma, a skipped run, a self pair and a
 * pair with no run at all, and add_tests supplies significance tests. The checks cover
 * network_pairs, the JSON document and file, the Graphviz text with and without tests, name
 * escaping, format detection from the file name, and NetworkGraphSink.
 */
#include "tolmek/analysis/network.h"

#include <algorithm>
#include <cmath>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/test_util.h"
#include "tolmek/analysis/analysis_error.h"

namespace {

using nlohmann::json;

std::vector<symbol> zeros(std::size_t n) {
  // The sequences only fix the number of variables; no test reads their symbols.
  return std::vector<symbol>(n, symbol(0));
}

// Builds a run result whose record mirrors its task; kOk unless a status is given.
TaskResult run(unsigned source, unsigned target, unsigned delay, double gamma,
               TaskStatus status = TaskStatus::kOk) {
  TaskResult r;
  r.task = Task{source, target, delay, 0};
  r.status = status;
  r.record.src = source;
  r.record.tgt = target;
  r.record.delay = delay;
  r.record.gamma = gamma;
  return r;
}

// Three named variables over delays 2 to 4. Selected: (0, 1), (0, 2),
// (2, 2) and (1, 0). (0, 1) ties at delays 3 and 4; (0, 2) has a failed,
// a NaN and a skipped delay; (2, 2) is a self pair; (1, 0) has no run.
struct Fixture {
  // The names hold a comma, quotes and a non-ASCII letter, to check that they pass into JSON and
  // escape in dot text.
  DataSet data = make_data_set({zeros(9), zeros(9), zeros(9)},
                               {"a,b", "say \"hi\"", "Z\u00fcrich"});
  SweepResult result;

  Fixture() {
    result.data = &data;
    // Targets map to their sources: target 1 from 0, target 0 from 1, target 2 from 0 and 2,
    // giving (0, 1), (1, 0), (0, 2) and (2, 2).
    result.plan.selection = {{0, {1}}, {1, {0}}, {2, {0, 2}}};
    result.plan.delay_begin = 2;
    result.plan.delay_end = 4;
    result.settings.params.NUM_EACH = 7;
    result.settings.params.EVALUATION_DEPTH = 3;
    result.settings.params.EPS_MIN_ = 0.01;
    result.settings.params.EPS_MAX_ = 0.02;
    result.settings.params.EPS_STEP_ = 0.005;
    const double nan = std::nan("");
    // The (0, 1) runs come out of delay order (4 before 3), so gammas must be placed by delay. (2,
    // 2) has no run at delay 3.
    result.runs = {
        run(0, 1, 2, 0.25),   run(0, 1, 4, 0.5),
        run(0, 1, 3, 0.5),    run(0, 2, 2, 0.75, TaskStatus::kFailed),
        run(0, 2, 3, nan),    run(0, 2, 4, 0.125, TaskStatus::kSkipped),
        run(2, 2, 4, 0.0625), run(2, 2, 2, 1.0)};
  }

  // Tests of (0, 1) (a link) and (0, 2) (tested, no link); (2, 2) untested.
  void add_tests() {
    result.settings.surrogates = 19;
    // The third entry is not marked tested, so network_pairs leaves (2, 2) without a test.
    result.pair_tests = {{0, 1, true, 0.05, 0.1, true},
                         {0, 2, true, 0.5, 0.75, false},
                         {2, 2, false, std::nan(""), std::nan(""), false}};
  }
};

TEST(NetworkPairsTest, GammasPerDelayAndTheFirstLargest) {
  Fixture f;
  const std::vector<NetworkPair> pairs = network_pairs(f.result);
  // Ordered by source, then target: (0, 1), (0, 2), (1, 0), (2, 2).
  ASSERT_EQ(pairs.size(), 4u);
  const std::pair<unsigned, unsigned> kOrder[] = {
      {0, 1}, {0, 2}, {1, 0}, {2, 2}};
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    EXPECT_EQ(pairs[i].source, kOrder[i].first) << i;
    EXPECT_EQ(pairs[i].target, kOrder[i].second) << i;
    EXPECT_EQ(pairs[i].gammas.size(), 3u) << i;
    EXPECT_FALSE(pairs[i].test) << i;
  }
  // Delays 2, 3 and 4 in that order.
  EXPECT_EQ(pairs[0].gammas, (std::vector<double>{0.25, 0.5, 0.5}));
  EXPECT_EQ(pairs[0].best_delay, 3u);  // tie of 3 and 4: the smaller delay
  EXPECT_EQ(pairs[0].gamma, 0.5);
  // Failed, NaN and skipped: no gamma at all.
  for (double g : pairs[1].gammas) EXPECT_TRUE(std::isnan(g));
  EXPECT_FALSE(pairs[1].best_delay);
  EXPECT_TRUE(std::isnan(pairs[1].gamma));
  // (1, 0) has no run at all.
  EXPECT_FALSE(pairs[2].best_delay);
  // (2, 2) has 1.0 at delay 2, NaN at delay 3 and 0.0625 at delay 4, so delay 2 wins.
  EXPECT_EQ(pairs[3].best_delay, 2u);
  EXPECT_EQ(pairs[3].gamma, 1.0);
}

TEST(NetworkDocumentTest, HoldsVariablesDelaysSettingsPairsAndMatrices) {
  Fixture f;
  const json doc = network_document(f.result);
  // Valid UTF-8 names pass through unchanged.
  EXPECT_EQ(doc["variables"], json({"a,b", "say \"hi\"", "Z\u00fcrich"}));
  EXPECT_EQ(doc["delays"], json({2, 4}));
  const json& s = doc["settings"];
  EXPECT_EQ(s["repetitions"], 7);
  EXPECT_EQ(s["evaluation_depth"], 3);
  EXPECT_EQ(s["merge_thresholds"],
            json({{"min", 0.01}, {"max", 0.02}, {"step", 0.005}}));
  EXPECT_FALSE(s.contains("seed"));
  EXPECT_EQ(s["selection"], "annihilation");
  // The fixture leaves the surrogate count, mode and fdr unset, so these are the settings'
  // defaults.
  EXPECT_EQ(s["surrogates"], 0);
  EXPECT_EQ(s["surrogate_mode"], "full");
  EXPECT_EQ(s["fdr"], 0.05);
  // No variable has thresholds, so the key is absent.
  EXPECT_FALSE(doc.contains("quantization"));

  const json& pairs = doc["pairs"];
  ASSERT_EQ(pairs.size(), 4u);
  EXPECT_EQ(pairs[0], json::parse(R"({"source": "a,b", "target": "say \"hi\"",
      "source_index": 0, "target_index": 1, "gammas": [0.25, 0.5, 0.5],
      "best_delay": 3, "gamma": 0.5, "p_value": null, "q_value": null,
      "link": null})"));
  EXPECT_EQ(pairs[1]["gammas"], json::parse("[null, null, null]"));
  EXPECT_TRUE(pairs[1]["best_delay"].is_null());
  EXPECT_TRUE(pairs[1]["gamma"].is_null());
  EXPECT_EQ(pairs[3]["target"], "Z\u00fcrich");

  const json& m = doc["matrices"];
  EXPECT_EQ(m.size(), 2u);  // gamma and delay only: no test was made
  // Only (0, 1) and (2, 2) have a gamma. (0, 2) is selected but has none, and (1, 0) has no run,
  // so their cells stay null like unselected ones.
  EXPECT_EQ(m["gamma"], json::parse("[[null, 0.5, null],"
                                    " [null, null, null],"
                                    " [null, null, 1.0]]"));
  EXPECT_EQ(m["delay"], json::parse("[[null, 3, null],"
                                    " [null, null, null],"
                                    " [null, null, 2]]"));
}

TEST(NetworkDocumentTest, SeedAndQuantizationWhenThereAreAny) {
  Fixture f;
  f.result.settings.has_seed = true;
  f.result.settings.seed = 4000000000u;
  // The second variable's empty list still appears under its name.
  f.data.thresholds = {{0.5}, {}, {-1.5, 2.25}};
  const json doc = network_document(f.result);
  // 4000000000 is above the 32-bit signed maximum of 2147483647, so it must be written unchanged
  // as an unsigned number.
  EXPECT_EQ(doc["settings"]["seed"], 4000000000u);
  EXPECT_EQ(doc["quantization"], json::parse(R"({"a,b": [0.5], "say \"hi\"": [],
                            "Zürich": [-1.5, 2.25]})"));
}

TEST(NetworkDocumentTest, TestsGivePValuesQValuesAndLinks) {
  Fixture f;
  f.add_tests();
  const json doc = network_document(f.result);
  const json& pairs = doc["pairs"];
  EXPECT_EQ(pairs[0]["p_value"], 0.05);
  EXPECT_EQ(pairs[0]["q_value"], 0.1);
  EXPECT_EQ(pairs[0]["link"], true);
  EXPECT_EQ(pairs[1]["link"], false);
  for (const char* key : {"p_value", "q_value", "link"}) {
    EXPECT_TRUE(pairs[2][key].is_null()) << key;  // (1, 0): no test entry
    EXPECT_TRUE(pairs[3][key].is_null()) << key;  // (2, 2): not tested
  }
  const json& m = doc["matrices"];
  // (0, 2) was tested without a link and still carries its p value of 0.5.
  EXPECT_EQ(m["p_value"], json::parse("[[null, 0.05, 0.5],"
                                      " [null, null, null],"
                                      " [null, null, null]]"));
  EXPECT_EQ(m["q_value"][0], json::parse("[null, 0.1, 0.75]"));
  EXPECT_EQ(m["link"][0], json::parse("[null, true, false]"));
  EXPECT_EQ(doc["settings"]["surrogates"], 19);
}

TEST(NetworkDocumentTest, InvalidUtf8InNamesIsReplacedAndWarnedAbout) {
  Fixture f;
  // 0xFF never occurs in valid UTF-8; it becomes U+FFFD, the bytes EF BF BD.
  f.data.names[1] = "bad\xff";
  const json doc = network_document(f.result);
  EXPECT_EQ(doc["variables"][1], "bad\xef\xbf\xbd");
  EXPECT_EQ(doc["pairs"][0]["target"], "bad\xef\xbf\xbd");
  testing_util::ScopedTempDir dir;
  std::ostringstream warnings;
  NetworkSink(dir.file("n.json")).write(f.result, warnings);
  // The warning quotes the raw name, not the replaced one.
  EXPECT_NE(warnings.str().find("variable name 'bad\xff' is not valid UTF-8"),
            std::string::npos)
      << warnings.str();
  const std::string text = testing_util::read_file(dir.file("n.json"));
  EXPECT_EQ(json::parse(text), doc);
  // Other front ends hand out the file's very text.
  EXPECT_EQ(text, network_text(f.result));
  // network_text ends the file with a line feed.
  EXPECT_EQ(text.back(), '\n');
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  // Searching again from one past each match also counts overlapping occurrences.
  for (auto at = text.find(what); at != std::string::npos;
       at = text.find(what, at + 1)) {
    ++n;
  }
  return n;
}

// The penwidth of the edge `from` -> `to` in `dot`, or -1 when absent.
double penwidth(const std::string& dot, const std::string& from,
                const std::string& to) {
  // Captures the width digits of the one edge line; the caller gets -1 when that edge is not
  // drawn.
  const std::regex edge("  " + from + " -> " + to +
                        " \\[label=\"[^\"]*\", penwidth=([0-9.]+)\\];");
  std::smatch m;
  return std::regex_search(dot, m, edge) ? std::stod(m[1]) : -1;
}

TEST(NetworkDotTest, WithoutTestsDrawsPairsAboveGammaminWithACaption) {
  Fixture f;
  const std::string dot = network_dot(f.result, 0.3);
  // At gammamin 0.3, (0, 1) with 0.5 and (2, 2) with 1.0 are drawn, while (0, 2) and (1, 0) have
  // no gamma. The caption's "label=" follows ", ", not "[", so it is not counted.
  EXPECT_EQ(count(dot, "[label="), 5u) << dot;  // three nodes, two edges
  EXPECT_EQ(count(dot, " -> "), 2u) << dot;
  EXPECT_NE(dot.find("  v0 [label=\"a,b\"];"), std::string::npos) << dot;
  // Quotes in a name are escaped with backslashes.
  EXPECT_NE(dot.find("  v1 [label=\"say \\\"hi\\\"\"];"), std::string::npos)
      << dot;
  EXPECT_NE(dot.find("  v2 [label=\"Z\u00fcrich\"];"), std::string::npos);
  EXPECT_NE(dot.find("v0 -> v1 [label=\"d=3  \u03b3=0.50\""), std::string::npos)
      << dot;
  EXPECT_NE(dot.find("v2 -> v2 [label=\"d=2  \u03b3=1.00\""),
            std::string::npos)
      << dot;  // the self pair, drawn as a loop
  EXPECT_NE(dot.find("label=\"Edges: pairs whose largest gamma over delays 2 "
                     "to 4 exceeds 0.3. No significance test was made.\""),
            std::string::npos)
      << dot;
  // Width grows with gamma.
  EXPECT_GT(penwidth(dot, "v2", "v2"), penwidth(dot, "v0", "v1"));
  EXPECT_GT(penwidth(dot, "v0", "v1"), 0);

  // gammamin 0.5: 0.5 itself is not above it.
  const std::string higher = network_dot(f.result, 0.5);
  EXPECT_EQ(penwidth(higher, "v0", "v1"), -1) << higher;
  EXPECT_GT(penwidth(higher, "v2", "v2"), 0) << higher;
  EXPECT_EQ(drawn_pairs(f.result, 0.5).size(), 1u);
}

TEST(NetworkDotTest, WithTestsDrawsTheLinksOnly) {
  Fixture f;
  f.add_tests();
  const std::string dot = network_dot(f.result, 0.0);
  // With tests, gammamin 0 plays no part; only links are drawn.
  EXPECT_GT(penwidth(dot, "v0", "v1"), 0) << dot;
  EXPECT_EQ(penwidth(dot, "v0", "v2"), -1);
  EXPECT_EQ(penwidth(dot, "v2", "v2"), -1);  // gamma 1, but not tested
  EXPECT_EQ(dot.find("No significance test"), std::string::npos);
  EXPECT_NE(dot.find("links at false-discovery level 0.05 (19 surrogates, "
                     "mode full)"),
            std::string::npos)
      << dot;
}

TEST(NetworkDotTest, BackslashesAndLineBreaksInNamesAreEscaped) {
  Fixture f;
  f.data.names = {"back\\slash", "two\nlines", "bad\xff"};
  const std::string dot = network_dot(f.result, 0.0);
  // A backslash is doubled, a line feed becomes \n, and the invalid byte becomes U+FFFD.
  EXPECT_NE(dot.find("v0 [label=\"back\\\\slash\"]"), std::string::npos) << dot;
  EXPECT_NE(dot.find("v1 [label=\"two\\nlines\"]"), std::string::npos);
  EXPECT_NE(dot.find("v2 [label=\"bad\xef\xbf\xbd\"]"), std::string::npos);
}

TEST(NetworkGraphFormatTest, FormatFromTheExtension) {
  // The cases cover letter case, a missing dot, a dot in a folder name, a double extension and the
  // empty name.
  const std::pair<const char*, const char*> kCases[] = {
      {"n.svg", "svg"},  {"out/N.PNG", "png"}, {"n.pdf", "pdf"},
      {"n.dot", "dot"},  {"n.jpg", ""},        {"svg", ""},
      {"dir.svg/n", ""}, {"n.svg.txt", ""},    {"", ""}};
  for (const auto& [path, want] : kCases) {
    EXPECT_EQ(network_graph_format(path), want) << path;
  }
}

TEST(NetworkGraphSinkTest, DotFormatWritesTheTextAndUnknownOnesThrow) {
  Fixture f;
  testing_util::ScopedTempDir dir;
  std::ostringstream warnings;
  // The "dot" format writes exactly the text network_dot produces.
  NetworkGraphSink(dir.file("n.dot"), 0.1).write(f.result, warnings);
  EXPECT_EQ(testing_util::read_file(dir.file("n.dot")),
            network_dot(f.result, 0.1));
  try {
    NetworkGraphSink(dir.file("n.gif"), 0.1).write(f.result, warnings);
    FAIL() << "no OutputError";
  } catch (const OutputError& e) {
    EXPECT_NE(std::string(e.what()).find(dir.file("n.gif")), std::string::npos);
  }
  // The unknown format throws before anything is written, so no n.gif exists.
  EXPECT_FALSE(testing_util::file_exists(dir.file("n.gif")));
}

}  // namespace
