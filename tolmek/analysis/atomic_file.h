// Output files written whole or not at all: the content goes to a temporary
// file in the folder of the final path, which is renamed into place once it
// is complete. A failed or interrupted write leaves any earlier file of that
// name untouched.

#ifndef TOLMEK_ANALYSIS_ATOMIC_FILE_H_
#define TOLMEK_ANALYSIS_ATOMIC_FILE_H_

#include <functional>
#include <iosfwd>
#include <string>

// A temporary file that becomes `path` on commit(). The temporary lives in
// the folder of `path` (so that the rename stays on one file system), is
// named "." + the base name of `path` + ".tmp." + a suffix unique to this
// process, and is created empty with the permissions a new file gets.
class PendingFile {
 public:
  // `what` names the output in messages ("table"). Throws OutputError
  // naming `what` and `path` when the temporary cannot be created.
  PendingFile(std::string path, std::string what);
  // Removes the temporary unless it was committed.
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  const std::string& path() const { return path_; }
  const std::string& temp_path() const { return temp_path_; }
  // Renames the temporary to `path`, replacing what is there. Throws
  // OutputError naming `what` and `path` when it cannot.
  void commit();

 private:
  std::string path_;
  std::string what_;
  std::string temp_path_;
  bool committed_ = false;
};

// Writes the file `path` whole or not at all: `write` fills a stream on a
// PendingFile, which replaces `path` once the stream is closed without
// error. Throws OutputError ("cannot open <what> '<path>' for writing: ...",
// "cannot write <what> '<path>' completely: ...") and leaves an existing
// file at `path` untouched when anything fails; an exception thrown by
// `write` passes through, the temporary removed.
void write_file_atomically(const std::string& path, const std::string& what,
                           const std::function<void(std::ostream&)>& write);

#endif  // TOLMEK_ANALYSIS_ATOMIC_FILE_H_
