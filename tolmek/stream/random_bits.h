// Uniform random bits from a GSL generator of any type, and what the random
// operations of streams build from them: uniform symbols and emission
// thresholds.
//
// A GSL generator yields integers in [gsl_rng_min, gsl_rng_max]. For the
// default type, mt19937, that range is exactly 2^32 values, all of whose
// bits are good, and every draw is one word. Other types have smaller
// ranges, ranges that are not powers of two, or (the linear congruential
// ones) low-order bits that repeat with short periods: a draw less the
// minimum is refused unless it lies below the largest power of two 2^b not
// above the range, and then gives its top min(b, 16) bits; the bits of
// consecutive draws are joined into words. Either way the bits are equally
// likely and independent whenever the generator's draws are.

#ifndef TOLMEK_STREAM_RANDOM_BITS_H_
#define TOLMEK_STREAM_RANDOM_BITS_H_

#include <cstdint>
#include <stdexcept>

#include <gsl/gsl_rng.h>

// A generator that yields nothing usable: a thousand draws in a row outside
// its own range (GSL types stuck on a bad seed do that).
class RandomBitsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// 32-bit words of uniform random bits drawn from one generator. Holds the
// generator by pointer (the caller keeps it alive) and may keep unused bits
// of a draw for the next word. One object serves one thread.
class RandomWords {
 public:
  explicit RandomWords(gsl_rng* r);

  // The next 32 uniform bits. For mt19937 this is exactly the next
  // gsl_rng_get(r). Throws RandomBitsError for a generator stuck outside
  // its range.
  std::uint32_t word() {
    if (whole_) return static_cast<std::uint32_t>(get_(state_));
    return joined_word();
  }

  // Bits taken from each accepted draw (32 for mt19937, else at most 16).
  unsigned int bits_per_draw() const { return width_; }

 private:
  std::uint32_t joined_word();

  unsigned long (*get_)(void*);
  void* state_;
  const char* name_;
  unsigned long min_;
  std::uint64_t limit_;        // draws - min below this are accepted
  unsigned int width_;         // bits taken from an accepted draw ...
  unsigned int shift_;         // ... after dropping this many low ones
  bool whole_;                 // mt19937: each draw is a word
  std::uint64_t pending_ = 0;  // accepted bits not yet handed out, low first
  unsigned int pending_bits_ = 0;
};

// A stream of uniform bits taken from consecutive words, lowest bit of each
// word first; a request may span two words.
class RandomBitStream {
 public:
  explicit RandomBitStream(RandomWords& words) : words_(words) {}

  // The next `n` bits (0 <= n <= 32) as a number below 2^n; the first of
  // them is its lowest bit. n = 0 draws nothing and gives 0.
  std::uint32_t take(unsigned int n) {
    if (buffered_ < n) {
      buffer_ |= static_cast<std::uint64_t>(words_.word()) << buffered_;
      buffered_ += 32;
    }
    const std::uint64_t mask = (std::uint64_t{1} << n) - 1;
    const auto v = static_cast<std::uint32_t>(buffer_ & mask);
    buffer_ >>= n;
    buffered_ -= n;
    return v;
  }

  // A uniform number in 0..k-1 (k >= 1): for k = 2^b the next b bits; for
  // other k, the next ceil(log2 k) bits, drawn again while they are k or
  // more.
  std::uint32_t uniform(std::uint32_t k) {
    const unsigned int n = bits_for(k);
    for (;;) {
      const std::uint32_t v = take(n);
      if (v < k) return v;
    }
  }

  // Whether a uniform 32-bit word w is below t (0 <= t <= 2^32): w's bits
  // are drawn 8 at a time, most significant byte first (each byte the next
  // 8 bits), and only until they decide; t = 0 and t = 2^32 draw nothing.
  // The answer is true with probability t / 2^32 exactly, as for a whole
  // word, but takes 8 bits but for one time in 256.
  bool word_below(std::uint64_t t) {
    if (t == 0) return false;
    if (t >> 32 != 0) return true;
    for (int shift = 24; shift >= 0; shift -= 8) {
      const std::uint32_t b = take(8);
      const auto tb = static_cast<std::uint32_t>(t >> shift) & 0xffu;
      if (b != tb) return b < tb;
    }
    return false;  // w equals t
  }

  // ceil(log2 k) for k >= 1: the bits uniform() takes per try.
  static unsigned int bits_for(std::uint32_t k);

 private:
  RandomWords& words_;
  std::uint64_t buffer_ = 0;
  unsigned int buffered_ = 0;
};

// The emission of a generated stream by integer comparison: a state with the
// running sums c[0] <= c[1] <= ... of its emission probabilities emits the
// first g whose threshold exceeds a uniform 32-bit word w. With
// threshold(c) = the number of words w with w / 2^32 <= c, that is the first
// g with c[g] >= w / 2^32: symbol g comes with probability c[g] - c[g - 1]
// to within 2^-32 (for mt19937, whose draws are the words, exactly as the
// uniform number w / 2^32 would choose). A NaN or negative sum gives 0
// (never), a sum at or above 1 - 2^-32 gives 2^32 (always).
std::uint64_t emission_threshold(double cumulative);

#endif  // TOLMEK_STREAM_RANDOM_BITS_H_
