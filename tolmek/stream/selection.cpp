#include "tolmek/stream/selection.h"

#include <algorithm>
#include <cassert>
#include <memory>

#include <gsl/gsl_rng.h>

#include "tolmek/stream/random_bits.h"
#include "tolmek/stream/random_source.h"

namespace {

// Writes transform(s) to `out` for each symbol s of `seq` that equals its
// draw, a uniform number in 0..k-1 (k >= 1) from `bits`, one draw per
// symbol; returns the end of what was written. `out` has room for `seq`.
template <class Transform>
symbol* select(const symbol* seq, std::size_t n, std::uint32_t k,
               RandomWords& words, symbol* out, Transform transform) {
  const unsigned int b = RandomBitStream::bits_for(k);
  const bool power_of_two = (k & (k - 1)) == 0;
  // Every symbol is written and the end moves past it only when kept: a
  // draw that matches half the time would defeat branch prediction.
  if (b == 0) {  // k = 1: the draw is always 0, and takes no bits
    for (std::size_t i = 0; i < n; ++i) {
      *out = transform(seq[i]);
      out += seq[i].value == 0 ? 1 : 0;
    }
    return out;
  }
  if (power_of_two && 32 % b == 0) {
    // Whole draws per word: symbol i takes bits b*i .. b*i + b - 1 of the
    // stream, as RandomBitStream would hand them out.
    const std::uint32_t mask = k - 1;
    const std::size_t per_word = 32 / b;
    const symbol* s = seq;
    for (std::size_t i = 0; i < n;) {
      std::uint32_t w = words.word();
      const std::size_t end = std::min(n, i + per_word);
      for (; i < end; ++i, w >>= b) {
        *out = transform(s[i]);
        out += (w & mask) == s[i].value ? 1 : 0;
      }
    }
    return out;
  }
  // RandomBitStream::uniform(k), its number of bits worked out once.
  RandomBitStream bits(words);
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t r = bits.take(b);
    while (r >= k) r = bits.take(b);
    *out = transform(seq[i]);
    out += r == seq[i].value ? 1 : 0;
  }
  return out;
}

// select over each segment of `seq` (segment i ends at ends[i]) in turn,
// drawing on from `words`; ends[i] of `out_ends` becomes where segment i's
// kept symbols end.
template <class Transform>
symbol* select_segments(const std::vector<symbol>& seq,
                        const std::vector<std::size_t>& ends, std::uint32_t k,
                        RandomWords& words, symbol* out,
                        std::vector<std::size_t>& out_ends,
                        Transform transform) {
  symbol* const first = out;
  out_ends.clear();
  std::size_t begin = 0;
  for (const std::size_t end : ends) {
    out = select(seq.data() + begin, end - begin, k, words, out, transform);
    out_ends.push_back(static_cast<std::size_t>(out - first));
    begin = end;
  }
  return out;
}

struct Same {
  symbol operator()(symbol s) const { return s; }
};

struct Other {  // the other symbol of 0 and 1
  symbol operator()(symbol s) const { return symbol(1u - s.value); }
};

}  // namespace

void random_selection(const std::vector<symbol>& seq, unsigned int k,
                      std::uint32_t op, std::vector<symbol>& kept) {
  // Set up even when nothing is drawn, so that a reproducible run sets up
  // the same generators whatever the data.
  std::unique_ptr<gsl_rng, GeneratorDeleter> r(make_generator(op));
  // No symbol is below 0.
  if (k == 0) {
    kept.clear();
    return;
  }
  if (kept.size() < seq.size()) kept.resize(seq.size());
  RandomWords words(r.get());
  symbol* end = select(seq.data(), seq.size(), k, words, kept.data(), Same());
  kept.resize(static_cast<std::size_t>(end - kept.data()));
}

void inversion(const std::vector<symbol>& seq, unsigned int k,
               std::vector<std::vector<symbol>>& copies,
               std::vector<symbol>& out) {
  out.clear();
  if (k == 0) return;
  // One symbol has no copy to exclude it: every position yields 0.
  if (k == 1) {
    out.assign(seq.size(), symbol(0));
    return;
  }
  if (k == 2) {
    // One copy, holding only 0 and 1: each of its symbols yields the other
    // one, written as the copy is selected.
    std::unique_ptr<gsl_rng, GeneratorDeleter> r(
        make_generator(kInversionSelection));
    RandomWords words(r.get());
    out.resize(seq.size());
    symbol* end = select(seq.data(), seq.size(), 2, words, out.data(), Other());
    out.resize(static_cast<std::size_t>(end - out.data()));
    return;
  }
  // Each copy is selected into `out`, which has room for the whole stream,
  // and keeps only what survived: with a large alphabet the k - 1 copies
  // together hold about one stream's worth of symbols.
  if (copies.size() < k - 1) copies.resize(k - 1);
  for (unsigned int i = 0; i + 1 < k; ++i) {
    random_selection(seq, k, kInversionSelection + i, out);
    copies[i].assign(out.begin(), out.end());
  }
  out.clear();
  std::uint32_t shortest = static_cast<std::uint32_t>(copies[0].size());
  for (unsigned int i = 0; i + 1 < k; ++i)
    shortest = std::min(shortest, static_cast<std::uint32_t>(copies[i].size()));
  out.reserve(shortest);

  // seen[v] == i + 1 marks symbol v as shown at position i, so the marks
  // need no clearing between positions. The copies hold only symbols below
  // k, so when k - 1 distinct ones are shown the missing one is the
  // difference between 0 + 1 + ... + (k-1) and their sum.
  std::vector<std::uint64_t> seen(k, 0);
  const std::uint64_t all = static_cast<std::uint64_t>(k) * (k - 1) / 2;
  for (std::uint32_t i = 0; i < shortest; ++i) {
    unsigned int distinct = 0;
    std::uint64_t sum = 0;
    for (unsigned int c = 0; c + 1 < k; ++c) {
      const std::uint32_t v = copies[c][i].value;
      assert(v < k && "a selection keeps only symbols equal to a draw");
      if (seen[v] != std::uint64_t{i} + 1) {
        seen[v] = std::uint64_t{i} + 1;
        ++distinct;
        sum += v;
      }
    }
    if (distinct == k - 1)
      out.push_back(symbol(static_cast<std::uint32_t>(all - sum)));
  }
}

