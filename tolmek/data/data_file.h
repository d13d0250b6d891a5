// Reading a data file in any of its formats into one symbol sequence per
// variable:
//   - the text format: white-space separated numbers, each line a variable
//     (layout "across") or a time step (any other layout); see data_reader.h;
//   - CSV and TSV: each row a time step, each column a variable, the first row
//     naming them; see csv_reader.h.
// A missing value (an empty cell, or a token such as NA, see
// is_missing_token) keeps its time step and becomes kMissingSymbol.

#ifndef TOLMEK_DATA_DATA_FILE_H_
#define TOLMEK_DATA_DATA_FILE_H_

#include <string>
#include <vector>

#include "tolmek/stream/symbol.h"

enum class DataFormat { kText, kCsv, kTsv };

// The format a data file's name implies: kCsv for a name ending in ".csv",
// kTsv for ".tsv" or ".tab" (any letter case), kText for any other.
DataFormat format_of_file_name(const std::string& path);

// The format named by "text", "csv" or "tsv" (exactly so); false for any
// other word, leaving `format` alone.
bool parse_data_format(const std::string& word, DataFormat& format);

// How the values of a data file become symbols.
struct Quantization {
  enum class Kind {
    kSymbolic,              // the values are symbols: unsigned integers
    kCommonPartition,       // every variable against `partition`
    kPartitionPerVariable,  // variable k against partitions[k]
    kBins,                  // each variable against its own `bins`-quantiles
  };
  Kind kind = Kind::kSymbolic;
  std::vector<double> partition;
  std::vector<std::vector<double>> partitions;
  unsigned int bins = 0;    // K >= 2 for kBins
  bool derivative = false;  // kCommonPartition and kBins: differences first
};

// What to read and how.
struct DataRequest {
  std::string path;
  DataFormat format = DataFormat::kText;
  // Text format only: "across" (exactly) or the column layout.
  std::string layout = "across";
  // Time steps read per variable at most (values of a line across, lines in
  // columns, rows of CSV/TSV).
  unsigned int data_length = 100000000;
  // CSV/TSV: false reads the first row as data whatever it holds.
  bool detect_header = true;
  // CSV/TSV: the variables to read, in order: a comma-separated list of
  // header names or 0-based column numbers (a name with a comma in double
  // quotes). Empty: every column that holds numbers.
  std::string columns;
  Quantization quantization;
};

// What a data file gave.
struct DataReading {
  // One sequence per variable, in variable order; kMissingSymbol marks a
  // missing value.
  std::vector<std::vector<symbol>> sequences;
  // CSV/TSV: one name per variable (from the header, else the column
  // number). Text format: empty.
  std::vector<std::string> names;
  // Continuous data: per variable, the thresholds its values were quantized
  // against (the common partition, its own, or its quantiles). Symbolic
  // data: empty.
  std::vector<std::vector<double>> thresholds;
  // Messages for the user about what was not read as a value, one line
  // each, starting with "warning: " or "note: ".
  std::vector<std::string> notes;
};

// Reads `request.path` as the request says. Throws DataFileError when the
// file cannot be read, PartitionTooSmallError when a variable has no
// partition, DataFormatError for content or a column list it cannot read
// (each naming the file, and the line where there is one).
DataReading read_data_file(const DataRequest& request);

#endif  // TOLMEK_DATA_DATA_FILE_H_
