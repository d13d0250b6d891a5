/*
 * Tests read_csv_data by writing each case to one temporary file, reading it back and comparing
 * the result. Each case checks the names, the per-variable symbol values, the notes (with the path
 * masked) and the thresholds. Refusals are checked by the path the DataFormatError carries and by
 * what() starting with that path and the expected message. Continuous cases set a quantization
 * kind with partitions or bins, then check both the symbols and the thresholds. The last test
 * reads a fixture from the source tree as CSV and as text, and checks it against a hand split and
 * against the text reading.
 */
#include "tolmek/data/csv_reader.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/test_util.h"
#include "tolmek/data/data_error.h"
#include "tolmek/data/data_reader.h"
#include "tolmek/data/quantization.h"

namespace {

using testing_util::ScopedTempDir;
using testing_util::write_file;

using Values = std::vector<std::vector<unsigned int>>;
using Names = std::vector<std::string>;

// Short alias so that missing cells fit in the expected tables; a missing cell keeps its row and
// is read as kMissingSymbol rather than dropped.
constexpr unsigned int kM = kMissingSymbol;
// Same value as DataRequest's default data_length, so the cases using it read every row.
constexpr unsigned int kNoLimit = 100000000;

// Strips each symbol to its raw value so that expected tables can be written as plain unsigned
// integers; each inner vector is one variable's sequence in row order.
Values values_of(const std::vector<std::vector<symbol>>& sequences) {
  Values out;
  for (const auto& seq : sequences) {
    out.emplace_back();
    for (symbol s : seq) out.back().push_back(s.value);
  }
  return out;
}

// Symbolic quantization needs no partition, so the read values come back unchanged as symbols and
// no thresholds are produced.
DataRequest symbolic_request(const std::string& path, DataFormat format) {
  DataRequest r;
  r.path = path;
  r.format = format;
  r.quantization.kind = Quantization::Kind::kSymbolic;
  return r;
}

// Each note with the file's path replaced by "FILE", for tables.
std::vector<std::string> notes_of(const DataReading& r,
                                  const std::string& path) {
  std::vector<std::string> out;
  for (std::string note : r.notes) {
    // Loops until no occurrence is left, because a note may quote the path more than once; each
    // pass searches the edited note again from its start.
    for (std::size_t at; (at = note.find(path)) != std::string::npos;)
      note.replace(at, path.size(), "FILE");
    out.push_back(note);
  }
  return out;
}

// One row of the read table: the content, format, header flag and data length go in; names, values
// and notes are what the reader must give back.
struct ReadCase {
  const char* what;
  std::string content;
  DataFormat format;
  bool detect_header;
  unsigned int data_length;
  Names names;
  // Transposed from the file: want[k][t] is column k at data row t, so "x,y\n1,2\n3,4" gives
  // {{1,3},{2,4}}.
  Values want;
  // Written with the path shown as FILE, as notes_of produces them.
  std::vector<std::string> notes;
};

// The cases spell out the rules. A first row counts as a header only when it holds text that is
// not a missing value. Text columns and columns without any value are dropped with a note. A short
// row is padded with missing values, with one warning that counts the rows padded. Empty fields
// beyond the header's width are ignored, and an unnamed first column is taken for row names.
const ReadCase kReadCases[] = {
    {"header",
     "x,y\n1,2\n3,4\n",
     DataFormat::kCsv,
     true,
     kNoLimit,
     {"x", "y"},
     {{1, 3}, {2, 4}},
     {}},
    {"no header: a first row of numbers and missing values is data",
     "NA,1\n2,\n",
     DataFormat::kCsv,
     true,
     kNoLimit,
     {"0", "1"},
     {{kM, 2}, {1, kM}},
     {}},
    {"--no-header reads a first row with text as data",
     "x,1\n2,3\n",
     DataFormat::kCsv,
     false,
     kNoLimit,
     {"1"},
     {{1, 3}},
     {"note: FILE: column 0 holds text ('x' on line 1): not a variable"}},
    {"the same with a header",
     "x,1\n2,3\n",
     DataFormat::kCsv,
     true,
     kNoLimit,
     {"x", "1"},
     {{2}, {3}},
     {}},
    {"quoted names with commas, quotes and a line break",
     "\"a,b\",\"say \"\"hi\"\"\",\"two\nlines\"\n1,2,3\n",
     DataFormat::kCsv,
     true,
     kNoLimit,
     {"a,b", "say \"hi\"", "two\nlines"},
     {{1}, {2}, {3}},
     {}},
    {"quoted numbers and blanks around fields",
     " x , \"y\" \n\"1\", 2 \n",
     DataFormat::kCsv,
     true,
     kNoLimit,
     {"x", "y"},
     {{1}, {2}},
     {}},
    {"semicolons when the header has no comma",
     "a;\"b,c\"\n1;2\n",
     DataFormat::kCsv,
     true,
     kNoLimit,
     {"a", "b,c"},
     {{1}, {2}},
     {}},
    {"comments and blank lines",
     "# made by hand\n% units: none\nx,y\n\n1,2\n# between\n  \n3,4\n",
     DataFormat::kCsv,
     true,
     kNoLimit,
     {"x", "y"},
     {{1, 3}, {2, 4}},
     {}},
    {"a '#' inside a quoted field is no comment",
     "label,z\n\"a\n# b\",3\n4,5\n",
     DataFormat::kCsv,
     true,
     kNoLimit,
     {"z"},
     {{3, 5}},
     {"note: FILE: column 0 'label' holds text ('a\n# b' on line 2): not a "
      "variable"}},
    {"a date column is skipped with a note",
     "date,x\n2020-01-01,1\n2020-01-02,2\n",
     DataFormat::kCsv,
     true,
     kNoLimit,
     {"x"},
     {{1, 2}},
     {"note: FILE: column 0 'date' holds text ('2020-01-01' on line 2): not "
      "a variable"}},
    {"text late in a column",
     "x,label\n1,2\n3,4\n5,b\n",
     DataFormat::kCsv,
     true,
     kNoLimit,
     {"x"},
     {{1, 3, 5}},
     {"note: FILE: column 1 'label' holds text ('b' on line 4): not a "
      "variable"}},
    {"row names in an unnamed first column (R, pandas)",
     "\"\",\"x\"\n\"1\",5\n\"2\",6\n",
     DataFormat::kCsv,
     true,
     kNoLimit,
     {"x"},
     {{5, 6}},
     {"note: FILE: column 0 has no name in the header and is taken for row "
      "names: not a variable (--columns 0,... reads it)"}},
    {"an unnamed column elsewhere is named by its number",
     "x,,z\n1,2,3\n",
     DataFormat::kCsv,
     true,
     kNoLimit,
     {"x", "1", "z"},
     {{1}, {2}, {3}},
     {}},
    {"missing values in every spelling keep their row",
     "x,y\n1,NA\n,2\nnull,N/A\nNaN,3\n\"\",nan\n",
     DataFormat::kCsv,
     true,
     kNoLimit,
     {"x", "y"},
     {{1, kM, kM, kM, kM}, {kM, 2, kM, 3, kM}},
     {}},
    {"a column without any value",
     "x,y\n1,\n2,NA\n",
     DataFormat::kCsv,
     true,
     kNoLimit,
     {"x"},
     {{1, 2}},
     {"note: FILE: column 1 'y' holds no value: not a variable"}},
    {"short rows end in missing values",
     "x,y,z\n1,2,3\n4\n5,6\n",
     DataFormat::kCsv,
     true,
     kNoLimit,
     {"x", "y", "z"},
     {{1, 4, 5}, {2, kM, 6}, {3, kM, kM}},
     {"warning: FILE, line 3: 1 field where the first row has 3; the cells "
      "missing at its end are read as missing values (2 rows so)"}},
    {"empty fields beyond the header are ignored",
     "x,y\n1,2,,\n3,4, \n",
     DataFormat::kCsv,
     true,
     kNoLimit,
     {"x", "y"},
     {{1, 3}, {2, 4}},
     {}},
    {"byte-order mark and CR LF line ends",
     "\xEF\xBB\xBFx,y\r\n1,2\r\n3,4",
     DataFormat::kCsv,
     true,
     kNoLimit,
     {"x", "y"},
     {{1, 3}, {2, 4}},
     {}},
    {"TSV: a tab delimits, a comma does not",
     "a,b\tc\n1\t\n\t4\n",
     DataFormat::kTsv,
     true,
     kNoLimit,
     {"a,b", "c"},
     {{1, kM}, {kM, 4}},
     {}},
    {"TSV: a blank inside a name stays",
     "a b\t\"c\td\"\n1\t2\n",
     DataFormat::kTsv,
     true,
     kNoLimit,
     {"a b", "c\td"},
     {{1}, {2}},
     {}},
    {"the data length counts rows",
     "x\n1\n2\n3\n",
     DataFormat::kCsv,
     true,
     2,
     {"x"},
     {{1, 2}},
     {}},
    {"data length 0: names, no values",
     "x,y\n1,2\n",
     DataFormat::kCsv,
     true,
     0,
     {"x", "y"},
     {{}, {}},
     {}},
    {"data length 0 without header",
     "1,2\n",
     DataFormat::kCsv,
     true,
     0,
     {"0", "1"},
     {{}, {}},
     {}},
    {"a header alone",
     "x,y\n",
     DataFormat::kCsv,
     true,
     kNoLimit,
     {"x", "y"},
     {{}, {}},
     {}},
    {"an empty file", "", DataFormat::kCsv, true, kNoLimit, {}, {}, {}},
    {"comments only",
     "# nothing\n\n",
     DataFormat::kCsv,
     true,
     kNoLimit,
     {},
     {},
     {}},
};

// The temporary file is rewritten for each case, and SCOPED_TRACE names the case in any failure;
// the request takes the case's header flag and data length before reading.
TEST(CsvReaderTest, ReadsRowsAsTimeStepsAndColumnsAsVariables) {
  ScopedTempDir dir;
  const std::string path = dir.file("data.csv");
  for (const auto& c : kReadCases) {
    SCOPED_TRACE(c.what);
    write_file(path, c.content);
    DataRequest request = symbolic_request(path, c.format);
    request.detect_header = c.detect_header;
    request.data_length = c.data_length;
    const DataReading r = read_csv_data(request);
    EXPECT_EQ(c.names, r.names);
    EXPECT_EQ(c.want, values_of(r.sequences));
    // The notes go through notes_of because the temporary path changes from run to run.
    EXPECT_EQ(c.notes, notes_of(r, path));
    // Symbolic data are never quantized, so no thresholds are reported.
    EXPECT_TRUE(r.thresholds.empty());
  }
}

// Checks --columns: entries are header names or 0-based numbers in the order wanted, a name is
// matched before a number, and a listed column is read even when automatic selection would drop
// it.
TEST(CsvReaderTest, ColumnListPicksAndOrdersVariables) {
  struct Case {
    const char* content;
    const char* columns;
    Names names;
    Values want;
  };
  const Case kCases[] = {
      {"a,b,c\n1,2,3\n", "c,a", {"c", "a"}, {{3}, {1}}},
      {"a,b,c\n1,2,3\n", "2, 0", {"c", "a"}, {{3}, {1}}},
      {"a,b,c\n1,2,3\n", "b", {"b"}, {{2}}},
      // A name wins over a column number.
      {"x,0,y\n5,6,7\n", "0", {"0"}, {{6}}},
      {"x,0,y\n5,6,7\n", "2", {"y"}, {{7}}},
      // A name with a comma is written in quotes.
      {"\"a,b\",c\n1,2\n", "c,\"a,b\"", {"c", "a,b"}, {{2}, {1}}},
      // Without a header the columns go by number, named so.
      {"1,2,3\n4,5,6\n", "2,1", {"2", "1"}, {{3, 6}, {2, 5}}},
      // Listed, the row names and a column without value are variables.
      {"\"\",\"x\",\"y\"\n\"1\",5,NA\n",
       "0,x,y",
       {"0", "x", "y"},
       {{1}, {5}, {kM}}},
  };
  ScopedTempDir dir;
  const std::string path = dir.file("data.csv");
  for (const auto& c : kCases) {
    write_file(path, c.content);
    DataRequest request = symbolic_request(path, DataFormat::kCsv);
    request.columns = c.columns;
    const DataReading r = read_csv_data(request);
    // These cases have no SCOPED_TRACE, so each failure message pairs the list with the file
    // content.
    const std::string row = std::string(c.columns) + " of [" + c.content + "]";
    EXPECT_EQ(c.names, r.names) << row;
    EXPECT_EQ(c.want, values_of(r.sequences)) << row;
    // Listing the columns suppresses the notes that kReadCases expects for row names or a column
    // without a value.
    EXPECT_TRUE(r.notes.empty()) << row;
  }
}

// A refusal case; `symbolic` false would switch the request to a common partition, yet every case
// below keeps it true, so all of them are read symbolically.
struct RefusedCase {
  const char* what;
  const char* content;
  DataFormat format;
  const char* columns;
  bool symbolic;
  // Starts with ", line N: " when the problem sits on a line, and with ": " when it concerns the
  // whole file or the column list, matching DataFormatError's two message shapes.
  const char* message;  // what() after the path
};

// Line numbers count physical lines, header included; an unclosed quote is reported at the line
// where it opens. A message names the column by number and by name when there is a header, and by
// number alone without one, as in the '1e3' case.
const RefusedCase kRefusedCases[] = {
    {"a quote inside an unquoted field", "x,y\n1,2\"3\n", DataFormat::kCsv, "",
     true, ", line 2: malformed quoting"},
    {"text after a closing quote", "\"x\"y,z\n1,2\n", DataFormat::kCsv, "",
     true, ", line 1: malformed quoting"},
    {"a quote never closed", "x,y\n\"1,2\n3,4\n", DataFormat::kCsv, "", true,
     ", line 2: a quoted field opened here is never closed"},
    {"a row wider than the header", "x,y\n1,2\n3,4,5\n", DataFormat::kCsv, "",
     true,
     ", line 3: row with more than 2 fields ('5' in field 2) where the first "
     "row has 2"},
    {"symbolic: a decimal", "x\n1\n0.5\n", DataFormat::kCsv, "", true,
     ", line 3: '0.5' in column 0 'x' is not an unsigned integer"},
    {"symbolic: a sign", "x\n-1\n", DataFormat::kCsv, "", true,
     ", line 2: '-1' in column 0 'x' is not an unsigned integer"},
    {"symbolic: an exponent", "1e3\n", DataFormat::kCsv, "", true,
     ", line 1: '1e3' in column 0 is not an unsigned integer"},
    {"symbolic: a decimal comma", "x;y\n1;2,5\n", DataFormat::kCsv, "", true,
     ", line 2: '2,5' in column 1 'y' is not an unsigned integer"},
    {"symbolic: the missing mark", "x\n4294967295\n", DataFormat::kCsv, "",
     true, ", line 2: '4294967295' in column 0 'x' is no symbol"},
    {"two variables of one name", "x,y,x\n1,2,3\n", DataFormat::kCsv, "", true,
     ": columns 0 and 2 are both named 'x'"},
    {"a listed column holding text", "d,x\n2020,1\nmay,2\n", DataFormat::kCsv,
     "x,d", true,
     ", line 3: column 0 'd', listed with --columns, holds 'may', which is "
     "neither a number nor a missing value"},
    {"a listed name the file lacks", "a,b\n1,2\n", DataFormat::kCsv, "a,c",
     true, ": --columns 'a,c': no column named 'c'; the header names 'a', 'b'"},
    {"a listed name without header", "1,2\n", DataFormat::kCsv, "a", true,
     ": --columns 'a': no column named 'a' (the file has no header)"},
    {"a column number beyond the file", "a,b\n1,2\n", DataFormat::kCsv, "2",
     true, ": --columns '2': column 2 is beyond the file's 2 columns (0 to 1)"},
    {"a column listed twice", "a,b\n1,2\n", DataFormat::kCsv, "a,0", true,
     ": --columns 'a,0': column 0 'a' is listed twice"},
    {"an empty entry", "a,b\n1,2\n", DataFormat::kCsv, "a,,b", true,
     ": --columns 'a,,b': an empty entry"},
    {"a name two columns carry", "a,a\n1,2\n", DataFormat::kCsv, "a", true,
     ": --columns 'a': columns 0 and 1 are both named 'a'"},
    {"a list for a file without rows", "# only a comment\n", DataFormat::kCsv,
     "0", true, ": --columns '0': the file holds no row to pick columns from"},
    {"malformed quoting in the list", "a,b\n1,2\n", DataFormat::kCsv, "\"a",
     true, ": --columns '\"a': malformed quoting in the list"},
};

// Only the start of what() is compared, so a message that goes on past the expected text still
// passes.
TEST(CsvReaderTest, RefusesNamingFileLineAndCause) {
  ScopedTempDir dir;
  const std::string path = dir.file("data.csv");
  for (const auto& c : kRefusedCases) {
    SCOPED_TRACE(c.what);
    write_file(path, c.content);
    DataRequest request = symbolic_request(path, c.format);
    request.columns = c.columns;
    if (!c.symbolic) {
      request.quantization.kind = Quantization::Kind::kCommonPartition;
    }
    try {
      read_csv_data(request);
      // Reached only when read_csv_data returns normally; an exception of any other type escapes
      // the loop and fails the test.
      ADD_FAILURE() << "no error";
    } catch (const DataFormatError& e) {
      EXPECT_EQ(path, e.path());
      const std::string what = e.what();
      // find returning 0 means the path followed by the message is a prefix of what(); npos or a
      // later position fails.
      EXPECT_EQ(0u, what.find(path + c.message)) << what;
    }
  }
}

// Against a common partition, the symbol is the count of thresholds at or below the value. With
// {0,1}, -1.5 gives 0, 0 gives 1 (a value on a threshold goes up), and +2 and 2E1 give 2. With an
// empty partition every value maps to 0, so the third case checks only that x alone survives.
TEST(CsvReaderTest, ContinuousCellsReadAsDecimalNumbers) {
  struct Case {
    const char* content;
    std::vector<double> partition;
    Values want;
  };
  const Case kCases[] = {
      // Signs, points and exponents; a value on a threshold goes up.
      {"x\n-1.5\n+2\n1e-3\n.5\n2E1\n0\n", {0.0, 1.0}, {{0, 2, 1, 1, 2, 1}}},
      // With semicolons a comma is the decimal mark.
      {"a;b\n0,5;1,5\n1;-0,25\n", {0.0, 1.0}, {{1, 2}, {2, 0}}},
      // "1.5.2" and "1,5" with a comma delimiter are text.
      {"x,y,z\n1,\"1,5\",1.5.2\n", {}, {{0}}},
  };
  ScopedTempDir dir;
  const std::string path = dir.file("data.csv");
  for (const auto& c : kCases) {
    write_file(path, c.content);
    DataRequest request;
    request.path = path;
    request.format = DataFormat::kCsv;
    request.quantization.kind = Quantization::Kind::kCommonPartition;
    request.quantization.partition = c.partition;
    const DataReading r = read_csv_data(request);
    EXPECT_EQ(c.want, values_of(r.sequences)) << c.content;
    // Each surviving variable reports the common partition as its thresholds, one copy per column
    // read.
    EXPECT_EQ(std::vector<std::vector<double>>(c.want.size(), c.partition),
              r.thresholds)
        << c.content;
  }
}

// One TSV file is read several times while the settings on a single request change; each step
// builds on the quantization left by the one before, so the order matters. With per-variable
// partitions {2.5},{20},{4}: t 1,2,3,4 gives 0,0,1,1; x 10,NA,30,40 gives 0,M,1,1; y 5,3,blank,1
// gives 1,0,M,0.
TEST(CsvReaderTest, QuantizesEachVariableAsAsked) {
  ScopedTempDir dir;
  const std::string path = dir.file("data.tsv");
  write_file(path, "t\tx\ty\n1\t10\t5\n2\tNA\t3\n3\t30\t\n4\t40\t1\n");
  DataRequest request;
  request.path = path;
  request.format = DataFormat::kTsv;
  Quantization& q = request.quantization;

  q.kind = Quantization::Kind::kPartitionPerVariable;
  q.partitions = {{2.5}, {20}, {4}};
  DataReading r = read_csv_data(request);
  EXPECT_EQ((Values{{0, 0, 1, 1}, {0, kM, 1, 1}, {1, 0, kM, 0}}),
            values_of(r.sequences));
  EXPECT_EQ(q.partitions, r.thresholds);

  q.partitions.pop_back();
  try {
    read_csv_data(request);
    ADD_FAILURE() << "no error with two partitions for three variables";
  } catch (const PartitionTooSmallError& e) {
    EXPECT_EQ(2u, e.variable());
    EXPECT_EQ(2u, e.line());
  }

  // Halves: x has 3 values (threshold x(ceil(3/2)) = x(2) = 40), y has 3.
  q.kind = Quantization::Kind::kBins;
  q.bins = 2;
  r = read_csv_data(request);
  EXPECT_EQ((std::vector<std::vector<double>>{{3}, {40}, {5}}), r.thresholds);
  // Each value at or above its threshold goes to 1: t 1,2,3,4 against 3 gives 0,0,1,1, and y
  // 5,3,blank,1 against 5 gives 1,0,M,0.
  EXPECT_EQ((Values{{0, 0, 1, 1}, {0, kM, 0, 1}, {1, 0, kM, 0}}),
            values_of(r.sequences));

  // Differences: t 1 1 1 1, x 10 - - 10, y 5 -2 - -; the value after a gap
  // is missing too.
  q.derivative = true;
  r = read_csv_data(request);
  EXPECT_EQ((Values{{1, 1, 1, 1}, {1, kM, kM, 1}, {1, 0, kM, kM}}),
            values_of(r.sequences));
  // The bins are now taken over the differences, so these thresholds differ from the {3},{40},{5}
  // of the raw values.
  EXPECT_EQ((std::vector<std::vector<double>>{{1}, {10}, {5}}), r.thresholds);

  // The same differences against a common partition, quantized as read.
  q.kind = Quantization::Kind::kCommonPartition;
  // Against {0,5}: t's differences of 1 give 1, x's 10 gives 2, y's 5 gives 2 and -2 gives 0, and
  // a gap stays missing instead of being quantized.
  q.partition = {0, 5};
  r = read_csv_data(request);
  EXPECT_EQ((Values{{1, 1, 1, 1}, {2, kM, kM, 2}, {2, 0, kM, kM}}),
            values_of(r.sequences));
  // A common partition is reported once per variable, even when differences are taken.
  EXPECT_EQ(std::vector<std::vector<double>>(3, q.partition), r.thresholds);
}

// Splits a line of the fixture on commas; its cells hold no comma.
std::vector<std::string> split(const std::string& line) {
  std::vector<std::string> cells;
  std::stringstream in(line);
  // getline yields nothing after a trailing comma, so such a line would give one cell too few; the
  // size check of 8 below would catch that.
  for (std::string cell; std::getline(in, cell, ',');) cells.push_back(cell);
  return cells;
}

// The fixture is read through read_data_file, with its format taken from the name and three bins
// per variable. The first two cells of each line are not variables, and of the two notes only the
// second, which names column 1 'Date' as text, is checked word for word.
TEST(CsvReaderTest, AirQualityTableKeepsEveryValueInItsTimeStep) {
  const std::string dir = testing_util::source_dir() + "/tests/data/";
  DataRequest csv;
  csv.path = dir + "airquality.csv";
  csv.format = format_of_file_name(csv.path);
  csv.quantization.kind = Quantization::Kind::kBins;
  csv.quantization.bins = 3;
  const DataReading r = read_data_file(csv);
  const Names names = {"Ozone", "Solar.R", "Wind", "Temp", "Month", "Day"};
  EXPECT_EQ(names, r.names);
  ASSERT_EQ(6u, r.sequences.size());
  ASSERT_EQ(2u, r.notes.size());
  EXPECT_NE(std::string::npos, r.notes[1].find("column 1 'Date' holds text"));

  // Cell by cell against the file split by hand: NA where the cell is NA,
  // else the cell's bin against the thresholds read.
  std::ifstream in(csv.path);
  std::string line;
  std::getline(in, line);
  std::size_t t = 0;
  std::vector<std::size_t> missing(6, 0);
  for (; std::getline(in, line); ++t) {
    const std::vector<std::string> cells = split(line);
    ASSERT_EQ(8u, cells.size()) << line;
    for (std::size_t k = 0; k < 6; ++k) {
      ASSERT_LT(t, r.sequences[k].size()) << names[k];
      const std::string& cell = cells[k + 2];
      // The expected symbol quantizes the cell with the reader's own thresholds, so this checks
      // where each value lands in time, not how the thresholds were chosen.
      const symbol want = cell == "NA"
                              ? symbol(kMissingSymbol)
                              : quantize(std::stod(cell), r.thresholds[k]);
      EXPECT_EQ(want, r.sequences[k][t]) << names[k] << " line " << t + 2;
      missing[k] += cell == "NA" ? 1 : 0;
    }
  }
  // Every sequence must be exactly as long as the number of data rows, so no row was lost to a
  // missing value.
  EXPECT_EQ(153u, t);
  for (std::size_t k = 0; k < 6; ++k)
    EXPECT_EQ(t, r.sequences[k].size()) << names[k];
  // Ozone and Solar.R must each hold an NA, so the comparison above covers missing cells.
  EXPECT_GT(missing[0], 0u);
  EXPECT_GT(missing[1], 0u);

  // The same values as text, a variable per line, NA tokens in place: the
  // readers agree symbol by symbol, thresholds included.
  DataRequest text = csv;
  text.path = dir + "airquality.txt";
  text.format = format_of_file_name(text.path);
  const DataReading as_text = read_data_file(text);
  EXPECT_EQ(r.sequences, as_text.sequences);
  EXPECT_EQ(r.thresholds, as_text.thresholds);
  EXPECT_TRUE(as_text.notes.empty());
}

}  // namespace
