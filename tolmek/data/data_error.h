// Errors of the data input: files that cannot be read, data that need more
// Errors of the data input: files that cannot be read, data that need more
// per-variable partitions than were given, content the readers refuse,
// requests that do not fit the file, and a name given to two variables.
// Every reader of this folder throws only these (or std::bad_alloc).

#ifndef TOLMEK_DATA_DATA_ERROR_H_
#define TOLMEK_DATA_DATA_ERROR_H_

#include <cstddef>
#include <stdexcept>
#include <string>

// Base of every error of the data input.
class DataError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file that cannot be opened or read (missing, a directory, an I/O error).
// what() reads "<path>: cannot open: <reason>" or "<path>: cannot read:
// <reason>", the reason being the system's text for errno.
class DataFileError : public DataError {
 public:
  DataFileError(const std::string& path, const std::string& what_failed,
                int error_number);
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A value of a variable for which no partition was given. `line` counts the
// file's lines from 1; `variable` counts from 0. what() names all four, e.g.
// "data.txt, line 3: no partition for variable 2 (2 partitions given)".
class PartitionTooSmallError : public DataError {
 public:
  PartitionTooSmallError(const std::string& path, std::size_t line,
                         std::size_t variable, std::size_t partition_count);
  const std::string& path() const { return path_; }
  std::size_t line() const { return line_; }
  std::size_t variable() const { return variable_; }
  std::size_t partition_count() const { return partition_count_; }

 private:
  std::string path_;
  std::size_t line_;
  std::size_t variable_;
  std::size_t partition_count_;
};

// Two variables with one name: their outputs would be written to one file.
// `first_line` and `second_line` count the file's lines from 1. what() names
// the file, the name and both lines, e.g. "names.txt: the name 'x' is on
// lines 1 and 2; each variable needs a name of its own".
class DuplicateNameError : public DataError {
 public:
  DuplicateNameError(const std::string& path, const std::string& name,
                     std::size_t first_line, std::size_t second_line);
  const std::string& name() const { return name_; }
  std::size_t first_line() const { return first_line_; }
  std::size_t second_line() const { return second_line_; }

 private:
  std::string name_;
  std::size_t first_line_;
  std::size_t second_line_;
};

// Content of a data file that cannot be read as asked: a symbolic token that
// is not an unsigned integer, malformed CSV quoting, a row wider than the
// header, a text file that is CSV, a --columns entry the file does not have.
// `line` counts the file's lines from 1, 0 when the problem concerns the
// file as a whole. what() reads "<path>, line <line>: <problem>", or
// "<path>: <problem>" for line 0.
class DataFormatError : public DataError {
 public:
  DataFormatError(const std::string& path, std::size_t line,
                  const std::string& problem);
  const std::string& path() const { return path_; }
  std::size_t line() const { return line_; }

 private:
  std::string path_;
  std::size_t line_;
};

#endif  // TOLMEK_DATA_DATA_ERROR_H_
