/*
 * Checks LineReader against std::getline as the reference line splitter. Each content is written
 * to a temporary file, read back through the reader and compared line by line. The contents cover
 * edge cases, line lengths around the block size, byte-order marks, and files that cannot be
 * opened or read. lines_by_reader also checks, on every line, that line_number() equals the count
 * handed out so far, and that the end stays the end.
 */
#include "tolmek/data/line_reader.h"

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/test_util.h"
#include "tolmek/data/data_error.h"

namespace {

using testing_util::ScopedTempDir;
using testing_util::write_file;

std::vector<std::string> lines_by_getline(const std::string& content) {
  std::vector<std::string> lines;
  std::istringstream in(content);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Each view is copied into a string at once, since a view handed out by next() is only valid until
// the following call.
std::vector<std::string> lines_by_reader(const std::string& path) {
  std::vector<std::string> lines;
  LineReader reader(path);
  std::string_view line;
  // Bounded so that a reader that never reaches the end fails, not hangs.
  while (lines.size() < 1000000 && reader.next(line)) {
    lines.emplace_back(line);
    EXPECT_EQ(lines.size(), reader.line_number());
  }
  EXPECT_FALSE(reader.next(line)) << "the end of the file stays the end";
  return lines;
}

// Lines around the reader's block size (a quarter of a megabyte), so that
// lines and line feeds fall on block boundaries and lines span many blocks.
std::string long_lines() {
  std::string content;
  // 262144 is exactly one block (1 << 18). 262143 and 262145 put the line feed just before and
  // just after a block boundary. 0 and 1 are tiny lines between long ones. 700001 needs several
  // blocks, so the buffer has to grow.
  for (std::size_t n :
       {262144u, 262143u, 0u, 262144u, 1u, 262145u, 700001u, 3u}) {
    content += std::string(n, static_cast<char>('a' + n % 26));
    content += '\n';
  }
  // A final 300000-byte line with no line feed crosses a block boundary and must still count as a
  // line.
  return content + std::string(300000, 'z');
}

std::string many_short_lines() {
  std::string content;
  // About 1.3 MB of lines of one to six digits, so each block holds many line feeds at varied
  // offsets, and each fill moves only a short unread rest.
  for (int i = 0; i < 200000; ++i) content += std::to_string(i) + "\n";
  return content;
}

TEST(LineReaderTest, SplitsLinesLikeGetline) {
  // The constructor with a length keeps the embedded null byte, where a plain literal would stop.
  // The CR cases check that carriage returns stay in the lines, as getline keeps them.
  const std::string kContents[] = {"",
                                   "\n",
                                   "\n\n",
                                   "a",
                                   "a\n",
                                   "a\nb",
                                   "a\n\nb\n",
                                   "a\r\n b \r\n\r",
                                   std::string("x\0y\n", 4),
                                   long_lines(),
                                   many_short_lines()};
  ScopedTempDir dir;
  for (const std::string& content : kContents) {
    write_file(dir.file("f.txt"), content);
    EXPECT_EQ(lines_by_getline(content), lines_by_reader(dir.file("f.txt")))
        << "content of " << content.size() << " bytes starting ["
        << content.substr(0, 20) << "]";
  }
}

TEST(LineReaderTest, SkipsByteOrderMarkAtStartOnly) {
  const std::string bom = "\xEF\xBB\xBF";
  const struct {
    std::string content;
    std::vector<std::string> want;
  } kCases[] = {
      {bom, {}},
      {bom + "\n", {""}},
      {bom + "1 2\n3", {"1 2", "3"}},
      {bom + bom + "x", {bom + "x"}},  // only the first mark is one
      {"x\n" + bom + "y", {"x", bom + "y"}},
      {"\xEF\xBB", {"\xEF\xBB"}},  // too short to be a mark
      {"\xEF\xBB\xBE\n", {"\xEF\xBB\xBE"}},
  };
  ScopedTempDir dir;
  // The wanted lines are written by hand, since getline knows no byte-order mark.
  for (const auto& c : kCases) {
    write_file(dir.file("f.txt"), c.content);
    EXPECT_EQ(c.want, lines_by_reader(dir.file("f.txt"))) << c.content;
  }
}

TEST(LineReaderTest, UnreadableFileThrowsNamingIt) {
  ScopedTempDir dir;
  const std::string missing = dir.file("missing.txt");
  try {
    LineReader reader(missing);
    FAIL() << "no error for a missing file";
  } catch (const DataFileError& e) {
    EXPECT_EQ(missing, e.path());
    EXPECT_NE(std::string(e.what()).find(missing), std::string::npos);
  }
  try {
    // Opening and the first next() share one try block, so the test passes whichever of them
    // throws for a directory. Only the message is checked to name the path.
    LineReader reader(dir.path());
    std::string_view line;
    reader.next(line);
    FAIL() << "no error for a directory";
  } catch (const DataFileError& e) {
    EXPECT_NE(std::string(e.what()).find(dir.path()), std::string::npos);
  }
}

}  // namespace
