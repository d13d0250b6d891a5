/*
 * Reads a delimited text file into one sequence of symbols per chosen column. read_csv_data builds
 * a CsvReading, and its read() walks the file line by line, skipping blank and comment lines
 * outside records and picking the delimiter from the first remaining line. Each record goes either
 * through split_plain or the libcsv Parser, and both feed the same field() and record() callbacks.
 * The first record is buffered until record() decides whether it is a header and sets up columns_
 * and order_. Later cells go to cell(), which stores, quantizes or drops its column, and end_row
 * pads short rows. variables() then picks the columns, checks their names and builds the
 * DataReading.
 */
#include "tolmek/data/csv_reader.h"

#include <csv.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tolmek/data/data_error.h"
#include "tolmek/data/data_reader.h"
#include "tolmek/data/line_reader.h"
#include "tolmek/data/quantization.h"
#include "tolmek/data/token_scan.h"

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Cells and names quoted in messages are cut to this many characters.
constexpr std::size_t kQuotedLength = 40;

// Header names listed in a message about a column list, at most.
constexpr std::size_t kNamesListed = 20;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Only spaces and tabs count as blanks: trim("\t 3 ") gives "3".
std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// A 50-character cell shows as its first 40 characters followed by "..." inside the quotes.
std::string quoted(std::string_view text) {
  if (text.size() <= kQuotedLength) return "'" + std::string(text) + "'";
  return "'" + std::string(text.substr(0, kQuotedLength)) + "...'";
}

// What a cell holds.
enum class Cell {
  kValue,
  kMissing,
  kText,
  kNotUnsigned,  // symbolic data: a number, but no unsigned integer
  kReserved,     // symbolic data: the value that marks missing values
};

// With a decimal comma, "1,5" reads as "1.5": exactly one comma, no point.
bool with_decimal_point(std::string_view cell, std::string& out) {
  const std::size_t comma = cell.find(',');
  if (comma == std::string_view::npos ||
      cell.find(',', comma + 1) != std::string_view::npos ||
      cell.find('.') != std::string_view::npos)
    return false;
  out.assign(cell);
  out[comma] = '.';
  return true;
}

// A cell counts only when the scan ends exactly at its end, so characters left after a number make
// it fail.
bool whole_number(std::string_view cell, double& v) {
  std::size_t pos = 0;
  return scan_double(cell, pos, v) && pos == cell.size();
}

// The order matters: an empty cell is missing, then a plain number, then a decimal-comma retry,
// and only a cell that reads as no number can be a missing token or text.
Cell read_double(std::string_view cell, bool decimal_comma, double& v) {
  cell = trim(cell);
  if (cell.empty()) return Cell::kMissing;
  if (whole_number(cell, v)) return Cell::kValue;
  std::string pointed;
  if (decimal_comma && with_decimal_point(cell, pointed) &&
      whole_number(pointed, v))
    return Cell::kValue;
  return is_missing_token(cell) ? Cell::kMissing : Cell::kText;
}

// Returns kValue for digits below kMissingSymbol and kReserved for exactly kMissingSymbol; another
// numeric form gives kNotUnsigned and anything else kText.
Cell read_unsigned(std::string_view cell, bool decimal_comma,
                   std::uint32_t& v) {
  cell = trim(cell);
  if (cell.empty() || is_missing_token(cell)) return Cell::kMissing;
  std::uint64_t value = 0;
  std::size_t i = 0;
  // The loop stops at the first non-digit or once value passes kMissingSymbol, so a long digit run
  // leaves i short of the size and is not a value.
  for (; i < cell.size() && is_digit(cell[i]) && value <= kMissingSymbol; ++i)
    value = value * 10 + static_cast<std::uint64_t>(cell[i] - '0');
  if (i == cell.size() && value < kMissingSymbol) {
    v = static_cast<std::uint32_t>(value);
    return Cell::kValue;
  }
  if (i == cell.size() && value == kMissingSymbol) return Cell::kReserved;
  std::string pointed;
  // A cell that decimal_number_end spans end to end, directly or after its decimal comma becomes a
  // point, is a number that the caller refuses; anything else is text.
  if (decimal_number_end(cell, 0) == cell.size() ||
      (decimal_comma && with_decimal_point(cell, pointed) &&
       decimal_number_end(pointed, 0) == pointed.size()))
    return Cell::kNotUnsigned;
  return Cell::kText;
}