void agreement(const std::vector<symbol>& a, const std::vector<symbol>& b,
               std::vector<symbol>& out) {
  const std::size_t n = std::min(a.size(), b.size());
  if (out.size() < n) out.resize(n);
  symbol* end = out.data();
  for (std::size_t i = 0; i < n; ++i) {
    *end = a[i];
    end += a[i] == b[i] ? 1 : 0;
  }
  out.resize(static_cast<std::size_t>(end - out.data()));
}

void random_selection(const std::vector<symbol>& seq,
                      const std::vector<std::size_t>& ends, unsigned int k,
                      std::uint32_t op, std::vector<symbol>& kept,
                      std::vector<std::size_t>& kept_ends) {
  std::unique_ptr<gsl_rng, GeneratorDeleter> r(make_generator(op));
  if (k == 0) {
    kept.clear();
    kept_ends.assign(ends.size(), 0);
    return;
  }
  if (kept.size() < seq.size()) kept.resize(seq.size());
  RandomWords words(r.get());
  symbol* end =
      select_segments(seq, ends, k, words, kept.data(), kept_ends, Same());
  kept.resize(static_cast<std::size_t>(end - kept.data()));
}

void inversion(const std::vector<symbol>& seq,
               const std::vector<std::size_t>& ends, unsigned int k,
               std::vector<std::vector<symbol>>& copies,
               std::vector<std::vector<std::size_t>>& copy_ends,
               std::vector<symbol>& out, std::vector<std::size_t>& out_ends) {
  out.clear();
  out_ends.clear();
  if (k == 0) {
    out_ends.assign(ends.size(), 0);
    return;
  }
  if (k == 1) {
    out.assign(seq.size(), symbol(0));
    out_ends = ends;
    return;
  }
  if (k == 2) {
    std::unique_ptr<gsl_rng, GeneratorDeleter> r(
        make_generator(kInversionSelection));
    RandomWords words(r.get());
    out.resize(seq.size());
    symbol* end =
        select_segments(seq, ends, 2, words, out.data(), out_ends, Other());
    out.resize(static_cast<std::size_t>(end - out.data()));
    return;
  }
  if (copies.size() < k - 1) copies.resize(k - 1);
  if (copy_ends.size() < k - 1) copy_ends.resize(k - 1);
  for (unsigned int i = 0; i + 1 < k; ++i)
    random_selection(seq, ends, k, kInversionSelection + i, copies[i],
                     copy_ends[i]);
  // Segment by segment, as inversion() combines one stream's copies.
  std::vector<std::uint64_t> seen(k, 0);
  std::uint64_t mark = 0;
  const std::uint64_t all = static_cast<std::uint64_t>(k) * (k - 1) / 2;
  for (std::size_t g = 0; g < ends.size(); ++g) {
    std::size_t shortest = 0;
    for (unsigned int c = 0; c + 1 < k; ++c) {
      const std::size_t length =
          copy_ends[c][g] - (g == 0 ? 0 : copy_ends[c][g - 1]);
      shortest = c == 0 ? length : std::min(shortest, length);
    }
    for (std::size_t i = 0; i < shortest; ++i) {
      ++mark;
      unsigned int distinct = 0;
      std::uint64_t sum = 0;
      for (unsigned int c = 0; c + 1 < k; ++c) {
        const std::size_t at = (g == 0 ? 0 : copy_ends[c][g - 1]) + i;
        const std::uint32_t v = copies[c][at].value;
        assert(v < k && "a selection keeps only symbols equal to a draw");
        if (seen[v] != mark) {
          seen[v] = mark;
          ++distinct;
          sum += v;
        }
      }
      if (distinct == k - 1)
        out.push_back(symbol(static_cast<std::uint32_t>(all - sum)));
    }
    out_ends.push_back(out.size());
  }
}
