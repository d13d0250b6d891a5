#include "tolmek/model/stream_generator.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>

#include <gsl/gsl_rng.h>

#include "tolmek/model/pfsa.h"
#include "tolmek/stream/random_bits.h"
#include "tolmek/stream/random_source.h"
#include "tolmek/stream/symbolic_string.h"

namespace {

// Symbol numbers beyond this make a table too sparse to be worth it.
constexpr std::size_t kMaxWidth = 1u << 16;

// Up to this many thresholds per state an emission compares the word with
// each of them rather than searching.
constexpr std::size_t kCountedThresholds = 16;

// True when the states are 0..n-1 (n >= 1) and every transition is -1 or
// one of them: then a lookup never meets a state without a row. Sets
// `width` to one more than the largest symbol with an entry.
bool dense(const SparseAut& aut, std::size_t& width) {
  const std::size_t n = aut.size();
  bool inside = n > 0 && aut.numbered();
  width = 0;
  aut.for_each([&](int state, symbol x, int next) {
    if (state < 0 || static_cast<std::size_t>(state) >= n || next < -1 ||
        next >= static_cast<int>(n))
      inside = false;
    width = std::max<std::size_t>(width, std::size_t{x.value} + 1);
  });
  return inside;
}

// The state a generation over `states` states starts in: the seeded start
// draw modulo all but the last state, or 0 (and no draw) for one state.
std::size_t start_state(std::size_t states) {
  if (states <= 1) return 0;
  // rand() is an int: widened with its sign, then reduced as unsigned.
  const auto draw = static_cast<std::uint64_t>(
      static_cast<std::int64_t>(start_draw(kGenerateStart)));
  return static_cast<std::size_t>(draw % (states - 1));
}

}  // namespace

StreamGenerator::StreamGenerator(
    const std::map<int, std::map<symbol, int>>& aut,
    const std::map<int, std::vector<double>>& pit)
    : StreamGenerator(SparseAut(aut), pit) {}

StreamGenerator::StreamGenerator(const SparseAut& aut,
                                 const std::map<int, std::vector<double>>& pit)
    : aut_(aut), pit_(pit) {
  const auto zero = pit.find(0);
  m_ = zero == pit.end() ? 0 : zero->second.size();
  states_ = aut.size();
  flat_ = dense(aut, width_);
  if (!flat_) return;
  if (width_ > kMaxWidth) {
    flat_ = false;
    return;
  }
  // A lookup that misses inserts next state 0.
  next_.assign(states_ * width_, 0);
  aut.for_each([this](int state, symbol x, int next) {
    next_[static_cast<std::size_t>(state) * width_ + x.value] = next;
  });

  // The thresholds of the running sums operator* forms while it emits, in
  // the same order; a state without a vector, or a short one, adds 0.
  if (m_ >= 2) {
    thresholds_.assign(states_ * (m_ - 1), 0);
    for (std::size_t s = 0; s < states_; ++s) {
      const auto found = pit.find(static_cast<int>(s));
      double sum = 0.0;
      for (std::size_t g = 0; g + 1 < m_; ++g) {
        const bool has = found != pit.end() && g < found->second.size();
        sum += has ? found->second[g] : 0.0;
        thresholds_[s * (m_ - 1) + g] = emission_threshold(sum);
        if (g > 0 &&
            thresholds_[s * (m_ - 1) + g] < thresholds_[s * (m_ - 1) + g - 1])
          ascending_ = false;
      }
    }
  }
}

unsigned int StreamGenerator::generate(const std::vector<symbol>& input,
                                       std::vector<symbol>& out) const {
  if (!flat_) {
    std::vector<symbol> copy = input;
    Symbolic_string_ driver(copy, 0);
    PFSA model;
    model.aut = aut_.to_map();
    model.pit = pit_;
    Symbolic_string_ generated = driver * model;
    out = std::move(generated.seq);
    return generated.alphabet_size;
  }
  // The whole stream is one segment: no segment start is drawn.
  return generate(input, std::vector<std::size_t>{input.size()}, out);
}

