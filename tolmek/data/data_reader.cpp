#include "tolmek/data/data_reader.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <utility>

#include "tolmek/data/data_error.h"
#include "tolmek/data/line_reader.h"
#include "tolmek/data/quantization.h"
#include "tolmek/data/token_scan.h"

namespace {

constexpr double kMissingValue = std::numeric_limits<double>::quiet_NaN();

// Tokens quoted in messages are cut to this many characters.
constexpr std::size_t kQuotedTokenLength = 40;

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The white-space delimited token that starts at `start`.
std::string_view token_at(std::string_view line, std::size_t start) {
  std::size_t end = start;
  while (end < line.size() && !is_blank(line[end])) ++end;
  return line.substr(start, end - start);
}

std::string quoted(std::string_view token) {
  if (token.size() <= kQuotedTokenLength) return "'" + std::string(token) + "'";
  return "'" + std::string(token.substr(0, kQuotedTokenLength)) + "...'";
}

// The number of white-space delimited tokens from `start` on.
std::size_t tokens_from(std::string_view line, std::size_t start) {
  std::size_t count = 0;
  bool in_token = false;
  for (std::size_t i = start; i < line.size(); ++i) {
    const bool blank = is_blank(line[i]);
    if (!blank && !in_token) ++count;
    in_token = !blank;
  }
  return count;
}

// What the next token of a line is.
enum class Token {
  kValue,    // a number, stored
  kMissing,  // a missing-value token
  kEnd,      // nothing but blanks left
  kStop,     // anything else: the line's reading ends at `pos`
};

// Moves `pos` to the next token. A missing-value token counts only when it
// stands on its own, not when it follows a number ("3NA").
Token missing_or_start(std::string_view line, std::size_t& pos) {
  while (pos < line.size() && is_blank(line[pos])) ++pos;
  if (pos == line.size()) return Token::kEnd;
  if (pos == 0 || is_blank(line[pos - 1])) {
    const std::string_view word = token_at(line, pos);
    if (is_missing_token(word)) {
      pos += word.size();
      return Token::kMissing;
    }
  }
  return Token::kStop;
}

// Lines whose reading stopped at a token, and whether the file is CSV.
class LineStops {
 public:
  explicit LineStops(const std::string& path) : path_(path) {}

  // A line read, `tokens` of its tokens taken as values, stopped at `stop`
  // or (npos) not. It reads like a CSV row when it stops in a token holding
  // a comma or semicolon with at most one token before it.
  void add(std::string_view line, std::size_t line_number, std::size_t tokens,
           std::size_t stop) {
    if (tokens > 0 || stop != std::string_view::npos) ++nonempty_;
    if (stop == std::string_view::npos) return;
    // The white-space token the reading stopped in: a date such as
    // 2020-01-01,5 reads as three numbers before its comma, yet it is one
    // CSV row.
    std::size_t start = stop;
    while (start > 0 && !is_blank(line[start - 1])) --start;
    const std::size_t tokens_before =
        tokens_from(line, 0) - tokens_from(line, start);
    const std::string_view token = token_at(line, stop);
    if (tokens_before <= 1 &&
        token_at(line, start).find_first_of(",;") != std::string_view::npos)
      ++csv_like_;
    if (stopped_++ > 0) return;
    first_line_ = line_number;
    first_token_ = quoted(token);
    first_unread_ = tokens_from(line, stop);
  }

  // Throws when every line with a token read was CSV-like.
  void refuse_csv() const {
    if (nonempty_ == 0 || csv_like_ < nonempty_) return;
    throw DataFormatError(
        path_, 0,
        "every line stops at a comma or semicolon after at most one value: "
        "this is CSV, not white-space separated text; read it with --format "
        "csv (rows as time steps, columns as variables)");
  }

  void note(std::vector<std::string>& notes) const {
    if (stopped_ == 0) return;
    std::string text = "warning: " + path_ + ", line " +
                       std::to_string(first_line_) + ": reading stopped at " +
                       first_token_ + ", which is neither a number nor a " +
                       "missing value; " + std::to_string(first_unread_) +
                       " token" + (first_unread_ == 1 ? "" : "s") +
                       " of the line left unread";
    if (stopped_ > 1)
      text += " (" + std::to_string(stopped_ - 1) + " more line" +
              (stopped_ == 2 ? "" : "s") + " stopped early)";
    notes.push_back(text);
  }

 private:
  std::string path_;
  std::size_t nonempty_ = 0;
  std::size_t csv_like_ = 0;
  std::size_t stopped_ = 0;
  std::size_t first_line_ = 0;
  std::string first_token_;
  std::size_t first_unread_ = 0;
};

// How one kind of data is read and turned into symbols. Each kind provides
//   Token scan(std::string_view line, std::size_t& pos, Value& v,
//              std::size_t line_number);          // may throw
//   void check(std::size_t variable, std::size_t line);  // may throw
//   symbol to_symbol(std::size_t variable, Value v);
//   symbol missing(std::size_t variable);

// Continuous values: numbers as extraction reads them.
Token scan_double_token(std::string_view line, std::size_t& pos, double& v) {
  const Token t = missing_or_start(line, pos);
  if (t != Token::kStop) return t;
  std::size_t end = pos;
  if (!scan_double(line, end, v)) return Token::kStop;
  pos = end;
  return Token::kValue;
}

struct SymbolicValues {
  using Value = unsigned int;
  const std::string& path;

