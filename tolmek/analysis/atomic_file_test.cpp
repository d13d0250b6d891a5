/*
 * Tests write_file_atomically in a scratch directory. The cases are replacing a longer existing
 * file, a writer that throws halfway, and the two messages for a missing parent folder and for a
 * folder standing at the path. After each case, the sorted listing from entries() shows that no
 * temporary file is left beside the output.
 */
#include "tolmek/analysis/atomic_file.h"

#include <sys/stat.h>

#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/test_util.h"
#include "tolmek/analysis/analysis_error.h"

namespace {

using testing_util::read_file;
using testing_util::ScopedTempDir;
using testing_util::write_file;

// The names in `dir`, sorted.
std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    names.push_back(e.path().filename().string());
  }
  // directory_iterator yields names in no fixed order, so they are sorted before being compared
  // with an expected vector.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(WriteFileAtomicallyTest, ReplacesTheFileAndLeavesNoTemporary) {
  ScopedTempDir dir;
  // The old content is longer than "new\n". Overwriting in place without truncation would leave
  // "new\nr and longer content\n", so this case shows the file is truly replaced.
  write_file(dir.file("out.csv"), "older and longer content\n");
  write_file_atomically(dir.file("out.csv"), "table",
                        [](std::ostream& os) { os << "new\n"; });
  EXPECT_EQ(read_file(dir.file("out.csv")), "new\n");
  // Only the output remains: the temporary was renamed into place, not left beside it.
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"out.csv"});
}

TEST(WriteFileAtomicallyTest, FailingWriterLeavesTheOldFileAndNoTemporary) {
  ScopedTempDir dir;
  write_file(dir.file("out.csv"), "old\n");
  // The writer's own exception arrives as std::runtime_error, not wrapped in OutputError, and the
  // half-written text never reaches out.csv.
  EXPECT_THROW(write_file_atomically(dir.file("out.csv"), "table",
                                     [](std::ostream& os) {
                                       os << "half of the new";
                                       throw std::runtime_error("stopped");
                                     }),
               std::runtime_error);
  EXPECT_EQ(read_file(dir.file("out.csv")), "old\n");
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"out.csv"});
}

TEST(WriteFileAtomicallyTest, ProblemsNameTheOutputAndTheFile) {
  ScopedTempDir dir;
  // The parent folder does not exist, so nothing can be created there; the message ends with the
  // system's reason text.
  const std::string missing = dir.file("no-such-folder/out.csv");
  try {
    write_file_atomically(missing, "table", [](std::ostream&) {});
    FAIL() << "no OutputError";
  } catch (const OutputError& e) {
    EXPECT_EQ(std::string(e.what()), "cannot write table '" + missing +
                                         "': No such file or directory");
  }
  // A folder in the way.
  std::filesystem::create_directory(dir.file("taken"));
  // The folder holds a file, so it is not empty.
  write_file(dir.file("taken/inside"), "x");
  try {
    write_file_atomically(dir.file("taken"), "network file",
                          [](std::ostream& os) { os << "{}"; });
    FAIL() << "no OutputError";
  } catch (const OutputError& e) {
    EXPECT_EQ(std::string(e.what()), "cannot write network file '" +
                                         dir.file("taken") + "': is a folder")
        << e.what();
  }
  // Neither failure left a temporary behind; only the folder made by the test remains.
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"taken"});
}

}  // namespace
