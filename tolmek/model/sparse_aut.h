// A transition map (state -> symbol -> next state, -1: none) held without
// an entry per symbol: a model over hundreds of symbols defines few
// transitions per state, and a std::map node for each of the others costs
// tens of bytes. Behaves as the map it stands for, including the insertion
// that a subscript lookup of a missing entry makes.

#ifndef TOLMEK_MODEL_SPARSE_AUT_H_
#define TOLMEK_MODEL_SPARSE_AUT_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <ostream>
#include <utility>
#include <vector>

#include "tolmek/stream/symbol.h"

// The entries are a grid, states 0..n-1 by symbols 0..k-1, in which every
// entry is `fill` but those a row lists, and a plain map of the entries
// outside the grid (none for the candidates the inference builds). A plain
// value, copied freely.
class SparseAut {
 public:
  using Map = std::map<int, std::map<symbol, int>>;
  // The entries of a grid row other than `fill`, in increasing symbol order.
  using Row = std::vector<std::pair<std::uint32_t, int>>;

  // No states.
  SparseAut() = default;
  // The entries of `m`: the grid is its leading states 0..n-1 by the symbols
  // 0..k-1 all of them hold, its fill the more frequent of -1 and 0 there.
  explicit SparseAut(const Map& m);
  // States 0..rows.size()-1, each with every symbol below `symbols`: the
  // listed next state, else `fill`. Rows must be in increasing symbol order
  // with symbols below `symbols`.
  SparseAut(std::vector<Row> rows, std::uint32_t symbols, int fill);

  // The map this stands for (a row per state, an entry per grid symbol).
  Map to_map() const;
  // The number of states the map has.
  std::size_t size() const;
  bool empty() const { return size() == 0; }
  // True when the states are 0..size()-1.
  bool numbered() const;

  // The entry for `x` in `state`, first inserted with next state 0 when
  // absent, as the map's subscript lookups do.
  int lookup(int state, symbol x);
  // The entry for `x` in `state` into `next`; false (and `next` unchanged)
  // when absent.
  bool find(int state, symbol x, int& next) const;

  // Calls f(state, symbol, next) for every entry, in the map's order.
  template <typename F>
  void for_each(F f) const;

  friend bool operator==(const SparseAut& a, const SparseAut& b) {
    return a.to_map() == b.to_map();
  }
  friend bool operator!=(const SparseAut& a, const SparseAut& b) {
    return !(a == b);
  }

 private:
  std::uint32_t symbols_ = 0;  // k
  int fill_ = -1;
  std::vector<Row> rows_;  // n
  Map outside_;            // entries outside the grid, rows possibly empty
};

template <typename F>
void SparseAut::for_each(F f) const {
  const auto n = static_cast<int>(rows_.size());
  auto visit_outside = [&](Map::const_iterator row) {
    for (const auto& [x, next] : row->second) f(row->first, x, next);
  };
  auto out = outside_.begin();
  for (; out != outside_.end() && out->first < 0; ++out) visit_outside(out);
  for (int state = 0; state < n; ++state) {
    const Row& row = rows_[static_cast<std::size_t>(state)];
    auto listed = row.begin();
    for (std::uint32_t x = 0; x < symbols_; ++x) {
      int next = fill_;
      if (listed != row.end() && listed->first == x) next = (listed++)->second;
      f(state, symbol(x), next);
    }
    if (out != outside_.end() && out->first == state) visit_outside(out++);
  }
  for (; out != outside_.end(); ++out) visit_outside(out);
}

// The entries as "{state: {symbol: next, ...}, ...}", for messages and test
// failures.
std::ostream& operator<<(std::ostream& os, const SparseAut& a);

#endif  // TOLMEK_MODEL_SPARSE_AUT_H_
