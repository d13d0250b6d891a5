// The data file reader of the text format: turns a data file into one symbol
// sequence per variable and hands them out as symbolic streams, in variable
// order.
//
// A data file is read line by line; each line is read as white-space
// separated tokens from its start. A number is a value, read as
// `std::istream >> value` reads it (a double for continuous data, so "12abc"
// gives 12 and stops before "abc"). A token NA, NaN, N/A or null (any letter
// case) standing on its own is a missing value: it keeps its time step and
// becomes kMissingSymbol. Any other token (a comma, a word, a number too
// large for a double) ends the reading of its line; the reading notes the
// first such line of the file, with its token and how many tokens it left
// unread, and how many lines stopped so (`notes`). Blanks and carriage
// returns at the end of a line change nothing.
//
// Symbolic data hold unsigned integers below 4294967295 (kMissingSymbol)
// written in digits alone; a token that is a number of another form ("0.0",
// "-1", "+2", "1e3", "4294967295") is refused with DataFormatError naming the
// file, line and token.
//
// A file every non-empty line of which stops in a token holding a comma or
// a semicolon, after at most one token ("1.5,2.5", "x,y", "2020-01-01,4",
// "7 8;9"), is CSV, not this format: it is refused with DataFormatError
// saying to read it with --format csv.
//
// Layout "across" (exactly that word): line k is variable k, its values in
// time order; every line is a variable, an empty one too. Any other layout
// is the column layout: line i is time step i and its j-th value (missing
// ones counted) belongs to variable j; a variable starts with its first
// value, so ragged lines give sequences of different lengths.
//
// The data length bounds each variable's sequence in the across layout; in
// the column layout reading stops once variable 0, which gets a value from
// every line that has one, holds that many symbols. A data length of 0 gives
// empty sequences in the across layout and no variables at all in the column
// layout (no line is read for values; a variable only starts with a value).
//
// Derivative reading quantizes differences (see Differencer in
// quantization.h): a missing value and the value after it give missing
// symbols.
//
// Errors are reported with the exceptions of tolmek/data/data_error.h.
//
// With the with-names flag, the first token of each line names its variable
// in the across layout, and the first line holds the names of the variables
// in the column layout (that line adds no values); a name given twice keeps
// the later number.

#ifndef TOLMEK_DATA_DATA_READER_H_
#define TOLMEK_DATA_DATA_READER_H_

#include <map>
#include <string>
#include <vector>

#include "tolmek/data/data_file.h"
#include "tolmek/stream/symbol.h"
#include "tolmek/stream/symbolic_string.h"

class data_reader {
 public:
  // One symbol sequence per variable, in variable order.
  std::vector<std::vector<symbol>> sequences;
  // Variable name -> variable number; filled only with the with-names flag.
  std::map<std::string, int> name_index;
  // Messages about what was not read as a value (see read_text_data).
  std::vector<std::string> notes;

  // Symbolic data: each unsigned integer read is a symbol's value.
  // Throws DataFileError when `data_file` cannot be opened or read (a
  // readable empty file is fine: no variables), DataFormatError for a token
  // that is a number but no unsigned integer, and (every constructor) for a
  // file that is CSV.
  data_reader(std::string data_file, std::string layout,
              unsigned int data_length, bool with_names);

  // Continuous data, each variable quantized with its own partition
  // (partitions[k] for variable k). Throws DataFileError as above, and
  // PartitionTooSmallError for the first variable without a partition: in
  // the across layout at the start of its line (an empty line too), in the
  // column layout at its first value read.
  data_reader(std::string data_file, std::string layout,
              std::vector<std::vector<double>> partitions,
              unsigned int data_length, bool with_names);

  // Continuous data, every variable quantized with `partition`. With
  // `derivative`, each variable keeps a running value p (0.0 at its start):
  // a value x is quantized as d = x - p and p becomes d + p. Every line of
  // the across layout is its own variable and so starts from 0.0; every
  // column of the column layout keeps its own p; a missing value and the
  // value after it are missing. Throws as above.
  data_reader(std::string data_file, std::string layout,
              std::vector<double> partition, unsigned int data_length,
              bool with_names, bool derivative);

  // One stream per sequence, in order, each with the alphabet size of its
  // distinct symbols (not of the partition). Changes nothing; may be repeated.
  std::vector<Symbolic_string_> getsymbolic_string_vector() const;
};

// The text format read as `request` says (its format, columns and header
// settings play no part). Every variable's thresholds are the partition that
// quantized it; with kBins, the quantiles of its values (of its differences
// with derivative reading). Throws as the constructors do.
DataReading read_text_data(const DataRequest& request);

// The symbol of `x` against the thresholds of `partition`: the position of
// the first threshold greater than x, or the number of thresholds when none
// is. For ascending thresholds a value on a threshold falls into the upper
// bin; an empty partition gives 0 for every value.
symbol quantize(double x, const std::vector<double>& partition);

#endif  // TOLMEK_DATA_DATA_READER_H_
