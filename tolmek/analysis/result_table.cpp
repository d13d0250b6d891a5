/*
 * Turns a sweep result into table rows and writes them as CSV or TSV. visit_table_rows is the one
 * producer of rows: it indexes the runs and the plan's observed tasks by (source, target, delay),
 * then walks each selected pair over the whole delay range. table_rows, write_table and TableSink
 * therefore all see the same rows in the same order. round_trip_text, size_text and table_field
 * give each field's text, and table_format picks the layout from a file name.
 */
#include "tolmek/analysis/result_table.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <map>
#include <ostream>
#include <set>
#include <tuple>
#include <utility>

#include "tolmek/analysis/atomic_file.h"

namespace {

using RunKey = std::tuple<unsigned int, unsigned int, unsigned int>;

const char* status_text(TaskStatus status) {
  switch (status) {
    case TaskStatus::kOk:
      return "ok";
    case TaskStatus::kSkipped:
      return "skipped";
    case TaskStatus::kFailed:
      return "failed";
  }
  // Reached only for a value outside the three enumerators.
  return "failed";
}

// The selected (source, target) pairs, by source then target.
std::set<std::pair<unsigned int, unsigned int>> selected_pairs(
    const Selection& selection) {
  std::set<std::pair<unsigned int, unsigned int>> pairs;
  for (const auto& [target, sources] : selection) {
    for (unsigned int source : sources) pairs.insert({source, target});
  }
  return pairs;
}

TableRow row_from_run(const TaskResult& run) {
  TableRow row;
  // Only a finished run has model values; failed and skipped rows keep NaN and no state count,
  // while p_value and length are copied for every status.
  if (run.status == TaskStatus::kOk) {
    row.gamma = run.record.gamma;
    row.mrgeps = run.record.mrgeps;
    row.annerr = run.record.annerr;
    // states is the number of entries in the model's automaton.
    row.states = run.record.pfsa.aut.size();
  }
  row.p_value = run.p_value;
  row.length = run.length;
  row.status = status_text(run.status);
  return row;
}

std::string size_text(const std::optional<std::size_t>& value) {
  return value ? std::to_string(*value) : std::string();
}

}  // namespace

const std::vector<std::string>& table_columns() {
  static const std::vector<std::string> kColumns = {
      "source",  "target", "source_index", "target_index", "delay",  "gamma",
      "p_value", "mrgeps", "annerr",       "states",       "length", "status"};
  return kColumns;
}

void visit_table_rows(const SweepResult& result,
                      const std::function<void(const TableRow&)>& visit) {
  const Plan& plan = result.plan;
  // An empty range gives no rows at all, not even skipped ones.
  if (plan.delay_begin > plan.delay_end) return;
  std::map<RunKey, const TaskResult*> runs;
  for (const TaskResult& r : result.runs) {
    // The surrogate number is not part of the key, so a later run with the same source, target and
    // delay replaces an earlier one.
    runs[{r.task.source, r.task.target, r.task.delay}] = &r;
  }
  std::set<RunKey> planned;
  for (const Task& t : plan.tasks) {
    // Only observed tasks mark a key as planned; a key that was neither run nor planned is a delay
    // the target was too short for.
    if (t.surrogate == 0) planned.insert({t.source, t.target, t.delay});
  }
  const std::vector<std::string>& names = result.data->names;
  // Pairs come ordered by source then target, which gives the table its row order.
  for (const auto& [source, target] : selected_pairs(plan.selection)) {
    // 64-bit so that a range ending at the largest delay ends.
    for (std::uint64_t d = plan.delay_begin; d <= plan.delay_end; ++d) {
      const RunKey key{source, target, static_cast<unsigned int>(d)};
      TableRow row;
      if (const auto it = runs.find(key); it != runs.end()) {
        row = row_from_run(*it->second);
      } else if (planned.count(key) != 0) {
        continue;  // never ran: the sweep was stopped
      } else {
        row.status = "skipped";
      }
      row.source = names[source];
      row.target = names[target];
      row.source_index = source;
      row.target_index = target;
      row.delay = static_cast<unsigned int>(d);
      visit(row);
    }
  }
}

std::vector<TableRow> table_rows(const SweepResult& result) {
  std::vector<TableRow> rows;
  visit_table_rows(result, [&](const TableRow& row) { rows.push_back(row); });
  return rows;
}

std::string round_trip_text(double value) {
  if (std::isnan(value)) return "";
  // The shortest text of a double is at most 24 characters.
  char buffer[32];
  // 32 bytes exceed the longest shortest form, so the conversion error is not checked.
  const auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, value);
  (void)error;
  return std::string(buffer, end);
}

std::string table_field(const std::string& text, char delimiter) {
  // Example: with ',' as delimiter, say "hi" becomes "say ""hi""" inside quotes, while a tab is
  // left as it is.
  if (text.find_first_of(std::string{delimiter, '"', '\r', '\n'}) ==
      std::string::npos) {
    return text;
  }
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

TableFormat table_format(const std::string& path) {
  const std::string kSuffix = ".tsv";
  // Paths shorter than the suffix, such as "tsv", are CSV.
  if (path.size() < kSuffix.size()) return TableFormat::kCsv;
  std::string tail = path.substr(path.size() - kSuffix.size());
  std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) {
    return static_cast<char>(std::tolower(c));
  });
  return tail == kSuffix ? TableFormat::kTsv : TableFormat::kCsv;
}

void write_table(const SweepResult& result, TableFormat format,
                 std::ostream& os) {
  const char delimiter = format == TableFormat::kTsv ? '\t' : ',';
  const char* const line_end = format == TableFormat::kTsv ? "\n" : "\r\n";
  const auto write_line = [&](const std::vector<std::string>& fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i > 0) os << delimiter;
      os << table_field(fields[i], delimiter);
    }
    os << line_end;
  };
  write_line(table_columns());
  visit_table_rows(result, [&](const TableRow& row) {
    // Fields follow the order of table_columns; a missing value gives an empty field.
    write_line({row.source, row.target, std::to_string(row.source_index),
                std::to_string(row.target_index), std::to_string(row.delay),
                round_trip_text(row.gamma), round_trip_text(row.p_value),
                round_trip_text(row.mrgeps), round_trip_text(row.annerr),
                size_text(row.states), std::to_string(row.length), row.status});
  });
}

// The warnings stream is not used.
void TableSink::write(const SweepResult& result, std::ostream& /*warnings*/) {
  const TableFormat format = table_format(path_);
  // The format is chosen from path_ before the file is written through write_file_atomically with
  // the label "table".
  write_file_atomically(path_, "table", [&](std::ostream& os) {
    write_table(result, format, os);
  });
}
