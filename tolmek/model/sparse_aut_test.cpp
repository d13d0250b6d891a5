#include "tolmek/model/sparse_aut.h"

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Map = SparseAut::Map;

struct MapCase {
  std::string name;
  Map map;
};

// Maps of every shape a candidate or a hand-made model takes: full rows with
// -1 or 0 most frequent, missing symbols, symbols beyond the rows of the
// others, states out of order, negative or absent, empty rows.
std::vector<MapCase> map_cases() {
  return {
      {"empty", {}},
      {"full rows, -1 most frequent",
       {{0, {{0, 1}, {1, -1}, {2, -1}}}, {1, {{0, -1}, {1, 0}, {2, -1}}}}},
      {"full rows, 0 most frequent",
       {{0, {{0, 1}, {1, 0}, {2, 0}}},
        {1, {{0, 0}, {1, 0}, {2, 2}}},
        {2, {{0, 0}, {1, 1}, {2, 0}}}}},
      {"a row short of a symbol",
       {{0, {{0, 1}, {1, -1}}}, {1, {{0, 0}}}, {2, {{0, 1}, {1, 2}}}}},
      {"a symbol past the others",
       {{0, {{0, 0}, {1, 0}, {7, 3}}}, {1, {{0, 1}, {1, -1}}}}},
      {"a row without symbol 0", {{0, {{1, 0}}}, {1, {{0, 1}, {1, 1}}}}},
      {"no state 0", {{1, {{0, 1}, {1, 1}}}, {2, {{0, -1}}}}},
      {"a gap in the states", {{0, {{0, 0}, {1, 3}}}, {3, {{0, 0}, {1, -1}}}}},
      {"a negative state", {{-2, {{0, 5}}}, {0, {{0, 0}}}}},
      {"empty rows", {{0, {}}, {1, {{0, 0}}}, {4, {}}}},
      {"next states out of range", {{0, {{0, -7}, {1, 9}}}}},
  };
}

TEST(SparseAutTest, StandsForTheMapItIsMadeFrom) {
  for (const MapCase& c : map_cases()) {
    const SparseAut a(c.map);
    EXPECT_EQ(c.map, a.to_map()) << c.name;
    EXPECT_EQ(c.map.size(), a.size()) << c.name;
    EXPECT_EQ(c.map.empty(), a.empty()) << c.name;
    bool numbered = true;
    int i = 0;
    for (const auto& entry : c.map) numbered = numbered && entry.first == i++;
    EXPECT_EQ(numbered, a.numbered()) << c.name;
    Map visited;
    a.for_each([&](int state, symbol x, int next) {
      auto& row = visited[state];
      // In the map's order: each entry after every one visited before.
      EXPECT_TRUE(row.empty() || row.rbegin()->first < x) << c.name;
      EXPECT_TRUE(visited.rbegin()->first == state) << c.name;
      row[x] = next;
    });
    Map without_empty_rows = c.map;
    for (auto it = without_empty_rows.begin(); it != without_empty_rows.end();)
      it = it->second.empty() ? without_empty_rows.erase(it) : std::next(it);
    EXPECT_EQ(without_empty_rows, visited) << c.name;
  }
}

TEST(SparseAutTest, LookupsFindAndInsertAsTheMapsSubscriptDoes) {
  // Every state from -3 to 5 with every symbol from 0 to 8, some probed
  // twice, in an order that visits new rows and symbols between old ones.
  for (const MapCase& c : map_cases()) {
    Map m = c.map;
    SparseAut a(c.map);
    for (int round = 0; round < 2; ++round) {
      for (int state = 5; state >= -3; state -= 2 - round) {
        for (std::uint32_t x = 0; x < 9; x += 3 - round) {
          int found = 12345;
          const bool present = m.count(state) > 0 && m[state].count(x) > 0;
          EXPECT_EQ(present, a.find(state, x, found)) << c.name;
          EXPECT_EQ(present ? m[state][x] : 12345, found) << c.name;
          EXPECT_EQ(m[state][x], a.lookup(state, x))
              << c.name << " state " << state << " symbol " << x;
        }
      }
      EXPECT_EQ(m, a.to_map()) << c.name << " round " << round;
      EXPECT_EQ(m.size(), a.size()) << c.name << " round " << round;
    }
  }
}

TEST(SparseAutTest, RowsListOnlyWhatDiffersFromTheFill) {
  const SparseAut loop({{{1, 1}}, {{0, 0}, {2, -1}}}, 3, 0);
  const Map want = {{0, {{0, 0}, {1, 1}, {2, 0}}},
                    {1, {{0, 0}, {1, 0}, {2, -1}}}};
  EXPECT_EQ(want, loop.to_map());
  EXPECT_EQ(2u, loop.size());
  EXPECT_TRUE(loop.numbered());
  int next = 7;
  ASSERT_TRUE(loop.find(1, 2, next));
  EXPECT_EQ(-1, next);
  EXPECT_FALSE(loop.find(1, 3, next));
  EXPECT_EQ(loop, SparseAut(want));
  EXPECT_NE(loop, SparseAut({{}, {}}, 3, 0));

  // No symbols: the states still have (empty) rows.
  const SparseAut bare({{}, {}}, 0, -1);
  EXPECT_EQ((Map{{0, {}}, {1, {}}}), bare.to_map());
  EXPECT_EQ(2u, bare.size());
}

}  // namespace
