/*
 * Checks how a format is chosen: by the ending of a file name, by an exact word, and by the
 * request when read_data_file reads a file whose name implies another format.
 */
#include "tolmek/data/data_file.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/test_util.h"
#include "tolmek/data/data_error.h"

namespace {

using testing_util::ScopedTempDir;
using testing_util::write_file;

TEST(DataFileTest, FormatFollowsTheNameUnlessNamed) {
  // ".csv" alone counts as CSV, while "csv" without the dot and "a.csv.gz" do not, since only the
  // final ending is compared.
  const std::pair<const char*, DataFormat> kNames[] = {
      {"a.csv", DataFormat::kCsv},     {"dir.d/A.CSV", DataFormat::kCsv},
      {"a.tsv", DataFormat::kTsv},     {"a.Tab", DataFormat::kTsv},
      {"a.txt", DataFormat::kText},    {"csv", DataFormat::kText},
      {"a.csv.gz", DataFormat::kText}, {"data1.txt", DataFormat::kText},
      {".csv", DataFormat::kCsv},      {"", DataFormat::kText},
  };
  for (const auto& [name, want] : kNames)
    EXPECT_EQ(want, format_of_file_name(name)) << name;

  const std::pair<const char*, DataFormat> kWords[] = {
      {"text", DataFormat::kText},
      {"csv", DataFormat::kCsv},
      {"tsv", DataFormat::kTsv},
  };
  for (const auto& [word, want] : kWords) {
    // f starts at a format other than the expected one, so a parse that left it unchanged would
    // fail the check.
    DataFormat f =
        DataFormat::kTsv == want ? DataFormat::kText : DataFormat::kTsv;
    EXPECT_TRUE(parse_data_format(word, f)) << word;
    EXPECT_EQ(want, f) << word;
  }
  // Matching is exact: upper case, a trailing blank or an empty word is refused, and f keeps kTsv.
  for (const char* word : {"CSV", "txt", "", "csv ", "json"}) {
    DataFormat f = DataFormat::kTsv;
    EXPECT_FALSE(parse_data_format(word, f)) << word;
    EXPECT_EQ(DataFormat::kTsv, f) << word;
  }
}

TEST(DataFileTest, ReadsTheFormatTheRequestNames) {
  ScopedTempDir dir;
  // The .txt name would imply the text format; request.format overrides it in each read below.
  const std::string path = dir.file("data.txt");
  write_file(path, "x,y\n1,2\n3,4\n");
  DataRequest request;
  request.path = path;
  request.quantization.kind = Quantization::Kind::kSymbolic;
  request.format = DataFormat::kCsv;
  const DataReading csv = read_data_file(request);
  EXPECT_EQ((std::vector<std::string>{"x", "y"}), csv.names);
  EXPECT_EQ(2u, csv.sequences.size());

  request.format = DataFormat::kText;
  // Read as text, the comma-separated rows are refused with DataFormatError instead of being read
  // as partial data.
  EXPECT_THROW(read_data_file(request), DataFormatError);

  write_file(path, "1 2\n3 4\n");
  const DataReading text = read_data_file(request);
  EXPECT_TRUE(text.names.empty());
  // The request keeps the default "across" layout, so each line is one variable: {1,2} and {3,4}.
  EXPECT_EQ((std::vector<std::vector<symbol>>{{1, 2}, {3, 4}}), text.sequences);
}

}  // namespace
