/*
 * Exercises the configuration reader CONFIG against small files written into a temporary
 * directory: scalar, vector, row-block and map lookups, the header listing, and the two string
 * helpers. Most tests are table-driven: each row holds file content, a key and the expected target
 * and return value, and a loop writes a fresh ConfigFile per row so that no case sees another's
 * file. Targets start from recognisable values that no file supplies, so a test can tell a lookup
 * that left the target alone from one that wrote to it. The expected values record how the reader
 * treats headers, comments, blank lines, repeated keys and failed conversions.
 */
#include "tolmek/config/config.h"

#include <climits>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/test_util.h"

namespace {

using testing_util::ScopedTempDir;
using testing_util::write_file;

// One configuration file per test, in a directory removed afterwards.
class ConfigFile {
 public:
  // Writes the content at construction. The file lives as long as this object, because dir_ is
  // removed along with it.
  explicit ConfigFile(const std::string& content)
      : path_(dir_.file("g_config.cfg")) {
    write_file(path_, content);
  }
  // Each call builds a new CONFIG on the same path, so a test that calls it twice reads the file
  // twice.
  CONFIG config() const { return CONFIG(path_); }

 private:
  // Declared before path_ so that the directory is constructed when path_ is initialised from it.
  // Swapping the two members would call file() on an object not yet constructed.
  ScopedTempDir dir_;
  std::string path_;
};

// Selects the target type that lookup_scalar hands to CONFIG::set.
enum class Kind { kInt, kUnsigned, kDouble, kString, kBool };

// Looks `key` up as a scalar of `kind` starting from a recognisable default
// and returns the target printed, plus the lookup's result.
std::pair<std::string, bool> lookup_scalar(CONFIG config, const char* key,
                                           Kind kind) {
  std::ostringstream out;
  bool ok = false;
  switch (kind) {
    case Kind::kInt: {
      // Each default below is a value that no case's file supplies for its kind, so seeing it in
      // the result means set left the target untouched.
      int v = -7;
      ok = config.set(v, key);
      out << v;
      break;
    }
    case Kind::kUnsigned: {
      unsigned int v = 7;
      ok = config.set(v, key);
      out << v;
      break;
    }
    case Kind::kDouble: {
      double v = -7.5;
      ok = config.set(v, key);
      out << v;
      break;
    }
    case Kind::kString: {
      std::string v = "default";
      ok = config.set(v, key);
      out << v;
      break;
    }
    case Kind::kBool: {
      bool v = true;
      ok = config.set(v, key);
      // Printed as words so that the table can compare every kind as a string.
      out << (v ? "true" : "false");
      break;
    }
  }
  // The target is printed whatever set returned, because the cases also check what a failed
  // conversion leaves behind.
  return {out.str(), ok};
}

// One row of kScalarCases: want is the target as lookup_scalar prints it, and want_ok is the value
// set must return.
struct ScalarCase {
  const char* what;
  const char* content;
  const char* key;
  Kind kind;
  const char* want;
  bool want_ok;
};

// Read together, the rows fix the reader's rules. A header is a line whose first token is exactly
// '#' plus the key, with leading whitespace allowed. The value is the first token of the next line
// that is neither blank nor a comment, even one starting with '#'. A later header of the same key
// overrides an earlier one, and its failure is the one reported. A failed conversion stores what
// stream extraction stores: 0, or the nearest limit when out of range.
const ScalarCase kScalarCases[] = {
    {"absent key keeps default", "#OTHER\n5\n", "N", Kind::kInt, "-7", true},
    {"value on next line", "% run\n#N\n5000\n", "N", Kind::kInt, "5000", true},
    {"header tokens ignored", "#N 7\n8\n", "N", Kind::kInt, "8", true},
    {"indented header", "  \t#N\n\t 3 4\n", "N", Kind::kInt, "3", true},
    {"header is case-sensitive", "#n\n5\n", "N", Kind::kInt, "-7", true},
    {"header in comment", "% #N\n5\n", "N", Kind::kInt, "-7", true},
    {"comment and blank lines skipped", "#N\n\n% note\n   \n  %x 1\n42\n", "N",
     Kind::kInt, "42", true},
    {"blank lines elsewhere harmless", "\n%a\n#N\n1\n\n%b\n", "N", Kind::kInt,
     "1", true},
    {"last line without line feed", "#N\n5", "N", Kind::kInt, "5", true},
    {"header at end without value", "#N\n", "N", Kind::kInt, "-7", true},
    {"carriage-return line ends", "#N\r\n\r\n5\r\n", "N", Kind::kInt, "5",
     true},
    {"scalar twice, last wins", "#N\n1\n#N\n2\n", "N", Kind::kInt, "2", true},
    {"second header lacks value", "#N\n1\n#N\n", "N", Kind::kInt, "1", true},
    {"bad then good", "#N\nx\n#N\n3\n", "N", Kind::kInt, "3", true},
    {"good then bad", "#N\n3\n#N\nx\n", "N", Kind::kInt, "0", false},
    {"prefix key ignores longer header", "#PARTITIONS\n9\n#PARTITION\n4\n",
     "PARTITION", Kind::kInt, "4", true},
    {"longer key finds own header", "#PARTITION\n4\n#PARTITIONS\n9\n",
     "PARTITIONS", Kind::kInt, "9", true},
    {"only longer header present", "#PARTITIONS\n9\n", "PARTITION", Kind::kInt,
     "-7", true},
    {"int reads leading number", "#N\n12abc\n", "N", Kind::kInt, "12", true},
    {"int with sign", "#N\n-12\n", "N", Kind::kInt, "-12", true},
    {"int from no number", "#N\nabc\n", "N", Kind::kInt, "0", false},
    {"int too large", "#N\n99999999999\n", "N", Kind::kInt, "2147483647",
     false},
    {"int too small", "#N\n-99999999999\n", "N", Kind::kInt, "-2147483648",
     false},
    // Stream extraction negates in the unsigned type, so -1 wraps.
    {"unsigned accepts -1 and wraps", "#N\n-1\n", "N", Kind::kUnsigned,
     "4294967295", true},
    {"unsigned too large", "#N\n4294967296\n", "N", Kind::kUnsigned,
     "4294967295", false},
    {"double takes first token", "#D\n0.1 0.5 0.9\n", "D", Kind::kDouble, "0.1",
     true},
    {"double exponent form", "#D\n1e-3\n", "D", Kind::kDouble, "0.001", true},
    {"double from no number", "#D\nfast\n", "D", Kind::kDouble, "0", false},
    {"string takes first token", "#S\nmy file.txt\n", "S", Kind::kString, "my",
     true},
    {"header after header as string", "#LOGFILE\n#DATA_DIR\nacross\n",
     "LOGFILE", Kind::kString, "#DATA_DIR", true},
    {"header after header as number", "#N\n#LOGFILE\nout.log\n", "N",
     Kind::kInt, "0", false},
    // The value line is consumed whole: it does not start a new header.
    {"same header twice in a row", "#N\n#N\n5\n", "N", Kind::kInt, "0", false},
    {"bool zero", "#B\n0\n", "B", Kind::kBool, "false", true},
    {"bool one", "#B\n1\n", "B", Kind::kBool, "true", true},
    {"bool word true", "#B\ntrue\n", "B", Kind::kBool, "true", true},
    {"bool words in any case", "#B\nOff\n", "B", Kind::kBool, "false", true},
    {"bool yes", "#B\nYES\n", "B", Kind::kBool, "true", true},
    {"bool no", "#B\nno\n", "B", Kind::kBool, "false", true},
    {"bool on", "#B\non\n", "B", Kind::kBool, "true", true},
    {"bool false", "#B\nFALSE\n", "B", Kind::kBool, "false", true},
    {"bool last wins", "#B\ntrue\n#B\n0\n", "B", Kind::kBool, "false", true},
    // A byte-order mark before the first header is no part of it.
    {"byte-order mark", "\xEF\xBB\xBF#N\n5\n", "N", Kind::kInt, "5", true},
    {"byte-order mark alone", "\xEF\xBB\xBF", "N", Kind::kInt, "-7", true},
};

// Any token outside the accepted boolean words must throw ConfigError rather than return false.
// The message must carry the key, the file name and the token in single quotes.
TEST(ConfigTest, BoolOtherTokenThrowsNamingKeyFileAndToken) {
  for (const char* value : {"2", "-1", "truee", "y", "#OTHER", "1x", "nope"}) {
    ConfigFile file(std::string("#B\n") + value + "\n");
    bool b = true;
    try {
      file.config().set(b, "B");
      ADD_FAILURE() << value << " accepted";
    } catch (const ConfigError& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find("key B"), std::string::npos) << what;
      EXPECT_NE(what.find("g_config.cfg"), std::string::npos) << what;
      EXPECT_NE(what.find(std::string("'") + value + "'"), std::string::npos)
          << what;
    }
  }
}

