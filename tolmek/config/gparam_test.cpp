/*
 * Tests gParam, which reads an inference's tuning values from a configuration file, and the checks
 * that refuse parameter and stream values a run cannot use. Constructor tests write files into a
 * temporary directory and compare members with their defaults. Check tests start from a
 * default-constructed bundle, change a few members through a case's function, and search the
 * joined problem lines for expected fragments. Each case table sits on the boundaries of a limit
 * from gparam.h, with one value on each side where the limit has two.
 */
#include "tolmek/config/gparam.h"

#include <climits>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/test_util.h"
#include "tolmek/config/config_error.h"

namespace {

using testing_util::ScopedTempDir;
using testing_util::write_file;

// Infinite and NaN values exercise the sweep check's comparisons, and any comparison with NaN is
// false.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Ends every line with a line feed, so that fragments can be searched across all problems at once
// and a failure prints one problem per line.
std::string joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const auto& line : lines) all += line + "\n";
  return all;
}

// A missing file keeps every default, and EVALUATION_DEPTH comes from the argument, as the last
// check confirms with 9.
TEST(GParamTest, MissingFileGivesDefaultsAndDepth) {
  ScopedTempDir dir;
  const gParam p(dir.file("absent.cfg"), 5);
  EXPECT_EQ(0.001, p.MIN_DEV_SYNC_SEARCH_);
  EXPECT_EQ(1u, p.LOOP_COUNT_SYNC_SEARCH_);
  EXPECT_EQ(4u, p.SYN_PREF_LENGTH_);
  EXPECT_EQ(0.001, p.EPS_MIN_);
  EXPECT_EQ(0.05, p.EPS_MAX_);
  EXPECT_EQ(0.001, p.EPS_STEP_);
  EXPECT_EQ(100000u, p.ANN_TEST_LEN_);
  EXPECT_TRUE(p.COL_PRINT);
  EXPECT_EQ(5u, p.EVALUATION_DEPTH);
  EXPECT_TRUE(p.EXTREMELY_SHORT_);
  EXPECT_EQ(1, p.NUM_EACH);
  EXPECT_EQ(0, p.MIN_STATE_SIZE);
  EXPECT_TRUE(p.USE_GAMMA);
  EXPECT_EQ("annihilation", p.SELECT_);
  EXPECT_EQ(9u, gParam(dir.file("absent.cfg"), 9).EVALUATION_DEPTH);
}

// Every value differs from its default, so a key the constructor failed to read would show up as a
// mismatch.
TEST(GParamTest, EveryKeyReadFromFile) {
  ScopedTempDir dir;
  write_file(dir.file("g.cfg"),
             "#MIN_DEV_SYNC_SEARCH_\n0.02\n#LOOP_COUNT_SYNC_SEARCH_\n6\n"
             "#SYN_PREF_LENGTH_\n7\n#EPS_MIN_\n0.01\n#EPS_MAX_\n0.2\n"
             "#EPS_STEP_\n0.05\n#ANN_TEST_LEN_\n500\n#COL_PRINT\n0\n"
             "#EVALUATION_DEPTH\n3\n#EXTREMELY_SHORT_\n0\n#NUM_EACH\n10\n"
             "#MIN_STATE_SIZE\n-2\n#USE_GAMMA\n0\n#SELECT_\nbic\n"
             // driver keys in the same file are no business of the bundle
             "#DATA_LENGTH\n77\n");
  const gParam p(dir.file("g.cfg"), 9);
  EXPECT_EQ(0.02, p.MIN_DEV_SYNC_SEARCH_);
  EXPECT_EQ(6u, p.LOOP_COUNT_SYNC_SEARCH_);
  EXPECT_EQ(7u, p.SYN_PREF_LENGTH_);
  EXPECT_EQ(0.01, p.EPS_MIN_);
  EXPECT_EQ(0.2, p.EPS_MAX_);
  EXPECT_EQ(0.05, p.EPS_STEP_);
  EXPECT_EQ(500u, p.ANN_TEST_LEN_);
  EXPECT_FALSE(p.COL_PRINT);
  EXPECT_EQ(3u, p.EVALUATION_DEPTH);  // the file wins over the argument
  EXPECT_FALSE(p.EXTREMELY_SHORT_);
  EXPECT_EQ(10, p.NUM_EACH);
  EXPECT_EQ(-2, p.MIN_STATE_SIZE);
  EXPECT_FALSE(p.USE_GAMMA);
  EXPECT_EQ("bic", p.SELECT_);
}

