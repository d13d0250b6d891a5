/*
 * Chooses a data file's format from the ending of its name or from an exact word, then sends the
 * request to the text reader or to the CSV reader; kCsv and kTsv both go to read_csv_data.
 */
#include "tolmek/data/data_file.h"

#include <cctype>
#include <cstddef>

#include "tolmek/data/csv_reader.h"
#include "tolmek/data/data_reader.h"

namespace {

bool ends_with_ignoring_case(const std::string& text,
                             const std::string& suffix) {
  // A path shorter than the suffix cannot match, and returning here also keeps the subtraction
  // below from wrapping around.
  if (text.size() < suffix.size()) return false;
  const std::size_t offset = text.size() - suffix.size();
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[offset + i]);
    // The suffix is compared as given, so it must be passed in lower case; the cast keeps bytes
    // above 127 from reaching tolower as negative values.
    if (std::tolower(c) != suffix[i]) return false;
  }
  return true;
}

}  // namespace

DataFormat format_of_file_name(const std::string& path) {
  if (ends_with_ignoring_case(path, ".csv")) return DataFormat::kCsv;
  if (ends_with_ignoring_case(path, ".tsv") ||
      ends_with_ignoring_case(path, ".tab"))
    return DataFormat::kTsv;
  return DataFormat::kText;
}

bool parse_data_format(const std::string& word, DataFormat& format) {
  if (word == "text") {
    format = DataFormat::kText;
  } else if (word == "csv") {
    format = DataFormat::kCsv;
  } else if (word == "tsv") {
    format = DataFormat::kTsv;
  } else {
    return false;
  }
  return true;
}

DataReading read_data_file(const DataRequest& request) {
  // Only kText goes to the text reader; kTsv reaches read_csv_data with request.format still
  // naming the delimiter.
  if (request.format == DataFormat::kText) return read_text_data(request);
  return read_csv_data(request);
}
