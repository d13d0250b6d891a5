// Where every random draw of the inference gets its seed.
//
// By default a generator set up by an operation is seeded from the wall clock
// (random_seed) and start states come from the C library generator, reseeded
// from the current second. A caller can install, for the current thread, a
// SeedSource that replaces both; the inference then tells the scope which
// candidate and repetition it is scoring so that every draw has coordinates.

#ifndef TOLMEK_STREAM_RANDOM_SOURCE_H_
#define TOLMEK_STREAM_RANDOM_SOURCE_H_

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <gsl/gsl_rng.h>

// The random source cannot be set up as asked (an unknown generator type).
class RandomSourceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Seconds plus microseconds of one reading of the wall clock, truncated to 32
// bits, on the first call. Later calls return distinct values derived from
// that reading and a process-wide counter, so two generators set up in the
// same microsecond never share a seed. Safe to call from several threads.
unsigned int random_seed();

// The seed a generator is set with for the seed value `seed`: 1 + seed
// modulo 2147483562, in 1 .. 2^31 - 86. Several GSL types misbehave for
// seeds beyond: ran1 crashes on seeds above 2^32; minstd and ran1 repeat
// one value outside their range from 2^31 - 1 on, fishman20 and randu from
// 2^31; ranlux repeats one value for 2147483563 and borosh13, ranlxs0-2,
// transputer and waterman14 for 2^31.
unsigned long usable_seed(unsigned long seed);
// The names of the generator types GSL offers, in GSL's own order.
std::vector<std::string> gsl_generator_types();

// Throws RandomSourceError when `name` is not exactly (letter case included)
// one of gsl_generator_types(); the message names GSL_RNG_TYPE and the value
// and lists the types.
void check_generator_type(const std::string& name);

// Runs gsl_rng_env_setup() once per process (GSL_RNG_TYPE, GSL_RNG_SEED).
// GSL ends the process on an unknown GSL_RNG_TYPE, so the name is checked
// first with check_generator_type: then RandomSourceError is thrown and GSL
// is not set up (a later call checks again). Every generator set-up calls
// it; the command calls it before any parallel work, so that an unknown type
// is refused there and the process-wide default type is written only once.
void gsl_environment_setup();

// uniform_below for an n beyond the range of one draw of `r`.
std::uint32_t uniform_below_composed(gsl_rng* r, std::uint32_t n);

// A value in [0, n) drawn uniformly from `r`, for any generator type and any
// n >= 1 (0 gives 0 and draws nothing). Where n fits the type's range (n at
// most gsl_rng_max - gsl_rng_min, the bound of gsl_rng_uniform_int) this is
// exactly gsl_rng_uniform_int(r, n), the same value from the same single
// draw. Otherwise several draws are combined as the digits of one number and
// values that would bias the result are drawn again.
inline std::uint32_t uniform_below(gsl_rng* r, std::uint32_t n) {
  // The type's fields, not gsl_rng_max/min: those are calls, and this runs
  // once per symbol in the scoring's selections.
  const unsigned long span = r->type->max - r->type->min;
  if (n <= span) {
    return n == 0 ? 0u : static_cast<std::uint32_t>(gsl_rng_uniform_int(r, n));
  }
  return uniform_below_composed(r, n);
}

// The operations that draw random numbers. An operation that sets up several
// generators adds its index to the code (kInversionSelection + i).
enum RandomOperation : std::uint32_t {
  kGenerate = 1,            // emissions of a stream generated through a model
  kGenerateStart = 2,       // start state of that generation
  kTargetSelection = 3,     // random selection of the real target
  kOccupationStart = 4,     // start state of one occupation walk
  kWalk = 5,                // random walk of a model
  kSegmentStart = 6,        // start states of the later segments of a walk
  kInversionSelection = 64  // i-th random selection inside an inversion
};

// Coordinates of a draw inside one run: the candidate scored, the
// repetition of its scoring and, for the few operations that set up a
// generator per segment of data cut at missing values, the segment (0: the
// first segment, or the whole data).
struct DrawPosition {
  std::uint32_t candidate = 0;
  std::uint32_t repetition = 0;
  std::uint32_t segment = 0;
};

// Replaces the default seeding for the draws made on one thread.
class SeedSource {
 public:
  virtual ~SeedSource() = default;
  // Seed of a generator that operation `op` sets up at `at`.
  virtual unsigned long generator_seed(std::uint32_t op,
                                       const DrawPosition& at) = 0;
  // A value in [0, RAND_MAX] standing for rand() in a start-state draw.
  virtual long start_draw(std::uint32_t op, const DrawPosition& at) = 0;
  // Called where the default reseeds the C library generator from the clock.
  virtual void reseed_start_draws() {}
};

// Deterministic seeds: (seed, source, target, delay, surrogate, candidate,
// repetition, segment, operation) mixed with a 64-bit finalizer hash;
// surrogate 0 (the observed data) leaves the surrogate out and segment 0 the
// segment. Never touches the C library
// generator. One object serves one run and one thread.
class HashSeedSource : public SeedSource {
 public:
  HashSeedSource(std::uint32_t seed, std::uint32_t source, std::uint32_t target,
                 std::uint32_t delay, std::uint32_t surrogate = 0);
  unsigned long generator_seed(std::uint32_t op,
                               const DrawPosition& at) override;
  // 31 uniform bits (RandomBitStream) of a generator of the default type
  // seeded from the key: a value in [0, RAND_MAX] for any GSL type.
  long start_draw(std::uint32_t op, const DrawPosition& at) override;

 private:
  std::uint64_t mix(std::uint32_t op, const DrawPosition& at) const;
  std::uint64_t base_;
};

// Installs `source` for the current thread for the lifetime of the scope
// (nullptr: the default seeding). Scopes nest; the previous one returns when
// this one ends.
class ScopedSeedSource {
 public:
  explicit ScopedSeedSource(SeedSource* source);
  ~ScopedSeedSource();
  ScopedSeedSource(const ScopedSeedSource&) = delete;
  ScopedSeedSource& operator=(const ScopedSeedSource&) = delete;

 private:
  SeedSource* previous_;
  DrawPosition previous_position_;
};

// The source installed on this thread (nullptr: the default seeding), so
// that work handed to another thread can install the same one there.
SeedSource* current_seed_source();

// The coordinates of the following draws on this thread.
DrawPosition draw_position();

// Sets the coordinates of the following draws on this thread.
void set_draw_position(std::uint32_t candidate, std::uint32_t repetition,
                       std::uint32_t segment = 0);

// Allocates a generator of GSL's default type seeded for operation `op`:
// with usable_seed() of random_seed() by default, of the installed
// SeedSource's generator_seed otherwise.
// from random_seed() by default, from the installed SeedSource otherwise;
// the seed's low 32 bits are used, which every generator type accepts.
// The caller frees it with gsl_rng_free (or holds it in a GeneratorPtr).
gsl_rng* make_generator(std::uint32_t op);

// What rand() would give for a start-state draw of operation `op`.
long start_draw(std::uint32_t op);

// srandom(time(NULL)) by default; the installed source's reseed otherwise.
void reseed_start_draws();

// Owns a generator from make_generator.
struct GeneratorDeleter {
  void operator()(gsl_rng* r) const { gsl_rng_free(r); }
};

#endif  // TOLMEK_STREAM_RANDOM_SOURCE_H_