// Matching is exact: a different case, a trailing space and a suffix all fail. A failure must
// leave choice unchanged, which the loop checks by starting from kBic.
TEST(GParamTest, CandidateChoiceNamesExactlyTwoValues) {
  const std::pair<const char*, bool> kCases[] = {
      {"annihilation", true},  {"bic", true}, {"BIC", false},
      {"bic ", false},         {"", false},   {"aic", false},
      {"annihilation2", false}};
  for (const auto& [text, known] : kCases) {
    CandidateChoice choice = CandidateChoice::kBic;
    EXPECT_EQ(known, parse_candidate_choice(text, choice))
        << "[" << text << "]";
    if (!known) {
      EXPECT_EQ(CandidateChoice::kBic, choice) << "unchanged";
    }
  }
  // Starts from kBic so that the first success is seen to change choice.
  CandidateChoice choice = CandidateChoice::kBic;
  ASSERT_TRUE(parse_candidate_choice("annihilation", choice));
  EXPECT_EQ(CandidateChoice::kAnnihilation, choice);
  ASSERT_TRUE(parse_candidate_choice("bic", choice));
  EXPECT_EQ(CandidateChoice::kBic, choice);
}

// Bad numbers are not refused while reading: NUM_EACH -3 and the wrapped SYN_PREF_LENGTH_ reach
// the bundle, and EPS_STEP_ "small" stores 0. The constructor ignores set's result, so
// parameter_problems must catch these values afterwards.
TEST(GParamTest, MalformedValuesTakeWhatConversionStores) {
  ScopedTempDir dir;
  write_file(dir.file("g.cfg"),
             "#USE_GAMMA\nfalse\n#COL_PRINT\nOff\n#NUM_EACH\n-3\n"
             "#SYN_PREF_LENGTH_\n-1\n#EPS_STEP_\nsmall\n");
  const gParam p(dir.file("g.cfg"), 5);
  EXPECT_FALSE(p.USE_GAMMA);  // boolean words are read as such
  EXPECT_FALSE(p.COL_PRINT);
  EXPECT_EQ(-3, p.NUM_EACH);
  EXPECT_EQ(4294967295u, p.SYN_PREF_LENGTH_);  // unsigned extraction wraps
  EXPECT_EQ(0.0, p.EPS_STEP_);
}

// Boolean keys are the only ones the constructor validates: 2 throws for each of the three, while
// the word true still reads as true.
TEST(GParamTest, BooleanKeyWithOtherTokenThrowsNamingIt) {
  // "true" once made USE_GAMMA false, and with it every gamma 0.
  ScopedTempDir dir;
  // The same file is rewritten on each pass, so each constructor call sees only one key.
  for (const char* key : {"USE_GAMMA", "COL_PRINT", "EXTREMELY_SHORT_"}) {
    write_file(dir.file("g.cfg"), std::string("#") + key + "\n2\n");
    try {
      gParam p(dir.file("g.cfg"), 5);
      ADD_FAILURE() << key << " 2 accepted";
    } catch (const ConfigError& e) {
      EXPECT_NE(std::string(e.what()).find(std::string("key ") + key),
                std::string::npos)
          << e.what();
    }
  }
  write_file(dir.file("g.cfg"), "#USE_GAMMA\ntrue\n");
  EXPECT_TRUE(gParam(dir.file("g.cfg"), 5).USE_GAMMA);
}