  Token scan(std::string_view line, std::size_t& pos, Value& v,
             std::size_t line_number) const {
    const Token t = missing_or_start(line, pos);
    if (t != Token::kStop) return t;
    const std::size_t end = decimal_number_end(line, pos);
    if (end == pos) return Token::kStop;
    std::uint64_t value = 0;
    bool digits_only = true;
    for (std::size_t i = pos; i < end && digits_only; ++i) {
      digits_only = is_digit(line[i]);
      value = value * 10 + static_cast<std::uint64_t>(line[i] - '0');
      digits_only = digits_only && value <= 0xFFFFFFFFu;
    }
    if (!digits_only) {
      throw DataFormatError(path, line_number,
                            quoted(token_at(line, pos)) +
                                " is not an unsigned integer; symbolic data "
                                "(-T symbolic) hold unsigned integers");
    }
    if (value == kMissingSymbol) {
      throw DataFormatError(path, line_number,
                            quoted(token_at(line, pos)) +
                                " is no symbol: that value marks missing "
                                "values");
    }
    v = static_cast<Value>(value);
    pos = end;
    return Token::kValue;
  }
  void check(std::size_t, std::size_t) const {}
  symbol to_symbol(std::size_t, Value v) const { return symbol(v); }
  symbol missing(std::size_t) const { return symbol(kMissingSymbol); }
};

struct CommonPartitionValues {
  using Value = double;
  std::vector<double> partition;
  bool derivative = false;
  std::vector<Differencer> differencers;  // one per variable

  Token scan(std::string_view line, std::size_t& pos, Value& v,
             std::size_t) const {
    return scan_double_token(line, pos, v);
  }
  void check(std::size_t, std::size_t) const {}
  symbol to_symbol(std::size_t variable, Value x) {
    if (!derivative) return quantize(x, partition);
    const double d = differencer(variable).next(x);
    return std::isnan(d) ? symbol(kMissingSymbol) : quantize(d, partition);
  }
  symbol missing(std::size_t variable) {
    if (derivative) differencer(variable).next(kMissingValue);
    return symbol(kMissingSymbol);
  }
  Differencer& differencer(std::size_t variable) {
    if (variable >= differencers.size()) differencers.resize(variable + 1);
    return differencers[variable];
  }
};

struct PerVariablePartitionValues {
  using Value = double;
  const std::string& path;
  std::vector<std::vector<double>> partitions;

  Token scan(std::string_view line, std::size_t& pos, Value& v,
             std::size_t) const {
    return scan_double_token(line, pos, v);
  }
  void check(std::size_t variable, std::size_t line) const {
    if (variable >= partitions.size())
      throw PartitionTooSmallError(path, line, variable, partitions.size());
  }
  symbol to_symbol(std::size_t variable, Value x) const {
    return quantize(x, partitions[variable]);
  }
  symbol missing(std::size_t) const { return symbol(kMissingSymbol); }
};

// Keeps every value (NaN for missing) to quantize once the variable is
// complete; the symbols stored meanwhile are placeholders.
struct KeptValues {
  using Value = double;
  std::vector<std::vector<double>> values;  // one per variable

