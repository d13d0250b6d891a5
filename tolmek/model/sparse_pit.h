// Emission maps (state -> probability of each emitted symbol) held without
// their zeros: a state of a model over hundreds of symbols sees few of them,
// and a full vector per state of every candidate grows with the square of
// the alphabet. Gives back the full vectors, bit for bit.

#ifndef TOLMEK_MODEL_SPARSE_PIT_H_
#define TOLMEK_MODEL_SPARSE_PIT_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <ostream>
#include <utility>
#include <vector>

// A plain value, copied freely.
class SparsePit {
 public:
  using Map = std::map<int, std::vector<double>>;

  // No states.
  SparsePit() = default;
  // The vectors of `pit`; only entries other than +0.0 are kept.
  explicit SparsePit(const Map& pit);

  // The map this stands for: every state's vector at its full length.
  Map to_map() const;
  // The number of states.
  std::size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }
  // True when `state` has a vector.
  bool has(int state) const;
  // The length of the vector of `state`; 0 when it has none.
  std::size_t width(int state) const;

  friend bool operator==(const SparsePit& a, const SparsePit& b) {
    return a.to_map() == b.to_map();
  }
  friend bool operator!=(const SparsePit& a, const SparsePit& b) {
    return !(a == b);
  }

 private:
  struct Row {
    int state = 0;
    std::size_t width = 0;
    std::vector<std::pair<std::uint32_t, double>> entries;  // index order
  };
  // The row of `state`, or rows_.end().
  std::vector<Row>::const_iterator row_of(int state) const;

  std::vector<Row> rows_;  // state order
};

// The vectors as "{state: [p0, p1, ...], ...}", for messages and test
// failures.
std::ostream& operator<<(std::ostream& os, const SparsePit& pit);

#endif  // TOLMEK_MODEL_SPARSE_PIT_H_
