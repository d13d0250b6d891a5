// The random selection, the inversion and the agreement selection of
// symbolic streams, writing into buffers the caller owns and reuses. The
// stream operators ~, ! and + are these functions wrapped into new streams;
// the scoring of an inference calls them directly so that its repetitions
// allocate nothing once the buffers have grown.

#ifndef TOLMEK_STREAM_SELECTION_H_
#define TOLMEK_STREAM_SELECTION_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tolmek/stream/symbol.h"

// Replaces `kept` by the symbols s of `seq` for which the i-th draw equals s:
// each symbol in 0..k-1 is kept with probability 1/k, independently, and a
// symbol outside never is. The draws are uniform numbers in 0..k-1 taken one
// after another from the bits of a generator set up for operation `op` (set
// up even for an empty `seq`), lowest bit first (RandomBitStream::uniform):
// log2(k) bits each for k a power of two, so that one 32-bit word serves 32
// symbols of a binary stream; ceil(log2 k) bits drawn again while they are k
// or more otherwise. k = 1 keeps the zeros and takes no bits; k = 0 keeps
// nothing.
void random_selection(const std::vector<symbol>& seq, unsigned int k,
                      std::uint32_t op, std::vector<symbol>& kept);

// Replaces `out` by the inversion of `seq` over the alphabet 0..k-1: k - 1
// random selections (operations kInversionSelection + i, into `copies`,
// one after another), and at each position below the shortest the single
// symbol none of them shows, if exactly one is missing. k = 2 selects its one
// copy straight into `out`, each symbol exchanged. k = 1: as many 0 as `seq`
// has symbols, no generator; k = 0: empty.
void inversion(const std::vector<symbol>& seq, unsigned int k,
               std::vector<std::vector<symbol>>& copies,
               std::vector<symbol>& out);

// The same operations over data cut into segments (segment i of `seq` ends
// at ends[i]), each segment a stream of its own: one generator per
// operation, as above, whose draws go on from one segment to the next (a
// segment's leftover bits are not used); `kept_ends`, `copy_ends` and
// `out_ends` receive where each segment's part of the result ends. An
// inversion combines each segment's parts of the copies, up to the
// shortest of them in that segment.
void random_selection(const std::vector<symbol>& seq,
                      const std::vector<std::size_t>& ends, unsigned int k,
                      std::uint32_t op, std::vector<symbol>& kept,
                      std::vector<std::size_t>& kept_ends);
void inversion(const std::vector<symbol>& seq,
               const std::vector<std::size_t>& ends, unsigned int k,
               std::vector<std::vector<symbol>>& copies,
               std::vector<std::vector<std::size_t>>& copy_ends,
               std::vector<symbol>& out, std::vector<std::size_t>& out_ends);

// Replaces `out` by a[i] for every position i below both lengths where
// a[i] == b[i].
void agreement(const std::vector<symbol>& a, const std::vector<symbol>& b,
               std::vector<symbol>& out);

#endif  // TOLMEK_STREAM_SELECTION_H_
