#include "tolmek/stream/random_bits.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Bits taken from each draw of a generator other than mt19937: the
// low-order bits of the linear congruential types among GSL's repeat with
// short periods (the lowest one alternates), so only the high-order ones
// are used, as gsl_rng_uniform_int does.
constexpr unsigned int kHighBits = 16;

bool is_mt19937(const gsl_rng_type* type) {
  return type == gsl_rng_mt19937 || type == gsl_rng_mt19937_1999 ||
         type == gsl_rng_mt19937_1998;
}

}  // namespace

RandomWords::RandomWords(gsl_rng* r)
    : get_(r->type->get),
      state_(r->state),
      name_(r->type->name),
      min_(gsl_rng_min(r)) {
  // Values a draw can take; every GSL type has at most 2^32.
  const std::uint64_t span =
      static_cast<std::uint64_t>(gsl_rng_max(r) - min_) + 1;
  unsigned int uniform_bits = 0;  // floor(log2(span)), at most 32
  while (uniform_bits < 32 && (std::uint64_t{2} << uniform_bits) <= span)
    ++uniform_bits;
  // The largest multiple of 2^uniform_bits not above span: below it, a draw
  // less the minimum is uniform over uniform_bits bits.
  limit_ = (span >> uniform_bits) << uniform_bits;
  whole_ = is_mt19937(r->type);
  width_ = whole_ ? 32 : std::min(uniform_bits, kHighBits);
  shift_ = uniform_bits - width_;
}

std::uint32_t RandomWords::joined_word() {
  // At most half the draws of a working generator are refused.
  constexpr int kMostRefusals = 1000;
  int refused = 0;
  while (pending_bits_ < 32) {
    const std::uint64_t v = static_cast<std::uint64_t>(get_(state_) - min_);
    if (v >= limit_) {
      if (++refused == kMostRefusals)
        throw RandomBitsError(std::string("random number generator ") + name_ +
                              " yields no numbers in its own range");
      continue;
    }
    refused = 0;
    pending_ |= (v >> shift_) << pending_bits_;
    pending_bits_ += width_;
  }
  const auto w = static_cast<std::uint32_t>(pending_);
  pending_ >>= 32;
  pending_bits_ -= 32;
  return w;
}

unsigned int RandomBitStream::bits_for(std::uint32_t k) {
  unsigned int n = 0;
  while (n < 32 && (std::uint64_t{1} << n) < k) ++n;
  return n;
}

std::uint64_t emission_threshold(double cumulative) {
  constexpr double kWords = 4294967296.0;  // 2^32
  const double scaled = cumulative * kWords;
  if (!(scaled >= 0.0)) return 0;
  if (scaled >= kWords - 1.0) return std::uint64_t{1} << 32;
  return static_cast<std::uint64_t>(std::floor(scaled)) + 1;
}
