#include "tolmek/stream/random_source.h"

#include <sys/time.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>

#include "tolmek/stream/random_bits.h"

namespace {

std::atomic<std::uint32_t> g_seed_counter{0};
std::once_flag g_clock_once;
std::uint32_t g_clock_seed = 0;
std::once_flag g_gsl_once;

thread_local SeedSource* t_source = nullptr;
thread_local DrawPosition t_position;

// The finalizer of MurmurHash3 (fmix64): a well-known bijective mixer.
std::uint64_t fmix64(std::uint64_t k) {
  k ^= k >> 33;
  k *= 0xff51afd7ed558ccdULL;
  k ^= k >> 33;
  k *= 0xc4ceb9fe1a85ec53ULL;
  k ^= k >> 33;
  return k;
}

std::uint64_t combine(std::uint64_t h, std::uint64_t v) {
  return fmix64(h ^ (v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2)));
}

}  // namespace

unsigned long usable_seed(unsigned long seed) {
  return 1ul + seed % 2147483562ul;
}

unsigned int random_seed() {
  std::call_once(g_clock_once, [] {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    g_clock_seed = static_cast<std::uint32_t>(tv.tv_sec + tv.tv_usec);
  });
  // The first call returns the clock reading itself; every later one a
  // distinct offset from it (distinct for 2^32 calls).
  const std::uint32_t n = g_seed_counter.fetch_add(1);
  return g_clock_seed + n * 0x9e3779b9u;
}

std::vector<std::string> gsl_generator_types() {
  std::vector<std::string> names;
  for (const gsl_rng_type** t = gsl_rng_types_setup(); *t != nullptr; ++t)
    names.emplace_back((*t)->name);
  return names;
}

void check_generator_type(const std::string& name) {
  const std::vector<std::string> types = gsl_generator_types();
  for (const std::string& t : types)
    if (t == name) return;
  std::string message = "GSL_RNG_TYPE '" + name +
                        "' names no random number generator type; the types "
                        "are:";
  for (const std::string& t : types) message += " " + t;
  throw RandomSourceError(message);
}

void gsl_environment_setup() {
  std::call_once(g_gsl_once, [] {
    // An exception leaves the once flag unset, so the next call checks again.
    if (const char* type = std::getenv("GSL_RNG_TYPE")) {
      check_generator_type(type);
    }
    gsl_rng_env_setup();
  });
}

std::uint32_t uniform_below_composed(gsl_rng* r, std::uint32_t n) {
  // Every type spans at least 32766 values and at most 2^32, so up to three
  // digits of base `span` cover any 32-bit n, and range stays below
  // n * span <= 2^64.
  const unsigned long span = r->type->max - r->type->min;
  for (;;) {
    std::uint64_t value = 0;
    std::uint64_t range = 1;
    while (range < n) {
      value = value * span + gsl_rng_uniform_int(r, span);
      range *= span;
    }
    // value is uniform on [0, range); its largest multiple of n below range
    // splits it into equally likely residues.
    if (value < range - range % n) return static_cast<std::uint32_t>(value % n);
  }
}

HashSeedSource::HashSeedSource(std::uint32_t seed, std::uint32_t source,
                               std::uint32_t target, std::uint32_t delay,
                               std::uint32_t surrogate) {
  std::uint64_t h = fmix64(seed + 0x51ed270b27ULL);
  h = combine(h, source);
  h = combine(h, target);
  h = combine(h, delay);
  // The observed data (surrogate 0) keeps the seeds it always had.
  if (surrogate != 0) h = combine(h, surrogate);
  base_ = h;
}

std::uint64_t HashSeedSource::mix(std::uint32_t op,
                                  const DrawPosition& at) const {
  std::uint64_t h = combine(base_, at.candidate);
  h = combine(h, at.repetition);
  // The first segment (or data without gaps) keeps the seeds it always had.
  if (at.segment != 0) h = combine(h, at.segment);
  return combine(h, op);
}

unsigned long HashSeedSource::generator_seed(std::uint32_t op,
                                             const DrawPosition& at) {
  // The generator gets usable_seed() of it.
  return static_cast<unsigned long>(mix(op, at));
}

long HashSeedSource::start_draw(std::uint32_t op, const DrawPosition& at) {
  // Drawn from a generator of the default type seeded from the key, so the
  // value depends on GSL_RNG_TYPE like every other draw of a seeded run;
  // from its bits, since some types have fewer values than rand().
  gsl_environment_setup();
  std::unique_ptr<gsl_rng, GeneratorDeleter> r(gsl_rng_alloc(gsl_rng_default));
  gsl_rng_set(r.get(), usable_seed(static_cast<unsigned long>(mix(op, at))));
  RandomWords words(r.get());
  RandomBitStream bits(words);
  static_assert(RAND_MAX <= 0x7fffffff, "rand() fits 31 bits");
  return static_cast<long>(
      bits.uniform(static_cast<std::uint32_t>(RAND_MAX) + 1u));
}

ScopedSeedSource::ScopedSeedSource(SeedSource* source)
    : previous_(t_source), previous_position_(t_position) {
  t_source = source;
  t_position = DrawPosition{};
}

ScopedSeedSource::~ScopedSeedSource() {
  t_source = previous_;
  t_position = previous_position_;
}

SeedSource* current_seed_source() { return t_source; }

DrawPosition draw_position() { return t_position; }

void set_draw_position(std::uint32_t candidate, std::uint32_t repetition,
                       std::uint32_t segment) {
  t_position.candidate = candidate;
  t_position.repetition = repetition;
  t_position.segment = segment;
}

gsl_rng* make_generator(std::uint32_t op) {
  gsl_environment_setup();
  gsl_rng* r = gsl_rng_alloc(gsl_rng_default);
  if (t_source != nullptr) {
    gsl_rng_set(r, usable_seed(t_source->generator_seed(op, t_position)));
  } else {
    gsl_rng_set(r, usable_seed(random_seed()));
  }
  return r;
}

long start_draw(std::uint32_t op) {
  if (t_source != nullptr) return t_source->start_draw(op, t_position);
  return std::rand();
}

void reseed_start_draws() {
  if (t_source != nullptr) {
    t_source->reseed_start_draws();
    return;
  }
  srandom(static_cast<unsigned>(time(nullptr)));
}