// True when `line` holds semicolons and no comma outside double quotes.
bool semicolon_delimited(std::string_view line) {
  bool quoted_part = false;
  bool semicolon = false;
  for (char c : line) {
    if (c == '"') quoted_part = !quoted_part;
    if (quoted_part) continue;
    if (c == ',') return false;
    semicolon = semicolon || c == ';';
  }
  return semicolon;
}

int is_csv_space(unsigned char c) { return c == ' ' || c == '\t'; }
// In TSV the tab is the delimiter, so only a space may be stripped around a field.
int is_tsv_space(unsigned char c) { return c == ' '; }
// Line ends are split off before parsing; only the line feed put back
// between two lines ends a record.
int is_line_feed(unsigned char c) { return c == '\n'; }

// A libcsv parser that calls `Sink::field(std::string_view)` and
// `Sink::record()`. The callbacks run inside C code: nothing may be thrown
// through it, so they keep the first exception and the parse hands it on.
template <typename Sink>
class Parser {
 public:
  Parser(Sink& sink, char delimiter, bool tab_delimited) : sink_(sink) {
    // CSV_STRICT refuses stray quotes, CSV_STRICT_FINI makes csv_fini fail on an unclosed quote,
    // and a failed init is reported as out of memory.
    if (csv_init(&parser_, CSV_STRICT | CSV_STRICT_FINI) != 0)
      throw std::bad_alloc();
    csv_set_delim(&parser_, static_cast<unsigned char>(delimiter));
    csv_set_space_func(&parser_, tab_delimited ? is_tsv_space : is_csv_space);
    csv_set_term_func(&parser_, is_line_feed);
  }
  ~Parser() { csv_free(&parser_); }
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  // Parses `text`; false on malformed quoting. Rethrows what a callback threw.
  bool parse(std::string_view text) {
    // csv_parse returns the bytes it consumed, so fewer than text.size() means a syntax error. A
    // stored sink exception is rethrown before that status is looked at.
    const std::size_t done = csv_parse(&parser_, text.data(), text.size(),
                                       on_field, on_record, this);
    rethrow();
    return done == text.size();
  }
  // Ends the last record; false when a quoted field is still open.
  bool finish() {
    const int status = csv_fini(&parser_, on_field, on_record, this);
    rethrow();
    return status == 0;
  }
  bool out_of_memory() { return csv_error(&parser_) == CSV_ENOMEM; }

 private:
  static void on_field(void* data, std::size_t size, void* self) {
    auto* p = static_cast<Parser*>(self);
    // After the first exception, later callbacks are ignored, so the sink sees nothing past a
    // failed field while libcsv finishes the chunk.
    if (p->error_) return;
    try {
      // An empty field gets a pointer to a literal, so the string_view never holds a pointer
      // libcsv may not have set.
      const char* text = size == 0 ? "" : static_cast<const char*>(data);
      p->sink_.field(std::string_view(text, size));
    } catch (...) {
      p->error_ = std::current_exception();
    }
  }
  static void on_record(int, void* self) {
    auto* p = static_cast<Parser*>(self);
    if (p->error_) return;
    try {
      p->sink_.record();
    } catch (...) {
      p->error_ = std::current_exception();
    }
  }
  void rethrow() {
    // exchange clears error_, so an exception is rethrown only once.
    if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
  }

  Sink& sink_;
  csv_parser parser_{};
  std::exception_ptr error_;
};

// Collects the fields of records as strings (the first row, a column list).
struct RecordCollector {
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> current;
  void field(std::string_view text) { current.emplace_back(text); }
  // exchange moves the finished record out and leaves current empty for the next one.
  void record() { records.push_back(std::exchange(current, {})); }
};

// One column of the file while it is read.
struct Column {
  std::string name;   // the header field, trimmed; "" without header
  bool read = false;  // its cells are read
  // Set only for an unnamed first header field without a column list; such a column is not read.
  bool row_labels = false;
  bool text = false;  // a cell held text
  // Line and trimmed text of the first text cell, kept for the note in variables().
  std::size_t text_line = 0;
  std::string text_cell;
  // True once any cell read as a value; missing cells do not set it.
  bool has_value = false;
  std::vector<double> values;   // continuous data; NaN for missing
  std::vector<symbol> symbols;  // symbolic data, or quantized as read
  Differencer differencer;      // derivative reading as read
};

