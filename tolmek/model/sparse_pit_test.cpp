/*
 * Checks that SparsePit gives back each emission map bit for bit. It must also report the same
 * size, presence and vector length for states in and around each case. Equality must follow the
 * full vectors, including their length.
 */
#include "tolmek/model/sparse_pit.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Map = SparsePit::Map;

// Bit for bit, so that -0.0 and NaN count too.
bool same_bits(const Map& a, const Map& b) {
  if (a.size() != b.size()) return false;
  // Both maps are ordered, so once the sizes match the two iterators pair state with state.
  for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
    if (i->first != j->first || i->second.size() != j->second.size())
      return false;
    // An empty vector skips memcmp, since its data pointer may then be null.
    if (!i->second.empty() &&
        std::memcmp(i->second.data(), j->second.data(),
                    i->second.size() * sizeof(double)) != 0)
      return false;
  }
  return true;
}

TEST(SparsePitTest, GivesBackEveryVectorBitForBit) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    std::string name;
    Map pit;
  } kCases[] = {
      {"empty", {}},
      {"dense rows", {{0, {0.25, 0.75}}, {1, {1.0, 0.0}}}},
      {"mostly zeros, different lengths",
       {{0, {0.0, 0.0, 0.0, 0.5, 0.0, 0.5}}, {1, {0.0, 0.0, 1.0}}}},
      {"empty and all-zero vectors", {{0, {}}, {1, {0.0, 0.0, 0.0}}}},
      {"states out of order with gaps",
       {{-3, {1.0}}, {2, {0.5, 0.5}}, {9, {}}}},
      {"negative zero and NaN", {{0, {-0.0, nan, 0.0}}}},
  };
  for (const auto& c : kCases) {
    const SparsePit sparse(c.pit);
    EXPECT_TRUE(same_bits(c.pit, sparse.to_map())) << c.name;
    EXPECT_EQ(c.pit.size(), sparse.size()) << c.name;
    EXPECT_EQ(c.pit.empty(), sparse.empty()) << c.name;
    // The range -4..10 covers every state of the cases plus absent ones on both sides and in the
    // gaps.
    for (int state = -4; state <= 10; ++state) {
      const auto found = c.pit.find(state);
      EXPECT_EQ(found != c.pit.end(), sparse.has(state))
          << c.name << " state " << state;
      EXPECT_EQ(found == c.pit.end() ? 0 : found->second.size(),
                sparse.width(state))
          << c.name << " state " << state;
    }
  }
}

TEST(SparsePitTest, EqualWhenTheirVectorsAre) {
  const SparsePit a(Map{{0, {0.5, 0.0, 0.5}}});
  EXPECT_EQ(a, SparsePit(Map{{0, {0.5, 0.0, 0.5}}}));
  // A trailing 0.0 widens the vector, so the two differ although their nonzero entries match.
  EXPECT_NE(a, SparsePit(Map{{0, {0.5, 0.0, 0.5, 0.0}}}));  // longer
  EXPECT_NE(a, SparsePit(Map{{1, {0.5, 0.0, 0.5}}}));
  EXPECT_NE(a, SparsePit(Map{{0, {0.5, 0.5, 0.0}}}));
}

}  // namespace