  Token scan(std::string_view line, std::size_t& pos, Value& v,
             std::size_t) const {
    return scan_double_token(line, pos, v);
  }
  void check(std::size_t, std::size_t) const {}
  symbol to_symbol(std::size_t variable, Value x) {
    of(variable).push_back(x);
    return symbol(0);
  }
  symbol missing(std::size_t variable) {
    of(variable).push_back(kMissingValue);
    return symbol(kMissingSymbol);
  }
  std::vector<double>& of(std::size_t variable) {
    if (variable >= values.size()) values.resize(variable + 1);
    return values[variable];
  }
};

struct Reading {
  std::vector<std::vector<symbol>> sequences;
  std::map<std::string, int> name_index;
  std::vector<std::string> notes;
};

template <typename Values>
void read_across(LineReader& lines, unsigned int data_length, bool with_names,
                 Values& values, LineStops& stops, Reading& out) {
  std::string_view line;
  while (lines.next(line)) {
    const std::size_t k = out.sequences.size();
    values.check(k, lines.line_number());
    std::size_t pos = 0;
    std::string_view name;
    if (with_names && scan_word(line, pos, name))
      out.name_index[std::string(name)] = static_cast<int>(k);
    std::vector<symbol> seq;
    typename Values::Value v{};
    std::size_t stop = std::string_view::npos;
    while (seq.size() < data_length) {
      const Token t = values.scan(line, pos, v, lines.line_number());
      if (t == Token::kEnd) break;
      if (t == Token::kStop) {
        stop = pos;
        break;
      }
      seq.push_back(t == Token::kValue ? values.to_symbol(k, v)
                                       : values.missing(k));
    }
    stops.add(line, lines.line_number(), seq.size(), stop);
    out.sequences.push_back(std::move(seq));
  }
}

template <typename Values>
void read_columns(LineReader& lines, unsigned int data_length, bool with_names,
                  Values& values, LineStops& stops, Reading& out) {
  std::string_view line;
  if (with_names && lines.next(line)) {
    std::size_t pos = 0;
    std::string_view name;
    for (int j = 0; scan_word(line, pos, name); ++j)
      out.name_index[std::string(name)] = j;
  }
  auto& seqs = out.sequences;
  // Variable 0 gets a value from every line that has one, so it is the
  // longest and its length alone bounds the reading.
  while ((seqs.empty() ? data_length > 0 : seqs[0].size() < data_length) &&
         lines.next(line)) {
    std::size_t pos = 0;
    typename Values::Value v{};
    std::size_t j = 0;
    std::size_t stop = std::string_view::npos;
    for (;; ++j) {
      const Token t = values.scan(line, pos, v, lines.line_number());
      if (t == Token::kEnd) break;
      if (t == Token::kStop) {
        stop = pos;
        break;
      }
      values.check(j, lines.line_number());
      if (j == seqs.size()) seqs.emplace_back();
      seqs[j].push_back(t == Token::kValue ? values.to_symbol(j, v)
                                           : values.missing(j));
    }
    stops.add(line, lines.line_number(), j, stop);
  }
}

template <typename Values>
Reading read_data(const std::string& path, const std::string& layout,
                  unsigned int data_length, bool with_names, Values& values) {
  LineReader lines(path);
  LineStops stops(path);
  Reading out;
  if (layout == "across") {
    read_across(lines, data_length, with_names, values, stops, out);
  } else {
    read_columns(lines, data_length, with_names, values, stops, out);
  }
  stops.refuse_csv();
  stops.note(out.notes);
  // Appending leaves up to half of each sequence unused; hand back exactly
  // one symbol's worth of memory per value.
  for (auto& seq : out.sequences) seq.shrink_to_fit();
  return out;
}

void take(Reading&& r, data_reader& reader) {
  reader.sequences = std::move(r.sequences);
  reader.name_index = std::move(r.name_index);
  reader.notes = std::move(r.notes);
}

}  // namespace

data_reader::data_reader(std::string data_file, std::string layout,
                         unsigned int data_length, bool with_names) {
  SymbolicValues values{data_file};
  take(read_data(data_file, layout, data_length, with_names, values), *this);
}

data_reader::data_reader(std::string data_file, std::string layout,
                         std::vector<std::vector<double>> partitions,
                         unsigned int data_length, bool with_names) {
  PerVariablePartitionValues values{data_file, std::move(partitions)};
  take(read_data(data_file, layout, data_length, with_names, values), *this);
}

data_reader::data_reader(std::string data_file, std::string layout,
                         std::vector<double> partition,
                         unsigned int data_length, bool with_names,
                         bool derivative) {
  CommonPartitionValues values{std::move(partition), derivative, {}};
  take(read_data(data_file, layout, data_length, with_names, values), *this);
}

std::vector<Symbolic_string_> data_reader::getsymbolic_string_vector() const {
  std::vector<Symbolic_string_> streams;
  streams.reserve(sequences.size());
  for (const auto& seq : sequences) {
    // The stream constructor takes its sequence by reference but only copies
    // it, so the reader stays unchanged.
    streams.emplace_back(const_cast<std::vector<symbol>&>(seq));
  }
  return streams;
}

DataReading read_text_data(const DataRequest& request) {
  using Kind = Quantization::Kind;
  const Quantization& q = request.quantization;
  const std::string& path = request.path;
  DataReading out;
  Reading r;
  if (q.kind == Kind::kBins) {
    KeptValues values;
    r = read_data(path, request.layout, request.data_length, false, values);
    values.values.resize(r.sequences.size());
    for (std::size_t k = 0; k < r.sequences.size(); ++k) {
      out.thresholds.emplace_back();
      r.sequences[k] =
          quantize_variable(values.values[k], q, k, out.thresholds.back());
    }
  } else if (q.kind == Kind::kSymbolic) {
    SymbolicValues values{path};
    r = read_data(path, request.layout, request.data_length, false, values);
  } else {
    if (q.kind == Kind::kPartitionPerVariable) {
      PerVariablePartitionValues values{path, q.partitions};
      r = read_data(path, request.layout, request.data_length, false, values);
    } else {
      CommonPartitionValues values{q.partition, q.derivative, {}};
      r = read_data(path, request.layout, request.data_length, false, values);
    }
    for (std::size_t k = 0; k < r.sequences.size(); ++k)
      out.thresholds.push_back(q.kind == Kind::kPartitionPerVariable
                                   ? q.partitions[k]
                                   : q.partition);
  }
  out.sequences = std::move(r.sequences);
  out.notes = std::move(r.notes);
  return out;
}

symbol quantize(double x, const std::vector<double>& partition) {
  std::size_t i = 0;
  while (i < partition.size() && !(partition[i] > x)) ++i;
  return symbol(static_cast<std::uint32_t>(i));
}