// headers() pairs each header's key with its 1-based line number. It skips comment lines, lines
// taken as values and rows of a block, and it accepts a final header without a value.
TEST(ConfigTest, HeadersGivesKeysWithLineNumbers) {
  using Headers = std::vector<std::pair<std::string, std::size_t>>;
  const std::pair<const char*, Headers> kCases[] = {
      {"", {}},
      {"% c\n#A\n1\n\n#B\n% c\n2\n", {{"A", 2}, {"B", 5}}},
      // A value line that begins with "#" is a value, not a header.
      {"#LOGFILE\n#x.log\n#C\n3\n", {{"LOGFILE", 1}, {"C", 3}}},
      // A "#" alone names nothing; further tokens on a header line are
      // ignored; a header at the end needs no value.
      {"# note\n #A 1\n2\n#B", {{"A", 2}, {"B", 4}}},
      {"\xEF\xBB\xBF#A\r\n1\r\n", {{"A", 1}}},
      // Rows of a block are lines of no interest.
      {"#O\n0 1\n1 0\n#P\n1\n", {{"O", 1}, {"P", 4}}},
  };
  for (const auto& [content, want] : kCases) {
    ConfigFile file(content);
    Headers got;
    for (const auto& h : file.config().headers())
      got.push_back({h.key, h.line});
    EXPECT_EQ(want, got) << "[" << content << "]";
  }
}

