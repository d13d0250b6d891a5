// The result table: one row per (source, target, delay) of an analysis,
// skipped and failed runs included, with the variables' names. Written as
// CSV or TSV by TableSink; the rows are also what other front ends hand to
// their users.

#ifndef TOLMEK_ANALYSIS_RESULT_TABLE_H_
#define TOLMEK_ANALYSIS_RESULT_TABLE_H_

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "tolmek/analysis/sinks.h"
#include "tolmek/analysis/sweep.h"

// One row of the table. Members are named as the table's columns. A value
// that does not exist is NaN (doubles) or empty (states); its field is
// empty.
struct TableRow {
  std::string source;  // the variables' names (the indices as text when
  std::string target;  // they have none)
  unsigned int source_index = 0;
  unsigned int target_index = 0;
  unsigned int delay = 0;
  double gamma = std::numeric_limits<double>::quiet_NaN();
  double p_value = std::numeric_limits<double>::quiet_NaN();
  double mrgeps = std::numeric_limits<double>::quiet_NaN();  // merge threshold
  double annerr = std::numeric_limits<double>::quiet_NaN();  // annihilation
  std::optional<std::size_t> states;  // states of the chosen model
  std::size_t length = 0;             // aligned valid positions the run used
  // "ok" (the run finished), "skipped" (the target is too short for the
  // delay, or no position is valid) or "failed" (the inference threw).
  std::string status;
};

// The column names, in table order: source, target, source_index,
// target_index, delay, gamma, p_value, mrgeps, annerr, states, length,
// status.
const std::vector<std::string>& table_columns();

// Calls `visit` with every row of `result`, ordered by source index, then
// target index, then delay: per selected pair, one row per delay of the
// range. Observed runs give rows with their status; a delay without a task
// in the plan (the target is too short for it) gives a skipped row. A task
// that never ran because the sweep was stopped gives no row. Writing rows
// as they come keeps memory flat for huge tables.
void visit_table_rows(const SweepResult& result,
                      const std::function<void(const TableRow&)>& visit);

// Every row of visit_table_rows, in its order.
std::vector<TableRow> table_rows(const SweepResult& result);

// The text of a double that reads back to the same value (the shortest such
// text); empty for NaN.
std::string round_trip_text(double value);

// `text` as a field of a table separated by `delimiter` (RFC 4180): quoted,
// with its quotes doubled, when it holds the delimiter, a quote, a carriage
// return or a line feed; unchanged otherwise. Bytes are kept as they are.
std::string table_field(const std::string& text, char delimiter);

// CSV: comma-separated lines ended by CRLF (RFC 4180). TSV: tab-separated
// lines ended by LF, quoted by the same rule.
enum class TableFormat { kCsv, kTsv };

// kTsv when `path` ends in ".tsv" (any letter case), else kCsv.
TableFormat table_format(const std::string& path);

// Writes the header line and one line per row of `result` to `os`.
void write_table(const SweepResult& result, TableFormat format,
                 std::ostream& os);

// The table, written whole or not at all to a file; its format from the
// file's name (table_format).
class TableSink : public ResultSink {
 public:
  explicit TableSink(std::string path) : path_(std::move(path)) {}
  void write(const SweepResult& result, std::ostream& warnings) override;

 private:
  std::string path_;
};

#endif  // TOLMEK_ANALYSIS_RESULT_TABLE_H_