TEST(GParamTest, KeysAreTheKeysTheConstructorReads) {
  // Every listed key, set in a file to a value unlike its default, changes
  // the bundle; no key is listed twice.
  const std::vector<std::string> keys = gParam::keys();
  // Fourteen matches the number of members that visit_keys in gparam.cpp visits.
  EXPECT_EQ(14u, keys.size());
  EXPECT_EQ(keys.size(),
            std::set<std::string>(keys.begin(), keys.end()).size());
  ScopedTempDir dir;
  const gParam defaults(dir.file("absent.cfg"), 5);
  for (const std::string& key : keys) {
    // 0 differs from every default but MIN_STATE_SIZE's.
    const char* value =
        key == "MIN_STATE_SIZE" ? "1" : (key == "SELECT_" ? "bic" : "0");
    write_file(dir.file("g.cfg"), "#" + key + "\n" + value + "\n");
    // EVALUATION_DEPTH gets the argument 5, which equals its default, so only a value read from
    // the file can make it differ.
    const gParam p(dir.file("g.cfg"), 5);
    EXPECT_TRUE(
        p.MIN_DEV_SYNC_SEARCH_ != defaults.MIN_DEV_SYNC_SEARCH_ ||
        p.LOOP_COUNT_SYNC_SEARCH_ != defaults.LOOP_COUNT_SYNC_SEARCH_ ||
        p.SYN_PREF_LENGTH_ != defaults.SYN_PREF_LENGTH_ ||
        p.EPS_MIN_ != defaults.EPS_MIN_ || p.EPS_MAX_ != defaults.EPS_MAX_ ||
        p.EPS_STEP_ != defaults.EPS_STEP_ ||
        p.ANN_TEST_LEN_ != defaults.ANN_TEST_LEN_ ||
        p.COL_PRINT != defaults.COL_PRINT ||
        p.EVALUATION_DEPTH != defaults.EVALUATION_DEPTH ||
        p.EXTREMELY_SHORT_ != defaults.EXTREMELY_SHORT_ ||
        p.NUM_EACH != defaults.NUM_EACH || p.USE_GAMMA != defaults.USE_GAMMA ||
        p.MIN_STATE_SIZE != defaults.MIN_STATE_SIZE ||
        p.SELECT_ != defaults.SELECT_)
        << key;
  }
}

// change edits a default bundle. When fragments is non-empty, exactly one problem line must result
// and contain all of them.
struct ParamCase {
  const char* what;
  void (*change)(gParam&);
  std::vector<std::string> fragments;  // empty: accepted
};

