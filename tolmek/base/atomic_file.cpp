#include "tolmek/base/atomic_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace {

std::string folder_of(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string base_of(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

FileWriteError::FileWriteError(const std::string& path,
                               const std::string& reason)
    : std::runtime_error("cannot write '" + path + "': " + reason),
      path_(path),
      reason_(reason) {}

AtomicFile::AtomicFile(std::string path) : path_(std::move(path)) {
  if (path_.empty() || path_.back() == '/') {
    throw FileWriteError(path_, "not a file name");
  }
  std::string target = path_;
  struct stat st {};
  if (stat(path_.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) throw FileWriteError(path_, "is a folder");
    if (!S_ISREG(st.st_mode)) {
      // A device or a pipe (/dev/stdout, say) cannot be replaced: written
      // in place.
      out_.open(path_, std::ios::out | std::ios::trunc | std::ios::binary);
      if (!out_) throw FileWriteError(path_, std::strerror(errno));
      return;
    }
    // Through a symbolic link, the file it names is replaced, not the link.
    if (char* resolved = realpath(path_.c_str(), nullptr)) {
      target = resolved;
      free(resolved);
    }
  }
  target_ = target;
  // Hidden, and named after the target so that a leftover is recognisable.
  std::string pattern =
      folder_of(target) + "/." + base_of(target) + ".tmp-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) throw FileWriteError(path_, std::strerror(errno));
  // mkstemp makes the file 0600; give it the mode a new file would get.
  const mode_t mask = umask(0);
  umask(mask);
  if (fchmod(fd, 0666 & ~mask) != 0) {
    // Keeps the private mode; the content is still right.
  }
  close(fd);
  temporary_ = name.data();
  out_.open(temporary_, std::ios::out | std::ios::trunc | std::ios::binary);
  if (!out_) {
    discard();
    throw FileWriteError(path_, "cannot open a temporary file beside it");
  }
}

AtomicFile::~AtomicFile() {
  if (!done_) discard();
}

void AtomicFile::discard() noexcept {
  if (out_.is_open()) out_.close();
  if (!temporary_.empty()) std::remove(temporary_.c_str());
  done_ = true;
}

void AtomicFile::commit() {
  if (done_) throw FileWriteError(path_, "written already");
  out_.flush();
  errno = 0;
  const bool written = static_cast<bool>(out_);
  out_.close();
  if (!written || out_.fail()) {
    const int error = errno;
    discard();
    throw FileWriteError(
        path_, error != 0 ? std::strerror(error) : "the write failed");
  }
  if (temporary_.empty()) {  // written in place
    done_ = true;
    return;
  }
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
    const int error = errno;
    discard();
    throw FileWriteError(path_, std::strerror(error));
  }
  done_ = true;
}
