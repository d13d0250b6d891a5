/*
 * Tests AtomicFile and write_file_whole in scratch folders. They check that the old content stays
 * until commit, that an abandoned write leaves no temporary file, that refusals name the path and
 * the reason, that devices are written in place with their errors reported, and that a link stays
 * a link.
 */
#include "tolmek/base/atomic_file.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/test_util.h"

namespace {

using testing_util::read_file;
using testing_util::ScopedTempDir;
using testing_util::write_file;

// Lists a folder's names without "." and "..", or nothing when it cannot be opened, so the tests
// can see any temporary file left behind.
std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return names;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(d);
  return names;
}

TEST(AtomicFileTest, CommitReplacesTheOldFileOnlyWhenComplete) {
  ScopedTempDir dir;
  const std::string path = dir.file("out.txt");
  write_file(path, "old\n");
  {
    AtomicFile file(path);
    file.stream() << "new\n";
    // Until the commit, the old content stays.
    EXPECT_EQ(read_file(path), "old\n");
    file.commit();
  }
  EXPECT_EQ(read_file(path), "new\n");
  // Only out.txt remains, because the rename used up the temporary file.
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"out.txt"});
}

TEST(AtomicFileTest, AbandonedWriteLeavesTheOldFileAndNoTemporary) {
  ScopedTempDir dir;
  const std::string path = dir.file("out.txt");
  write_file(path, "old\n");
  {
    AtomicFile file(path);
    file.stream() << "half";
  }  // no commit: an error or a stop came first
  EXPECT_EQ(read_file(path), "old\n");
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"out.txt"});
}

TEST(AtomicFileTest, RefusalsNameTheFile) {
  ScopedTempDir dir;
  const struct {
    std::string path;
    const char* reason;
  } kCases[] = {
      {dir.file("nodir/out.txt"), "No such file or directory"},
      {dir.path(), "is a folder"},
      {dir.path() + "/", "not a file name"},
      {"", "not a file name"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.path);
    try {
      write_file_whole(c.path, [](std::ostream& os) { os << "x"; });
      ADD_FAILURE() << "no error";
    } catch (const FileWriteError& e) {
      EXPECT_EQ(e.path(), c.path);
      EXPECT_NE(std::string(e.what()).find("'" + c.path + "'"),
                std::string::npos);
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos)
          << e.what();
    }
  }
  // None of the four refused paths leaves a file in the folder.
  EXPECT_TRUE(entries(dir.path()).empty());
}

TEST(AtomicFileTest, DevicesAreWrittenInPlaceAndTheirFailuresReported) {
  write_file_whole("/dev/null", [](std::ostream& os) { os << "gone"; });
  struct stat st {};
  ASSERT_EQ(stat("/dev/null", &st), 0);
  // Still a character device, so it was written in place and not replaced by a rename.
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  // Writes to /dev/full fail, and the failure must come out of commit as FileWriteError.
  EXPECT_THROW(write_file_whole(
                   "/dev/full",
                   [](std::ostream& os) { os << std::string(1 << 16, 'x'); }),
               FileWriteError);
  ASSERT_EQ(stat("/dev/full", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST(AtomicFileTest, ALinkKeepsPointingAtTheReplacedFile) {
  ScopedTempDir dir;
  write_file(dir.file("real.txt"), "old\n");
  ASSERT_EQ(symlink("real.txt", dir.file("link.txt").c_str()), 0);
  write_file_whole(dir.file("link.txt"),
                   [](std::ostream& os) { os << "new\n"; });
  struct stat st {};
  ASSERT_EQ(lstat(dir.file("link.txt").c_str(), &st), 0);
  // lstat does not follow the link, so this shows the link itself was not replaced.
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(read_file(dir.file("real.txt")), "new\n");
}

}  // namespace
