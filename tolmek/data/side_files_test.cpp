/*
 * Tests the three side-file readers against small files written into a temporary directory.
 * read_key_file gives the first line. read_name_file gives every line and throws on a repeated
 * one. read_partition_file gives the numbers of each line up to the first token that is not a
 * number. Most cases are tables of file content and expected result, written into the same file on
 * each pass, with the content printed in brackets on failure so blanks and line ends show.
 */
#include "tolmek/data/side_files.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/test_util.h"
#include "tolmek/data/data_error.h"

namespace {

using testing_util::ScopedTempDir;
using testing_util::write_file;

// A line ends at LF or CR LF, and blanks inside it are kept. An empty file, or one starting with a
// line feed, gives an empty key.
TEST(SideFilesTest, KeyFileGivesFirstLine) {
  const std::pair<const char*, const char*> kCases[] = {
      {"", ""},           {"0:1\n2:3\n", "0:1"}, {"0:1", "0:1"},
      {"0:1\r\n", "0:1"}, {"\nx\n", ""},         {" 0 : 1 \n", " 0 : 1 "},
  };
  ScopedTempDir dir;
  for (const auto& [content, want] : kCases) {
    write_file(dir.file("key"), content);
    EXPECT_EQ(want, read_key_file(dir.file("key"))) << "[" << content << "]";
  }
}

// A last line without a line feed still counts, and a final line feed adds no empty name. An empty
// line before it is kept as an empty name, also when it ends with CR LF.
TEST(SideFilesTest, NameFileGivesEveryLine) {
  const std::pair<const char*, std::vector<std::string>> kCases[] = {
      {"", {}},
      {"\n", {""}},
      {"a\nb\n", {"a", "b"}},
      {"a\nb", {"a", "b"}},
      {"a\n\nb\n", {"a", "", "b"}},
      {"a\r\nb\r\n\r\n", {"a", "b", ""}},
      {" x y \n", {" x y "}},
  };
  ScopedTempDir dir;
  for (const auto& [content, want] : kCases) {
    write_file(dir.file("names"), content);
    EXPECT_EQ(want, read_name_file(dir.file("names"))) << "[" << content << "]";
  }
}

// Lines count from 1, and the empty name is a name too, so two blank lines conflict.
TEST(SideFilesTest, NameGivenTwiceThrowsNamingItAndBothLines) {
  const struct {
    const char* content;
    const char* name;
    std::size_t first, second;
  } kCases[] = {
      {"x\nx\ny\n", "x", 1, 2},
      {"a\nb\nc\nb\na\n", "b", 2, 4},  // the first repeat found
      {"a\r\nb\na\n", "a", 1, 3},      // CR LF ends the line
      {"a\n\nb\n\n", "", 2, 4},
  };
  ScopedTempDir dir;
  for (const auto& c : kCases) {
    write_file(dir.file("names"), c.content);
    try {
      read_name_file(dir.file("names"));
      // Reached only when read_name_file returned normally.
      ADD_FAILURE() << "no error for [" << c.content << "]";
    } catch (const DuplicateNameError& e) {
      EXPECT_EQ(c.name, e.name());
      EXPECT_EQ(c.first, e.first_line());
      EXPECT_EQ(c.second, e.second_line());
      const std::string want = dir.file("names") + ": the name '" + c.name +
                               "' is on lines " + std::to_string(c.first) +
                               " and " + std::to_string(c.second);
      // find returning 0 means the message starts with path, name and both line numbers; anything
      // may follow.
      EXPECT_EQ(0u, std::string(e.what()).find(want)) << e.what();
    }
  }
  // Names differing in letter case or blanks are different names.
  write_file(dir.file("names"), "x\nX\n x\nx \n");
  EXPECT_EQ(4u, read_name_file(dir.file("names")).size());
}

TEST(SideFilesTest, ByteOrderMarkIsSkipped) {
  ScopedTempDir dir;
  const std::string bom = "\xEF\xBB\xBF";
  write_file(dir.file("f"), bom + "0:1\r\n0.5 1\n");
  EXPECT_EQ("0:1", read_key_file(dir.file("f")));
  EXPECT_EQ((std::vector<std::string>{"0:1", "0.5 1"}),
            read_name_file(dir.file("f")));
  write_file(dir.file("f"), bom + "0.5 1\n2\n");
  EXPECT_EQ((std::vector<std::vector<double>>{{0.5, 1.0}, {2.0}}),
            read_partition_file(dir.file("f")));
}

// A token that is not a number ends its whole line: "1 2 x 3" loses the 3, and in "1,2 3" the
// comma stops after 1. The stop holds for that line only, as "a 1\n7" shows. An empty line gives
// an empty partition, and -2e1 reads as -20.
TEST(SideFilesTest, PartitionFileGivesNumbersUpToFirstNonNumber) {
  using Partitions = std::vector<std::vector<double>>;
  const std::pair<const char*, Partitions> kCases[] = {
      {"", {}},
      {"0.5 1.5\n\n-2e1\n", {{0.5, 1.5}, {}, {-20.0}}},
      {"1 2 x 3\n", {{1.0, 2.0}}},
      {"1,2 3\n", {{1.0}}},
      {"a 1\n7", {{}, {7.0}}},
      {"\t1  2 \r\n3\r\n", {{1.0, 2.0}, {3.0}}},
  };
  ScopedTempDir dir;
  for (const auto& [content, want] : kCases) {
    write_file(dir.file("partitions"), content);
    EXPECT_EQ(want, read_partition_file(dir.file("partitions")))
        << "[" << content << "]";
  }
}

// A missing file and a directory must both throw DataFileError from each reader, with the path in
// path() and in what().
TEST(SideFilesTest, UnreadableFileThrowsNamingIt) {
  const std::function<void(const std::string&)> kReaders[] = {
      [](const std::string& p) { read_key_file(p); },
      [](const std::string& p) { read_name_file(p); },
      [](const std::string& p) { read_partition_file(p); },
  };
  ScopedTempDir dir;
  for (const std::string& path : {dir.file("missing"), dir.path()}) {
    for (const auto& read : kReaders) {
      try {
        read(path);
        ADD_FAILURE() << "no error for " << path;
      } catch (const DataFileError& e) {
        EXPECT_EQ(path, e.path());
        EXPECT_NE(std::string::npos, std::string(e.what()).find(path));
      }
    }
  }
}

}  // namespace
