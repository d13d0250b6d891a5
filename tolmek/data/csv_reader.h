// Reading CSV and TSV data files as spreadsheets, pandas and R write them:
// each row is a time step and each column a variable.
//
// Syntax (RFC 4180, parsed by libcsv): fields are separated by the
// delimiter; a field in double quotes may hold delimiters, line breaks and
// doubled quotes (""). A quote inside a field that does not start with one,
// text after a closing quote and a quote never closed are refused. The CSV
// delimiter is a comma, or a semicolon when the first row has semicolons and
// no comma outside quotes; with a semicolon, a comma in a number is its
// decimal mark ("1,5"). The TSV delimiter is a tab. A UTF-8 byte-order mark
// at the start of the file is skipped, a carriage return before a line feed
// belongs to the line end, lines starting with '#' or '%' (not inside a
// quoted field) are comments and blank lines are skipped. Blanks around a
// field are not part of it.
//
// Cells: a decimal number is a value; an empty cell and the tokens NA, NaN,
// N/A and null (any letter case) are missing values, which keep their time
// step (kMissingSymbol); anything else is text. Symbolic data take unsigned
// integers below 4294967295 written in digits; a cell holding a number of
// another form ("0.5", "-1", "1e3") is refused, naming the file, line and
// cell.
//
// Header: the first row holds the variables' names when any of its fields is
// neither a number nor a missing value (`detect_header` false reads it as
// data). Without a header, and for an empty header field, a variable is named
// by its column number, counted from 0.
//
// Variables: with a column list (`columns` of the request), the columns it
// names, in its order; a listed column holding text is refused. Without one,
// every column in file order except these, each left out with one note: a
// column with text in any cell read (a date, a label); a column without any
// value; and a first column whose header name is empty, which is where R's
// write.csv and pandas' to_csv put row names. Two variables of one name are
// refused.
//
// Rows: a row with fewer fields than the header (or the first row) has
// missing values in the rest, with one warning per file; a row with more
// fields that are not empty is refused. `data_length` bounds the number of
// rows read.

#ifndef TOLMEK_DATA_CSV_READER_H_
#define TOLMEK_DATA_CSV_READER_H_

#include "tolmek/data/data_file.h"

// Reads request.path as CSV (DataFormat::kCsv) or TSV (kTsv); `layout`
// plays no part. Throws DataFileError, PartitionTooSmallError (a variable
// beyond the partitions, the line being the first data row's) and
// DataFormatError (malformed quoting, a wide row, a refused cell or column
// list, duplicate names), each naming the file.
DataReading read_csv_data(const DataRequest& request);

#endif  // TOLMEK_DATA_CSV_READER_H_
