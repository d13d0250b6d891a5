/*
 * Reads the three side files through LineReader, which skips a byte-order mark and splits lines at
 * line feeds. Key and name lines also lose one trailing carriage return. Partition lines are
 * parsed with scan_double.
 */
#include "tolmek/data/side_files.h"

#include <cstddef>
#include <string_view>
#include <unordered_map>

#include "tolmek/data/data_error.h"
#include "tolmek/data/line_reader.h"
#include "tolmek/data/token_scan.h"

namespace {

std::string_view without_carriage_return(std::string_view line) {
  // Only one carriage return is removed, so a line ending in two keeps the first.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace

std::string read_key_file(const std::string& path) {
  LineReader lines(path);
  std::string_view line;
  // Only the first line is read; the rest of the file is ignored.
  if (!lines.next(line)) return std::string();
  return std::string(without_carriage_return(line));
}

std::vector<std::string> read_name_file(const std::string& path) {
  LineReader lines(path);
  std::vector<std::string> names;
  std::unordered_map<std::string, std::size_t> line_of;  // name -> first line
  std::string_view line;
  while (lines.next(line)) {
    names.emplace_back(without_carriage_return(line));
    // After the append, names.size() is this line's number counted from 1. It is stored for a
    // name's first occurrence and, on a duplicate, reported together with the current line.
    const auto [at, added] = line_of.emplace(names.back(), names.size());
    if (!added)
      throw DuplicateNameError(path, names.back(), at->second, names.size());
  }
  return names;
}

std::vector<std::vector<double>> read_partition_file(const std::string& path) {
  LineReader lines(path);
  std::vector<std::vector<double>> partitions;
  std::string_view line;
  while (lines.next(line)) {
    std::vector<double> thresholds;
    std::size_t pos = 0;
    double t = 0.0;
    while (scan_double(line, pos, t)) thresholds.push_back(t);
    partitions.push_back(std::move(thresholds));
  }
  return partitions;
}
