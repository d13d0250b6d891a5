// Files written whole or not at all. The content goes to a temporary file
// beside the target (same folder, so the same file system) and is renamed
// over the target only once it is complete; an older file of the same name
// stays as it was until then, and a write that fails or is abandoned leaves
// no trace. A target that is a device or a pipe (/dev/stdout) is written in
// place; through a symbolic link, the file it names is replaced.

#ifndef TOLMEK_BASE_ATOMIC_FILE_H_
#define TOLMEK_BASE_ATOMIC_FILE_H_

#include <fstream>
#include <ostream>
#include <stdexcept>
#include <string>

// A file that could not be written; what() names it and the reason.
class FileWriteError : public std::runtime_error {
 public:
  FileWriteError(const std::string& path, const std::string& reason);
  const std::string& path() const { return path_; }
  const std::string& reason() const { return reason_; }

 private:
  std::string path_;
  std::string reason_;
};

class AtomicFile {
 public:
  // Creates the temporary file beside `path`. Throws FileWriteError when the
  // folder does not exist or cannot be written.
  explicit AtomicFile(std::string path);
  // Removes the temporary file unless committed.
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Where the content goes.
  std::ostream& stream() { return out_; }
  // The temporary file's path, for a program that writes the content
  // itself (empty when the target is a device or pipe, written in place).
  const std::string& temporary_path() const { return temporary_; }
  const std::string& path() const { return path_; }

  // Closes the temporary file and renames it over the target. Throws
  // FileWriteError (and removes the temporary file) when any write failed
  // or the rename is refused (the target is a folder, say).
  void commit();

 private:
  void discard() noexcept;

  std::string path_;
  std::string target_;  // the file replaced: path_, links resolved
  std::string temporary_;
  std::ofstream out_;
  bool done_ = false;
};

// Writes `path` whole or not at all with `write(std::ostream&)`.
template <typename Write>
void write_file_whole(const std::string& path, Write write) {
  AtomicFile file(path);
  write(file.stream());
  file.commit();
}

#endif  // TOLMEK_BASE_ATOMIC_FILE_H_
