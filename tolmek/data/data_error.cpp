/*
 * Builds each data error's what() text in its constructor and keeps the parts that callers can
 * query. Every message begins with the path. DataFileError appends the system's text for the error
 * number, and DataFormatError adds ", line N" only for a line above 0.
 */
#include "tolmek/data/data_error.h"

#include <system_error>

// error_number is read through std::generic_category, the errno numbering, so message() returns
// the standard text for that value.
DataFileError::DataFileError(const std::string& path,
                             const std::string& what_failed, int error_number)
    : DataError(path + ": " + what_failed + ": " +
                std::generic_category().message(error_number)),
      path_(path) {}

// The message carries all four values, formatted with std::to_string, so what() alone tells the
// user which variable lacked a partition.
PartitionTooSmallError::PartitionTooSmallError(const std::string& path,
                                               std::size_t line,
                                               std::size_t variable,
                                               std::size_t partition_count)
    : DataError(path + ", line " + std::to_string(line) +
                ": no partition for variable " + std::to_string(variable) +
                " (" + std::to_string(partition_count) + " partitions given)"),
      path_(path),
      line_(line),
      variable_(variable),
      partition_count_(partition_count) {}

DuplicateNameError::DuplicateNameError(const std::string& path,
                                       const std::string& name,
                                       std::size_t first_line,
                                       std::size_t second_line)
    : DataError(path + ": the name '" + name + "' is on lines " +
                std::to_string(first_line) + " and " +
                std::to_string(second_line) +
                "; each variable needs a name of its own"),
      name_(name),
      first_line_(first_line),
      second_line_(second_line) {}

DataFormatError::DataFormatError(const std::string& path, std::size_t line,
                                 const std::string& problem)
    : DataError(path +
                (line > 0 ? ", line " + std::to_string(line) : std::string()) +
                ": " + problem),
      path_(path),
      line_(line) {}