// Sweep cases count passes as eps runs from EPS_MIN_ while EPS_MAX_ >= eps. With a minimum of 1
// and a step of 1, a maximum of 9999 makes 9999 passes and 10000 makes exactly 10000, and both are
// allowed. A maximum of 10001 makes 10001 passes, the first count sweep_too_long refuses.
const ParamCase kParamCases[] = {
    {"defaults", [](gParam&) {}, {}},
    {"sweep just below bound",
     [](gParam& p) {
       p.EPS_MIN_ = 1;
       p.EPS_STEP_ = 1;
       p.EPS_MAX_ = 9999;
     },
     {}},
    {"sweep at bound",
     [](gParam& p) {
       p.EPS_MIN_ = 1;
       p.EPS_STEP_ = 1;
       p.EPS_MAX_ = 10000;
     },
     {}},
    {"sweep above bound",
     [](gParam& p) {
       p.EPS_MIN_ = 1;
       p.EPS_STEP_ = 1;
       p.EPS_MAX_ = 10001;
     },
     {"EPS_STEP_ 1:", "EPS_MAX_ 10001", "more than 10000 thresholds"}},
    // The step that made one run take minutes and gigabytes: 980,000
    // thresholds between the default bounds.
    {"tiny step between default bounds",
     [](gParam& p) { p.EPS_STEP_ = 5e-8; },
     {"EPS_STEP_ 5e-08:", "more than 10000 thresholds"}},
    {"zero step", [](gParam& p) { p.EPS_STEP_ = 0; }, {"EPS_STEP_ 0:"}},
    {"negative step",
     [](gParam& p) { p.EPS_STEP_ = -0.001; },
     {"EPS_STEP_ -0.001:"}},
    {"zero step on one epsilon",
     [](gParam& p) {
       // A zero or negative step never makes epsilon grow, so sweep_too_long refuses on the first
       // pass. Adding a step also leaves epsilon unchanged at infinity, at minus infinity and at
       // 1e300, so those cases below are refused the same way.
       p.EPS_MIN_ = p.EPS_MAX_ = 0.01;
       p.EPS_STEP_ = 0;
     },
     {"EPS_STEP_ 0:", "EPS_MIN_ 0.01"}},
    {"zero step, empty range",
     [](gParam& p) {
       // With EPS_MIN_ above EPS_MAX_, !(EPS_MAX_ >= EPS_MIN_) holds, as it also does for a NaN
       // bound below. Only the no-threshold line then appears, and the zero step goes unreported.
       // A NaN step instead passes that test and turns eps into NaN after one pass, which ends the
       // loop, so it is accepted.
       p.EPS_MIN_ = 0.2;
       p.EPS_STEP_ = 0;
     },
     {"EPS_MIN_ 0.2 and EPS_MAX_ 0.05", "no threshold"}},
    {"one threshold", [](gParam& p) { p.EPS_MIN_ = p.EPS_MAX_ = 0.01; }, {}},
    {"start above end",
     [](gParam& p) { p.EPS_MIN_ = 1e11; },
     {"EPS_MIN_ 1e+11 and EPS_MAX_ 0.05", "no threshold"}},
    {"infinite epsilon",
     [](gParam& p) { p.EPS_MIN_ = p.EPS_MAX_ = kInf; },
     {"EPS_MIN_ inf"}},
    {"minus infinite start",
     [](gParam& p) { p.EPS_MIN_ = -kInf; },
     {"EPS_MIN_ -inf"}},
    {"infinite end", [](gParam& p) { p.EPS_MAX_ = kInf; }, {"EPS_MAX_ inf"}},
    {"step lost in rounding",
     [](gParam& p) { p.EPS_MIN_ = p.EPS_MAX_ = 1e300; },
     {"EPS_MIN_ 1e+300"}},
    {"NaN start makes no pass",
     [](gParam& p) { p.EPS_MIN_ = kNaN; },
     {"EPS_MIN_ nan", "no threshold"}},
    {"NaN end makes no pass",
     [](gParam& p) { p.EPS_MAX_ = kNaN; },
     {"EPS_MAX_ nan", "no threshold"}},
    {"NaN step makes one pass", [](gParam& p) { p.EPS_STEP_ = kNaN; }, {}},
    {"NUM_EACH 1", [](gParam& p) { p.NUM_EACH = 1; }, {}},
    {"NUM_EACH 0", [](gParam& p) { p.NUM_EACH = 0; }, {"NUM_EACH 0"}},
    {"NUM_EACH negative",
     [](gParam& p) { p.NUM_EACH = INT_MIN; },
     {"NUM_EACH -2147483648"}},
    {"NUM_EACH at bound", [](gParam& p) { p.NUM_EACH = 1000000; }, {}},
    {"NUM_EACH above bound, as an out-of-range value reads",
     [](gParam& p) { p.NUM_EACH = INT_MAX; },
     {"NUM_EACH 2147483647", "1000000"}},
    {"SYN_PREF_LENGTH_ below bound",
     [](gParam& p) { p.SYN_PREF_LENGTH_ = 999999; },
     {}},
    {"SYN_PREF_LENGTH_ at bound",
     [](gParam& p) { p.SYN_PREF_LENGTH_ = 1000000; },
     {}},
    {"SYN_PREF_LENGTH_ above bound",
     [](gParam& p) { p.SYN_PREF_LENGTH_ = 1000001; },
     {"SYN_PREF_LENGTH_ 1000001"}},
    {"SELECT_ bic", [](gParam& p) { p.SELECT_ = "bic"; }, {}},
    {"SELECT_ unknown",
     [](gParam& p) { p.SELECT_ = "Bic"; },
     {"SELECT_ 'Bic'", "annihilation, bic"}},
};

// Each case trips at most one check, so the expected count is 0 or 1.
TEST(GParamTest, ParameterProblemsAtTheirBounds) {
  for (const auto& c : kParamCases) {
    gParam p;
    c.change(p);
    const std::vector<std::string> problems = parameter_problems(p);
    EXPECT_EQ(c.fragments.empty() ? 0u : 1u, problems.size())
        << c.what << "\n"
        << joined(problems);
    for (const auto& fragment : c.fragments)
      EXPECT_NE(std::string::npos, joined(problems).find(fragment))
          << c.what << ": no [" << fragment << "] in\n"
          << joined(problems);
  }
}