// Holds the request and its path by reference, so the request must outlive the reading; one
// instance reads one file once.
class CsvReading {
 public:
  explicit CsvReading(const DataRequest& request)
      : request_(request),
        path_(request.path),
        symbolic_(request.quantization.kind == Quantization::Kind::kSymbolic),
        quantize_now_(request.quantization.kind ==
                      Quantization::Kind::kCommonPartition),
        tab_(request.format == DataFormat::kTsv) {}

  DataReading read();

  // The parser's callbacks.
  void field(std::string_view text);
  void record();

 private:
  [[noreturn]] void fail(std::size_t line, const std::string& problem) const {
    throw DataFormatError(path_, line, problem);
  }
  std::string describe(std::size_t column) const;
  void start_columns(const std::vector<std::string>& first, bool header);
  void choose_listed_columns();
  // A record on one line without quotes, split without the parser: the
  // parser would give the same fields (blanks around them aside, which every
  // reader of a field trims) at several times the cost.
  void split_plain(std::string_view line, char delimiter);
  void cell(std::size_t column, std::string_view text);
  symbol quantize_one(Column& col, double x) const;
  void end_row(std::size_t fields);
  DataReading variables();

  const DataRequest& request_;
  const std::string& path_;
  const bool symbolic_;
  // A common partition quantizes each cell as it is read: its symbols do not
  // depend on the variable's number nor on its other values.
  const bool quantize_now_;
  const bool tab_;
  // Set in read() before any field is classified, true exactly when the delimiter is a semicolon.
  bool decimal_comma_ = false;
  bool listed_ = false;

  std::size_t line_ = 0;         // the line being parsed
  std::size_t record_line_ = 0;  // the line the record started on
  // The first record is buffered in first_fields_ because the header decision needs all of its
  // fields.
  bool first_record_ = true;
  std::vector<std::string> first_fields_;
  // Set by record(), so read() can tell whether a parsed line closed its record or a quoted field
  // runs on.
  bool record_ended_ = false;

  std::vector<Column> columns_;
  std::vector<std::size_t> order_;  // the columns in variable order
  std::size_t field_ = 0;           // the next field of the current row
  std::size_t rows_ = 0;
  std::size_t first_data_line_ = 0;
  // Only the first short row's line and field count are kept, for the single warning.
  std::size_t short_rows_ = 0;
  std::size_t first_short_line_ = 0;
  std::size_t first_short_fields_ = 0;
};

std::string CsvReading::describe(std::size_t column) const {
  const std::string& name = columns_[column].name;
  return "column " + std::to_string(column) +
         (name.empty() ? std::string() : " " + quoted(name));
}

void CsvReading::field(std::string_view text) {
  // Fields of the first record wait until record() has set up the columns.
  if (first_record_) {
    first_fields_.emplace_back(text);
    return;
  }
  const std::size_t column = field_++;
  if (column < columns_.size()) {
    if (columns_[column].read) cell(column, text);
    return;
  }
  // Extra fields are allowed only when blank. With a three-field first row, "1,2,3," passes, while
  // "1,2,3,4" fails naming field 3.
  if (!trim(text).empty()) {
    fail(record_line_,
         "row with more than " + std::to_string(columns_.size()) + " fields (" +
             quoted(trim(text)) + " in field " + std::to_string(column) +
             ") where the first row has " + std::to_string(columns_.size()));
  }
}

void CsvReading::record() {
  record_ended_ = true;
  if (!first_record_) {
    end_row(field_);
    return;
  }
  first_record_ = false;
  bool header = false;
  // Any first-row field that reads as text makes a header: "time,x" is one, while "1,NA" is data.
  // decimal_comma_ is already set here.
  if (request_.detect_header) {
    for (const std::string& f : first_fields_) {
      double v = 0.0;
      header = header || read_double(f, decimal_comma_, v) == Cell::kText;
    }
  }
  start_columns(first_fields_, header);
  // Without a header the first row is data, but a zero data_length reads no row at all.
  if (!header && request_.data_length > 0) {
    for (std::size_t c = 0; c < first_fields_.size(); ++c) {
      if (columns_[c].read) cell(c, first_fields_[c]);
    }
    end_row(first_fields_.size());
  }
  first_fields_.clear();
}

