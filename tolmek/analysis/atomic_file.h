// Output files of the analysis, written whole or not at all
// (tolmek/base/atomic_file.h) with messages that name the output.

#ifndef TOLMEK_ANALYSIS_ATOMIC_FILE_H_
#define TOLMEK_ANALYSIS_ATOMIC_FILE_H_

#include <functional>
#include <iosfwd>
#include <string>

// Writes the file `path` whole or not at all with `write`. Throws
// OutputError ("cannot write <what> '<path>': <reason>") and leaves an
// existing file at `path` untouched when anything fails; an exception thrown
// by `write` passes through, the temporary removed.
void write_file_atomically(const std::string& path, const std::string& what,
                           const std::function<void(std::ostream&)>& write);

#endif  // TOLMEK_ANALYSIS_ATOMIC_FILE_H_