// The step sweep, NUM_EACH and SYN_PREF_LENGTH_ are independent checks, so a refusal does not stop
// the later checks and each adds its own line.
TEST(GParamTest, EveryRefusedParameterGetsItsLine) {
  gParam p;
  p.EPS_STEP_ = 0;
  p.NUM_EACH = 0;
  p.SYN_PREF_LENGTH_ = UINT_MAX;
  EXPECT_EQ(3u, parameter_problems(p).size()) << joined(parameter_problems(p));
}

struct StreamCase {
  const char* what;
  unsigned int depth;
  std::vector<StreamShape> streams;
  std::vector<std::string> fragments;  // one refusal per fragment
};

// Word counts are 1 + k + k^2 + ... + k^depth. For binary streams, depth 22 gives 8388607 words
// and depth 23 gives 16777215, over the bound of 10,000,000. With one symbol, depth d gives d + 1
// words, so 9999999 sits exactly at the bound. At depth 2, 3162 symbols give 1 + 3162 + 9998244 =
// 10001407. An empty alphabet or depth 0 always gives one word.
const StreamCase kStreamCases[] = {
    {"no streams", 5, {}, {}},
    {"largest symbol below limit", 5, {{4095, 2}}, {}},
    {"largest symbol at limit",
     5,
     {{4096, 2}},
     {"variable 0: largest symbol 4096"}},
    {"largest symbol above limit",
     5,
     {{1, 2}, {UINT32_MAX, 2}},
     {"variable 1: largest symbol 4294967295"}},
    {"binary depth 22", 22, {{1, 2}}, {}},  // 2^23 - 1 words
    {"binary depth 23",
     23,
     {{1, 2}},
     {"variable 0: EVALUATION_DEPTH 23 with alphabet size 2"}},
    {"one symbol, words at bound", 9999999, {{0, 1}}, {}},
    {"one symbol, words above bound",
     10000000,
     {{0, 1}},
     {"EVALUATION_DEPTH 10000000 with alphabet size 1"}},
    {"one symbol, deepest depth",
     UINT_MAX,
     {{0, 1}},
     {"EVALUATION_DEPTH 4294967295"}},
    {"empty alphabet, deepest depth", UINT_MAX, {{0, 0}}, {}},
    {"depth 1 words at bound", 1, {{0, 9999999}}, {}},
    {"depth 1 words above bound",
     1,
     {{0, 10000000}},
     {"alphabet size 10000000"}},
    {"depth 2 below bound", 2, {{0, 3161}}, {}},  // 9995083 words
    {"depth 2 above bound", 2, {{0, 3162}}, {"alphabet size 3162"}},
    {"largest alphabet, deepest depth",
     UINT_MAX,
     {{0, UINT_MAX}},
     {"alphabet size 4294967295"}},
    {"depth 0 is one word", 0, {{0, UINT_MAX}}, {}},
    {"both refusals, named by index",
     10,
     {{3, 4}, {5000, 10}},
     {"variable 1: largest symbol 5000", "variable 1: EVALUATION_DEPTH 10"}},
};

TEST(GParamTest, StreamProblemsAtTheirBounds) {
  for (const auto& c : kStreamCases) {
    gParam p;
    // Of the bundle's members, only EVALUATION_DEPTH affects stream_problems.
    p.EVALUATION_DEPTH = c.depth;
    const std::vector<std::string> problems = stream_problems(p, c.streams);
    // The last case yields two lines for the same variable index, one per fragment.
    EXPECT_EQ(c.fragments.size(), problems.size()) << c.what << "\n"
                                                   << joined(problems);
    for (const auto& fragment : c.fragments)
      EXPECT_NE(std::string::npos, joined(problems).find(fragment))
          << c.what << ": no [" << fragment << "] in\n"
          << joined(problems);
  }
}

}  // namespace
