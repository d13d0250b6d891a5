/*
 * Splits a transition map into two parts. One is a grid of leading states by shared leading
 * symbols, whose rows list only the entries that differ from a fill of 0 or -1; outside_ holds the
 * rest. find tries the grid, then outside_, and lookup adds a miss to outside_ with next state 0.
 * to_map, equality and printing rebuild the map through for_each.
 */
#include "tolmek/model/sparse_aut.h"

#include <algorithm>
#include <cstddef>

namespace {

// The listed entry of `row` for symbol x, or row.end().
SparseAut::Row::const_iterator listed(const SparseAut::Row& row,
                                      std::uint32_t x) {
  // Binary search by symbol, which relies on the row being in increasing symbol order.
  const auto at = std::lower_bound(row.begin(), row.end(), x,
                                   [](const std::pair<std::uint32_t, int>& e,
                                      std::uint32_t v) { return e.first < v; });
  return at != row.end() && at->first == x ? at : row.end();
}

}  // namespace

SparseAut::SparseAut(const Map& m) {
  // The leading states 0, 1, ... and the symbols 0..k-1 each of them holds.
  std::size_t n = 0;
  // The map is ordered, so n counts keys 0, 1, ... from its first key; a negative first key, as in
  // {-2, 0}, gives n = 0 and puts every row outside.
  for (auto it = m.begin(); it != m.end() && it->first == static_cast<int>(n);
       ++it)
    ++n;
  std::uint32_t k = 0;
  if (n > 0) {
    k = UINT32_MAX;
    // k is the smallest count of leading symbols 0, 1, ... over the n rows: rows 0: {0,1}, 1: {0},
    // 2: {0,1} give k = 1, and the loop stops early once k is 0.
    for (auto it = m.begin(); k > 0 && n > 0; ++it) {
      std::uint32_t held = 0;
      for (const auto& entry : it->second) {
        if (entry.first.value != held || held == k) break;
        ++held;
      }
      k = std::min(k, held);
      if (static_cast<std::size_t>(it->first) + 1 == n) break;
    }
  }
  std::size_t zeros = 0, nones = 0;
  for (std::size_t s = 0; s < n; ++s) {
    const auto& row = m.at(static_cast<int>(s));
    auto e = row.begin();
    // The first k entries of each grid row are exactly symbols 0..k-1, so e walks them in step
    // with x.
    for (std::uint32_t x = 0; x < k; ++x, ++e) {
      if (e->second == 0) ++zeros;
      if (e->second == -1) ++nones;
    }
  }
  symbols_ = k;
  // A tie goes to -1; rows 0: {1,-1,-1}, 1: {-1,0,-1} hold one 0 against four -1, so fill is -1.
  fill_ = zeros > nones ? 0 : -1;
  rows_.resize(n);
  for (const auto& [state, row] : m) {
    const bool in_grid = state >= 0 && static_cast<std::size_t>(state) < n;
    if (!in_grid) {
      outside_[state] = row;
      continue;
    }
    Row& listed_row = rows_[static_cast<std::size_t>(state)];
    for (const auto& [x, next] : row) {
      if (x.value >= k) {
        outside_[state].emplace_hint(outside_[state].end(), x, next);
      } else if (next != fill_) {
        listed_row.emplace_back(x.value, next);
      }
    }
  }
}

SparseAut::SparseAut(std::vector<Row> rows, std::uint32_t symbols, int fill)
    : symbols_(symbols), fill_(fill), rows_(std::move(rows)) {}

SparseAut::Map SparseAut::to_map() const {
  Map m;
  // Rows are made first so that states with no entries, such as empty outside rows, still appear.
  for (std::size_t s = 0; s < rows_.size(); ++s) m[static_cast<int>(s)];
  for (const auto& [state, row] : outside_) m[state];
  for_each([&m](int state, symbol x, int next) {
    std::map<symbol, int>& row = m[state];
    row.emplace_hint(row.end(), x, next);
  });
  return m;
}

std::size_t SparseAut::size() const {
  std::size_t extra = 0;
  for (const auto& entry : outside_)
    if (entry.first < 0 ||
        static_cast<std::size_t>(entry.first) >= rows_.size())
      ++extra;
  // Outside rows of grid states hold only their extra symbols and are already counted among the n
  // rows.
  return rows_.size() + extra;
}

bool SparseAut::numbered() const {
  const std::size_t n = size();
  for (const auto& entry : outside_)
    if (entry.first < 0 || static_cast<std::size_t>(entry.first) >= n)
      return false;
  return true;
}

bool SparseAut::find(int state, symbol x, int& next) const {
  if (state >= 0 && static_cast<std::size_t>(state) < rows_.size() &&
      x.value < symbols_) {
    const Row& row = rows_[static_cast<std::size_t>(state)];
    const auto at = listed(row, x.value);
    next = at == row.end() ? fill_ : at->second;
    return true;
  }
  const auto row = outside_.find(state);
  if (row == outside_.end()) return false;
  const auto entry = row->second.find(x);
  if (entry == row->second.end()) return false;
  next = entry->second;
  return true;
}

int SparseAut::lookup(int state, symbol x) {
  int next = 0;
  if (find(state, x, next)) return next;
  // Every grid cell is found, so a miss is a state or symbol beyond the grid; adding it to
  // outside_ keeps to_map equal to the map after its subscript.
  outside_[state][x] = 0;
  return 0;
}

std::ostream& operator<<(std::ostream& os, const SparseAut& a) {
  os << '{';
  const char* state_separator = "";
  for (const auto& [state, row] : a.to_map()) {
    os << state_separator << state << ": {";
    const char* separator = "";
    for (const auto& [x, next] : row) {
      os << separator << x.value << ": " << next;
      separator = ", ";
    }
    os << '}';
    state_separator = ", ";
  }
  return os << '}';
}