void CsvReading::start_columns(const std::vector<std::string>& first,
                               bool header) {
  // The first row fixes the column count for the whole file.
  columns_.resize(first.size());
  for (std::size_t c = 0; c < first.size(); ++c) {
    if (header) columns_[c].name = std::string(trim(first[c]));
    columns_[c].read = true;
  }
  if (listed_) {
    choose_listed_columns();
    return;
  }
  // This applies only without a column list, because a listed column is chosen by name or number.
  if (header && !columns_.empty() && columns_[0].name.empty()) {
    columns_[0].row_labels = true;
    columns_[0].read = false;
  }
  for (std::size_t c = 0; c < columns_.size(); ++c) order_.push_back(c);
}

void CsvReading::choose_listed_columns() {
  const std::string& list = request_.columns;
  const std::string option = "--columns " + quoted(list);
  // The list is split with the CSV parser, so a quoted name may hold commas. Only its first record
  // is used, so anything after a line feed is ignored.
  RecordCollector entries;
  {
    Parser<RecordCollector> parser(entries, ',', false);
    if (!parser.parse(list) || !parser.finish())
      fail(0, option + ": malformed quoting in the list");
  }
  // Every column starts unread and is switched on entry by entry, so order_ follows the list.
  for (auto& column : columns_) column.read = false;
  std::vector<std::string> names;
  if (!entries.records.empty()) names = entries.records.front();
  for (const std::string& raw : names) {
    const std::string_view entry = trim(raw);
    if (entry.empty()) fail(0, option + ": an empty entry");
    std::size_t found = columns_.size();
    // A name match is tried first and fails when two columns carry the entry's name.
    for (std::size_t c = 0; c < columns_.size(); ++c) {
      if (columns_[c].name != entry) continue;
      if (found != columns_.size()) {
        fail(0, option + ": columns " + std::to_string(found) + " and " +
                    std::to_string(c) + " are both named " + quoted(entry));
      }
      found = c;
    }
    // Under 10 digits fits stoul without overflow. A number is taken as a column index only when
    // no column bears it as a name, so "3" picks a header named "3" before column 3.
    const bool number =
        entry.find_first_not_of("0123456789") == std::string_view::npos &&
        entry.size() < 10;
    if (found == columns_.size() && number) {
      found = static_cast<std::size_t>(std::stoul(std::string(entry)));
      if (found >= columns_.size()) {
        fail(0, option + ": column " + std::string(entry) +
                    " is beyond the file's " + std::to_string(columns_.size()) +
                    " columns (0 to " + std::to_string(columns_.size() - 1) +
                    ")");
      }
    }
    if (found == columns_.size()) {
      std::string known;
      std::size_t listed = 0;
      for (const Column& column : columns_) {
        if (column.name.empty()) continue;
        // After 20 names have been appended, the 21st adds ", ..." instead.
        if (listed++ == kNamesListed) {
          known += ", ...";
          break;
        }
        known += (known.empty() ? "" : ", ") + quoted(column.name);
      }
      fail(0, option + ": no column named " + quoted(entry) +
                  (known.empty() ? std::string(" (the file has no header)")
                                 : "; the header names " + known));
    }
    if (columns_[found].read)
      fail(0, option + ": " + describe(found) + " is listed twice");
    columns_[found].read = true;
    order_.push_back(found);
  }
  if (order_.empty()) fail(0, option + ": no column listed");
}

symbol CsvReading::quantize_one(Column& col, double x) const {
  const Quantization& q = request_.quantization;
  // The differencer keeps state across rows, so cells must reach it in row order. A NaN, from a
  // missing cell or from the differencer, becomes kMissingSymbol.
  if (q.derivative) x = col.differencer.next(x);
  return std::isnan(x) ? symbol(kMissingSymbol) : quantize(x, q.partition);
}