std::size_t StreamGenerator::emit(const symbol* in, std::uint32_t length,
                                  symbol* emitted, std::size_t state,
                                  RandomBitStream& bits) const {
  const std::size_t last = m_ - 1;
  if (last <= 1) {
    // One symbol: nothing to draw. Two: one threshold per state, and only
    // the bits of the word that decide.
    const std::uint64_t* t = thresholds_.data();
    for (std::uint32_t i = 0; i < length; ++i) {
      const std::uint32_t x = in[i].value;
      const int next = x < width_ ? next_[state * width_ + x] : 0;
      if (next == -1) continue;
      if (last == 1) emitted[i] = symbol(bits.word_below(t[state]) ? 0u : 1u);
      state = static_cast<std::size_t>(next);
    }
    return state;
  }
  for (std::uint32_t i = 0; i < length; ++i) {
    const std::uint32_t x = in[i].value;
    const int next = x < width_ ? next_[state * width_ + x] : 0;
    if (next == -1) continue;
    const std::uint64_t w = bits.take(32);
    // The first g <= m - 2 whose threshold is above w, else m - 1.
    const std::uint64_t* t = &thresholds_[state * last];
    std::size_t g = 0;
    if (ascending_ && last <= kCountedThresholds) {
      // With ascending thresholds the first one above w is the count of
      // those not above it; counted without branches, which a random w
      // would mispredict.
      for (std::size_t j = 0; j < last; ++j)
        g += static_cast<std::size_t>(t[j] <= w);
    } else if (ascending_) {
      g = static_cast<std::size_t>(std::upper_bound(t, t + last, w) - t);
    } else {
      while (g < last && !(w < t[g])) ++g;
    }
    emitted[i] = symbol(static_cast<std::uint32_t>(g));
    state = static_cast<std::size_t>(next);
  }
  return state;
}

unsigned int StreamGenerator::generate(const std::vector<symbol>& input,
                                       const std::vector<std::size_t>& ends,
                                       std::vector<symbol>& out) const {
  if (!flat_) {
    // Segment by segment through operator*, each with draws of its own.
    const DrawPosition at = draw_position();
    out.clear();
    unsigned int m = 0;
    std::size_t begin = 0;
    std::vector<symbol> part;
    for (std::size_t i = 0; i < ends.size(); ++i) {
      set_draw_position(at.candidate, at.repetition,
                        static_cast<std::uint32_t>(i));
      const std::vector<symbol> segment(
          input.begin() + static_cast<std::ptrdiff_t>(begin),
          input.begin() + static_cast<std::ptrdiff_t>(ends[i]));
      m = generate(segment, part);
      out.insert(out.end(), part.begin(), part.end());
      begin = ends[i];
    }
    set_draw_position(at.candidate, at.repetition);
    if (ends.empty()) m = generate(input, out);
    return m;
  }

  std::unique_ptr<gsl_rng, GeneratorDeleter> r(make_generator(kGenerate));
  RandomWords words(r.get());
  reseed_start_draws();
  std::size_t state = start_state(states_);
  const auto length = static_cast<std::uint32_t>(input.size());
  out.assign(length, symbol(0));
  if (m_ == 0) return 0;
  RandomBitStream bits(words);
  std::size_t begin = 0;
  for (std::size_t i = 0; i < ends.size(); ++i) {
    // A later segment starts from a state drawn anew, the last one
    // excepted as at the start of a stream, from the emissions' bits.
    if (i > 0) {
      state = states_ > 1
                  ? bits.uniform(static_cast<std::uint32_t>(states_ - 1))
                  : 0;
    }
    emit(input.data() + begin, static_cast<std::uint32_t>(ends[i] - begin),
         out.data() + begin, state, bits);
    begin = ends[i];
  }
  return static_cast<unsigned int>(m_);
}