// Both a missing path and a directory must make headers() throw, whereas set() treats a missing
// file as having no keys. The message must quote the path.
TEST(ConfigTest, HeadersOfUnreadableFileThrowNamingIt) {
  ScopedTempDir dir;
  for (const std::string& path : {dir.file("absent.cfg"), dir.path()}) {
    try {
      CONFIG(path).headers();
      ADD_FAILURE() << "no error for " << path;
    } catch (const ConfigError& e) {
      EXPECT_NE(std::string(e.what()).find("'" + path + "'"), std::string::npos)
          << e.what();
    }
  }
}

// Each row gets its own file, and the row's what text labels any failure.
TEST(ConfigTest, ScalarLookupCases) {
  for (const auto& c : kScalarCases) {
    ConfigFile file(c.content);
    const auto [got, ok] = lookup_scalar(file.config(), c.key, c.kind);
    EXPECT_EQ(c.want, got) << c.what;
    EXPECT_EQ(c.want_ok, ok) << c.what;
  }
}

// Types beyond those in Kind. The long target holds a value too large for int, and the char
// targets read "7" as the character '7' rather than the number 7.
TEST(ConfigTest, FurtherScalarTypesConvert) {
  ConfigFile file("#L\n-5000000000\n#F\n0.25\n#C\nxyz\n#UC\n7\n#LD\n2.5\n");
  CONFIG config = file.config();
  long l = 0;
  float f = 0;
  char c = 0;
  unsigned char uc = 0;
  long double ld = 0;
  EXPECT_TRUE(config.set(l, "L"));
  EXPECT_TRUE(config.set(f, "F"));
  EXPECT_TRUE(config.set(c, "C"));
  EXPECT_TRUE(config.set(uc, "UC"));
  EXPECT_TRUE(config.set(ld, "LD"));
  EXPECT_EQ(-5000000000L, l);
  EXPECT_EQ(0.25f, f);
  EXPECT_EQ('x', c);  // a character target takes one character
  EXPECT_EQ('7', uc);
  EXPECT_EQ(2.5L, ld);
}

// For a target type that set has no conversion for, the target keeps its value and set still
// returns true. Each such call prints one line naming the type as typeid reports it.
TEST(ConfigTest, UnknownScalarTypeIsNamedAndNotRead) {
  ConfigFile file("#S\n5\n");
  short s = 3;
  symbol sym(3);
  // Capture starts before both calls so that both lines land in the same captured output.
  testing::internal::CaptureStdout();
  const bool ok_short = file.config().set(s, "S");
  const bool ok_symbol = file.config().set(sym, "S");
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(ok_short);
  EXPECT_TRUE(ok_symbol);
  EXPECT_EQ(3, s);
  EXPECT_EQ(symbol(3), sym);
  EXPECT_EQ(std::string("xxx ") + typeid(short).name() + "\nxxx " +
                typeid(symbol).name() + "\n",
            out);
}