void CsvReading::cell(std::size_t column, std::string_view text) {
  Column& col = columns_[column];
  Cell kind;
  if (symbolic_) {
    std::uint32_t v = 0;
    kind = read_unsigned(text, decimal_comma_, v);
    if (kind == Cell::kValue) col.symbols.push_back(symbol(v));
    if (kind == Cell::kMissing) col.symbols.push_back(symbol(kMissingSymbol));
  } else {
    double v = 0.0;
    kind = read_double(text, decimal_comma_, v);
    // A missing cell is kept as NaN so that it holds its time step.
    if (kind == Cell::kMissing) v = std::numeric_limits<double>::quiet_NaN();
    if (kind == Cell::kValue || kind == Cell::kMissing) {
      if (quantize_now_) {
        col.symbols.push_back(quantize_one(col, v));
      } else {
        col.values.push_back(v);
      }
    }
  }
  // fail never returns, so the refusing cases do not fall through.
  switch (kind) {
    case Cell::kValue:
      col.has_value = true;
      return;
    case Cell::kMissing:
      return;
    case Cell::kNotUnsigned:
      fail(record_line_, quoted(trim(text)) + " in " + describe(column) +
                             " is not an unsigned integer; symbolic data "
                             "(-T symbolic) hold unsigned integers");
    case Cell::kReserved:
      fail(record_line_, quoted(trim(text)) + " in " + describe(column) +
                             " is no symbol: that value marks missing values");
    case Cell::kText:
      break;
  }
  // A listed column cannot be dropped, so its text is an error.
  if (listed_) {
    fail(record_line_, describe(column) + ", listed with --columns, holds " +
                           quoted(trim(text)) +
                           ", which is neither a number nor a missing value");
  }
  // Dropping the column: later cells and pads skip it because read is false, its storage is freed,
  // and the first text cell is kept for the note.
  col.read = false;
  col.text = true;
  col.text_line = record_line_;
  col.text_cell = std::string(trim(text));
  std::vector<double>().swap(col.values);
  std::vector<symbol>().swap(col.symbols);
}

void CsvReading::end_row(std::size_t fields) {
  // A short row gets missing values in the rest. With four columns, "1,2" pads columns 2 and 3 and
  // counts one short row.
  if (fields < columns_.size()) {
    if (short_rows_++ == 0) {
      first_short_line_ = record_line_;
      first_short_fields_ = fields;
    }
    for (std::size_t c = fields; c < columns_.size(); ++c) {
      if (columns_[c].read) cell(c, std::string_view());
    }
  }
  // first_data_line_ is the line named when the partitions run out in variables().
  if (rows_++ == 0) first_data_line_ = record_line_;
  field_ = 0;
}

