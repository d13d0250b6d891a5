#include "tolmek/analysis/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <utility>

#include "tolmek/analysis/analysis_error.h"

namespace {

// Temporaries made by this process so far; with the process id it makes
// every temporary name unique among concurrent writers.
std::atomic<unsigned long> temporaries_made{0};

// Attempts at a fresh name before giving up (another process would have to
// hold all of them).
constexpr int kNameAttempts = 100;

// Keeps the temporary's name within the usual 255-byte limit of a file name.
constexpr std::size_t kMaxBaseInName = 200;

// "cannot open <what> '<path>' for writing", with the system's reason when
// `error` is not 0.
std::string open_error(const std::string& what, const std::string& path,
                       int error) {
  std::string text = "cannot open " + what + " '" + path + "' for writing";
  if (error != 0) text += std::string(": ") + std::strerror(error);
  return text;
}

// "cannot write <what> '<path>' completely", likewise.
std::string write_error(const std::string& what, const std::string& path,
                        int error) {
  std::string text = "cannot write " + what + " '" + path + "' completely";
  if (error != 0) text += std::string(": ") + std::strerror(error);
  return text;
}

}  // namespace

PendingFile::PendingFile(std::string path, std::string what)
    : path_(std::move(path)), what_(std::move(what)) {
  const std::size_t slash = path_.rfind('/');
  const std::string folder =
      slash == std::string::npos ? "" : path_.substr(0, slash + 1);
  const std::string base =
      path_.substr(folder.size()).substr(0, kMaxBaseInName);
  int error = 0;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string name = folder + "." + base + ".tmp." +
                             std::to_string(::getpid()) + "." +
                             std::to_string(temporaries_made++);
    const int fd =
        ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      temp_path_ = name;
      return;
    }
    error = errno;
    if (error != EEXIST) break;
  }
  throw OutputError(open_error(what_, path_, error));
}

PendingFile::~PendingFile() {
  if (!committed_) std::remove(temp_path_.c_str());
}

void PendingFile::commit() {
  if (std::rename(temp_path_.c_str(), path_.c_str()) != 0) {
    throw OutputError(write_error(what_, path_, errno));
  }
  committed_ = true;
}

void write_file_atomically(const std::string& path, const std::string& what,
                           const std::function<void(std::ostream&)>& write) {
  PendingFile pending(path, what);
  std::ofstream file(pending.temp_path(), std::ios::out | std::ios::trunc);
  if (!file) throw OutputError(open_error(what, path, errno));
  write(file);
  file.close();
  if (!file) throw OutputError(write_error(what, path, 0));
  pending.commit();
}