// Counterpart of the previous test: a handled type prints nothing, so the lines captured there
// come only from the unhandled types.
TEST(ConfigTest, KnownScalarTypesPrintNothing) {
  ConfigFile file("#N\n5\n");
  int n = 0;
  testing::internal::CaptureStdout();
  file.config().set(n, "N");
  EXPECT_EQ("", testing::internal::GetCapturedStdout());
  EXPECT_EQ(5, n);
}

// A missing file counts as a file with no keys: every lookup kind returns true and changes
// nothing. This includes the vector lookup, which empties its target when an existing file lacks
// the key.
TEST(ConfigTest, MissingFileLeavesEveryTargetAlone) {
  ScopedTempDir dir;
  CONFIG config(dir.file("absent.cfg"));
  int n = 4;
  std::string s = "keep";
  std::vector<double> v{1.5, 2.5};
  std::vector<std::vector<symbol>> rows{{1}};
  std::map<int, std::map<symbol, double>> m{{0, {{0, 0.5}}}};
  EXPECT_TRUE(config.set(n, "N"));
  EXPECT_TRUE(config.set(s, "S"));
  EXPECT_TRUE(config.set_vector<double>(v, "P"));
  EXPECT_TRUE(config.set_vector_vector<symbol>(rows, "O"));
  // The extra parentheses keep the commas of the template arguments from splitting the macro's
  // arguments.
  EXPECT_TRUE((config.set_map<int, symbol, double>(m, "M")));
  EXPECT_EQ(4, n);
  EXPECT_EQ("keep", s);
  EXPECT_EQ((std::vector<double>{1.5, 2.5}), v);
  EXPECT_EQ((std::vector<std::vector<symbol>>{{1}}), rows);
  EXPECT_EQ((std::map<int, std::map<symbol, double>>{{0, {{0, 0.5}}}}), m);
}

struct VectorCase {
  const char* what;
  const char* content;
  std::vector<double> want;
  bool want_ok;
};

// Vector rules: the values are all tokens of the one line after the header, and a bad token stores
// 0. Only the last token's result is returned, the first header of the key wins, and an absent key
// empties the target.
const VectorCase kVectorCases[] = {
    {"absent key empties", "#OTHER\n1 2\n", {}, true},
    {"one line of values",
     "#P\n% thresholds\n0.25 0.5 0.75\n",
     {0.25, 0.5, 0.75},
     true},
    {"bad token in middle", "#P\n0.1 x 0.9\n", {0.1, 0.0, 0.9}, true},
    {"bad token last", "#P\n0.1 0.9 x\n", {0.1, 0.9, 0.0}, false},
    {"vector twice, first wins", "#P\n1 2\n#P\n3\n", {1, 2}, true},
    {"next line not part of it", "#P\n0.1\n0.2\n", {0.1}, true},
    {"header tokens ignored", "#P 5 6\n7\n", {7}, true},
    {"header after header", "#P\n#LOGFILE\nout\n", {}, true},
    {"header at end", "#P\n\n% c\n", {}, true},
    {"prefix key", "#PP\n1 2\n#P\n3\n", {3}, true},
    {"carriage returns", "#P\r\n0.5 1.5\r\n", {0.5, 1.5}, true},
};

TEST(ConfigTest, VectorLookupCases) {
  for (const auto& c : kVectorCases) {
    ConfigFile file(c.content);
    // Starts as {9, 9} so that each case shows whether the target was replaced, emptied or left
    // alone.
    std::vector<double> v{9, 9};
    const bool ok = file.config().set_vector<double>(v, "P");
    EXPECT_EQ(c.want, v) << c.what;
    EXPECT_EQ(c.want_ok, ok) << c.what;
  }
}

struct RowsCase {
  const char* what;
  const char* content;
  std::vector<std::vector<symbol>> want;  // after the existing row {7}
  bool want_ok;
};

// Rows come from each non-blank, non-comment line after the first header of the key, up to a line
// whose first token begins with '#'. They are appended after what the target already holds. The
// return value reflects the last token read.
const RowsCase kRowsCases[] = {
    {"absent key", "#X\n1\n", {}, true},
    {"rows appended", "#O\n0 1 1\n1 0\n", {{0, 1, 1}, {1, 0}}, true},
    {"block ends at header", "#O\n1\n#X\n2\n", {{1}}, true},
    {"block ends at any # token", "#O\n1\n #\n2\n", {{1}}, true},
    {"comments and blanks skipped", "#O\n\n1\n% c\n\t\n2\n", {{1}, {2}}, true},
    {"first block only", "#O\n1\n#O\n2\n", {{1}}, true},
    {"header after header", "#O\n#X\n2\n", {}, true},
    {"bad token gives 0, last fails", "#O\n1 x\n", {{1, 0}}, false},
    {"bad token not last", "#O\nx 1\n", {{0, 1}}, true},
    {"prefix key", "#OO\n5\n#O\n6\n", {{6}}, true},
};