void CsvReading::split_plain(std::string_view line, char delimiter) {
  // "a,,b" gives "a", "" and "b", and a trailing delimiter gives an empty last field. At npos,
  // substr takes the rest of the line.
  for (std::size_t start = 0;;) {
    const std::size_t end = line.find(delimiter, start);
    field(line.substr(start, end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  record();
}

DataReading CsvReading::read() {
  listed_ = !request_.columns.empty();
  LineReader lines(path_);
  std::string_view line;
  char delimiter = tab_ ? '\t' : ',';
  std::unique_ptr<Parser<CsvReading>> parser;
  bool in_record = false;
  // Lines are read until data_length rows are stored, but always until the first record has ended,
  // since it may be a header.
  while ((first_record_ || rows_ < request_.data_length) && lines.next(line)) {
    line_ = lines.line_number();
    if (line_ == 1 && line.substr(0, kByteOrderMark.size()) == kByteOrderMark)
      line.remove_prefix(kByteOrderMark.size());
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Blank and comment lines are skipped only between records; inside a quoted field a '#' line
    // is content.
    if (!in_record) {
      const bool blank =
          line.find_first_not_of(tab_ ? " " : " \t") == std::string_view::npos;
      if (blank || line.front() == '#' || line.front() == '%') continue;
      record_line_ = line_;
    }
    // The delimiter is chosen once, from the first non-skipped line.
    if (!parser) {
      if (!tab_ && semicolon_delimited(line)) delimiter = ';';
      decimal_comma_ = delimiter == ';';
      parser = std::make_unique<Parser<CsvReading>>(*this, delimiter, tab_);
    }
    // A line with no quote that starts a record can be split directly.
    if (!in_record && line.find('"') == std::string_view::npos) {
      split_plain(line, delimiter);
      continue;
    }
    record_ended_ = false;
    // Line ends were stripped, so "\n" is fed to end the record, or to put a line break inside a
    // quoted field that is still open.
    if (!parser->parse(line) || !parser->parse("\n")) {
      if (parser->out_of_memory()) throw std::bad_alloc();
      fail(line_,
           "malformed quoting: a double quote inside a field that does not "
           "start with one, or text after a closing quote (a field holding "
           "quotes is written in double quotes, each quote doubled)");
    }
    in_record = !record_ended_;
  }
  // in_record here means the file ended inside a quoted field; rows are counted only at record
  // ends, so the length bound cannot stop the loop mid-record.
  if (parser && in_record && !parser->finish()) {
    fail(record_line_, "a quoted field opened here is never closed");
  }
  // With a column list, an empty file is refused rather than read as having no variables.
  if (listed_ && first_record_) {
    fail(0, "--columns " + quoted(request_.columns) +
                ": the file holds no row to pick columns from");
  }
  return variables();
}

DataReading CsvReading::variables() {
  DataReading out;
  if (short_rows_ > 0) {
    out.notes.push_back(
        "warning: " + path_ + ", line " + std::to_string(first_short_line_) +
        ": " + std::to_string(first_short_fields_) + " field" +
        (first_short_fields_ == 1 ? "" : "s") + " where the first row has " +
        std::to_string(columns_.size()) +
        "; the cells missing at its end are read as missing values (" +
        std::to_string(short_rows_) + " row" + (short_rows_ == 1 ? "" : "s") +
        " so)");
  }
  std::vector<std::size_t> chosen;
  for (std::size_t c : order_) {
    const Column& col = columns_[c];
    const std::string note = "note: " + path_ + ": " + describe(c);
    // Listed columns are always taken, even when they hold no value.
    if (listed_) {
      chosen.push_back(c);
    } else if (col.row_labels) {
      out.notes.push_back(note +
                          " has no name in the header and is taken for row "
                          "names: not a variable (--columns " +
                          std::to_string(c) + ",... reads it)");
    } else if (col.text) {
      out.notes.push_back(note + " holds text (" + quoted(col.text_cell) +
                          " on line " + std::to_string(col.text_line) +
                          "): not a variable");
    } else if (!col.has_value && rows_ > 0) {
      out.notes.push_back(note + " holds no value: not a variable");
    } else {
      chosen.push_back(c);
    }
  }
  for (std::size_t k = 0; k < chosen.size(); ++k) {
    const std::string& name = columns_[chosen[k]].name;
    // Unnamed columns are named by number, so a header "3" in column 0 and an unnamed column 3
    // clash here.
    out.names.push_back(name.empty() ? std::to_string(chosen[k]) : name);
    for (std::size_t other = 0; other < k; ++other) {
      if (out.names[other] != out.names[k]) continue;
      fail(0, "columns " + std::to_string(chosen[other]) + " and " +
                  std::to_string(chosen[k]) + " are both named " +
                  quoted(out.names[k]) +
                  "; variables need different names (pick columns with "
                  "--columns)");
    }
  }
  const Quantization& q = request_.quantization;
  for (std::size_t k = 0; k < chosen.size(); ++k) {
    Column& col = columns_[chosen[k]];
    // Symbolic data carry no thresholds, while quantizing as read records the common partition
    // once per variable.
    if (symbolic_ || quantize_now_) {
      out.sequences.push_back(std::move(col.symbols));
      if (quantize_now_) out.thresholds.push_back(q.partition);
      continue;
    }
    // k counts variables, not file columns.
    if (q.kind == Quantization::Kind::kPartitionPerVariable &&
        k >= q.partitions.size()) {
      throw PartitionTooSmallError(path_, first_data_line_, k,
                                   q.partitions.size());
    }
    out.thresholds.emplace_back();
    out.sequences.push_back(
        quantize_variable(col.values, q, k, out.thresholds.back()));
    // The raw values are freed once quantized.
    std::vector<double>().swap(col.values);
  }
  return out;
}

}  // namespace

DataReading read_csv_data(const DataRequest& request) {
  CsvReading reading(request);
  return reading.read();
}
