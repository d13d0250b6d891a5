/*
 * Stores each emission vector as its length plus the entries that are not +0.0, in state order.
 * to_map rebuilds the full vectors from these, and equality and printing go through to_map; has
 * and width binary-search the rows by state.
 */
#include "tolmek/model/sparse_pit.h"

#include <algorithm>
#include <cmath>

SparsePit::SparsePit(const Map& pit) {
  rows_.reserve(pit.size());
  for (const auto& [state, p] : pit) {
    Row row;
    row.state = state;
    // The width keeps trailing zeros: {0.5, 0.0} lists one entry but rebuilds at length 2.
    row.width = p.size();
    for (std::size_t j = 0; j < p.size(); ++j)
      // -0.0 and NaN are kept: the vector comes back bit for bit.
      if (p[j] != 0.0 || std::signbit(p[j]))
        row.entries.emplace_back(static_cast<std::uint32_t>(j), p[j]);
    rows_.push_back(std::move(row));
  }
}

SparsePit::Map SparsePit::to_map() const {
  Map pit;
  for (const Row& row : rows_) {
    std::vector<double>& p =
        pit.emplace_hint(pit.end(), row.state, std::vector<double>())->second;
    p.assign(row.width, 0.0);
    for (const auto& [j, v] : row.entries) p[j] = v;
  }
  return pit;
}

std::vector<SparsePit::Row>::const_iterator SparsePit::row_of(int state) const {
  // Binary search on state, valid because rows_ follows the map's order.
  const auto at =
      std::lower_bound(rows_.begin(), rows_.end(), state,
                       [](const Row& row, int s) { return row.state < s; });
  return at != rows_.end() && at->state == state ? at : rows_.end();
}

bool SparsePit::has(int state) const { return row_of(state) != rows_.end(); }

std::size_t SparsePit::width(int state) const {
  const auto row = row_of(state);
  return row == rows_.end() ? 0 : row->width;
}

std::ostream& operator<<(std::ostream& os, const SparsePit& pit) {
  os << '{';
  const char* state_separator = "";
  for (const auto& [state, p] : pit.to_map()) {
    os << state_separator << state << ": [";
    const char* separator = "";
    for (const double v : p) {
      os << separator << v;
      separator = ", ";
    }
    os << ']';
    state_separator = ", ";
  }
  return os << '}';
}