TEST(ConfigTest, RowLookupCases) {
  for (const auto& c : kRowsCases) {
    ConfigFile file(c.content);
    // The existing row {7} must survive, since rows are appended rather than assigned.
    std::vector<std::vector<symbol>> rows{{7}};
    const bool ok = file.config().set_vector_vector<symbol>(rows, "O");
    std::vector<std::vector<symbol>> want{{7}};
    // The expected result is {7} followed by the case's rows.
    want.insert(want.end(), c.want.begin(), c.want.end());
    EXPECT_EQ(want, rows) << c.what;
    EXPECT_EQ(c.want_ok, ok) << c.what;
  }
}

// Each row of the block replaces the inner map at its 0-based row number with its tokens keyed by
// column. Row 0's entry for column 5 disappears because the whole inner map is replaced, while
// outer key 3, which lies beyond the block, is kept.
TEST(ConfigTest, MapRowsReplaceEntriesWithTheirNumber) {
  ConfigFile file("#M\n0.5 0.5\n% second row\n0.1 0.9\n#N\n1\n");
  std::map<int, std::map<symbol, double>> m{{0, {{0, 9.0}, {5, 9.0}}},
                                            {3, {{0, 9.0}}}};
  EXPECT_TRUE((file.config().set_map<int, symbol, double>(m, "M")));
  const std::map<int, std::map<symbol, double>> want{
      {0, {{0, 0.5}, {1, 0.5}}}, {1, {{0, 0.1}, {1, 0.9}}}, {3, {{0, 9.0}}}};
  EXPECT_EQ(want, m);
}

// Only the first block is read, as with rows. Within it, x stores 0 and, being the last token,
// makes the call return false.
TEST(ConfigTest, MapOfIntsConvertsAndReportsLastFailure) {
  ConfigFile file("#M\n3 x\n#M\n8\n");
  std::map<int, std::map<symbol, int>> m;
  EXPECT_FALSE((file.config().set_map<int, symbol, int>(m, "M")));
  EXPECT_EQ((std::map<int, std::map<symbol, int>>{{0, {{0, 3}, {1, 0}}}}), m);
}

// Neither a header followed directly by another header nor an absent key touches the existing
// entries.
TEST(ConfigTest, MapGainsNothingWithoutBlock) {
  ConfigFile file("#M\n#X\n1 2\n");
  std::map<int, std::map<symbol, int>> m{{2, {{0, 1}}}};
  EXPECT_TRUE((file.config().set_map<int, symbol, int>(m, "M")));
  EXPECT_TRUE((file.config().set_map<int, symbol, int>(m, "ABSENT")));
  EXPECT_EQ((std::map<int, std::map<symbol, int>>{{2, {{0, 1}}}}), m);
}

// cheap_tokenise splits at each of the six standard whitespace characters, so a trailing carriage
// return never ends up inside a token.
TEST(ConfigTest, TokeniseSplitsAtEveryWhitespace) {
  const std::pair<const char*, std::vector<std::string>> kCases[] = {
      {"", {}},
      {" \t\r\n\v\f", {}},
      {"a", {"a"}},
      {"  #KEY  value\t2\r", {"#KEY", "value", "2"}},
      {"a\vb\fc", {"a", "b", "c"}},
  };
  for (const auto& [line, want] : kCases)
    EXPECT_EQ(want, CONFIG::cheap_tokenise(line)) << "[" << line << "]";
}

// strbeg is a plain prefix test: the empty prefix matches everything, and leading whitespace is
// not skipped.
TEST(ConfigTest, StrbegMatchesPrefixes) {
  EXPECT_TRUE(CONFIG::strbeg("%comment", "%"));
  EXPECT_TRUE(CONFIG::strbeg("abc", ""));
  EXPECT_TRUE(CONFIG::strbeg("", ""));
  EXPECT_TRUE(CONFIG::strbeg("abc", "abc"));
  EXPECT_FALSE(CONFIG::strbeg("ab", "abc"));
  EXPECT_FALSE(CONFIG::strbeg("", "%"));
  EXPECT_FALSE(CONFIG::strbeg(" %x", "%"));
}

}  // namespace
