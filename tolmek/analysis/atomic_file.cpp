/*
 * Wraps write_file_whole so a failed write surfaces as an OutputError naming what was written, its
 * path and the reason.
 */
#include "tolmek/analysis/atomic_file.h"

#include "tolmek/analysis/analysis_error.h"
#include "tolmek/base/atomic_file.h"

void write_file_atomically(const std::string& path, const std::string& what,
                           const std::function<void(std::ostream&)>& write) {
  try {
    write_file_whole(path, write);
  } catch (const FileWriteError& e) {
    throw OutputError("cannot write " + what + " '" + path +
                      "': " + e.reason());
  }
}
