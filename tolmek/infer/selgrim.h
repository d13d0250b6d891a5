// The inference engine: from a source and a target symbolic stream to a
// crossed probabilistic automaton whose states are classes of source
// histories and whose per-state probability vectors predict the next target
// symbol, and to gamma, the fraction of the target's entropy those states
// explain.
//
// selgrim holds the counting tables, the parameters and the candidate models
// and builds the candidate state graphs; selgrim_x is the crossed variant the
// command runs: its constructor is the whole inference. One object serves one
// (source, target) pair on one thread.

#ifndef TOLMEK_INFER_SELGRIM_H_
#define TOLMEK_INFER_SELGRIM_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "tolmek/config/gparam.h"
#include "tolmek/model/pfsa.h"
#include "tolmek/model/sparse_aut.h"
#include "tolmek/model/sparse_pit.h"
#include "tolmek/stream/symbol.h"
#include "tolmek/stream/symbolic_string.h"

// Orders next-symbol distributions for the distribution table of one
// construction pass: a is before b unless the L1 distance of the two (over
// a's indices; an index beyond b's end reads 0) is at most `eps`, in which
// case neither is before the other; beyond the threshold the order is the
// lexicographic one. Not a strict weak ordering: an ordered map built on it
// answers lookups by the path its tree happens to take, and the construction
// relies on exactly those answers.
class eps_compare_ {
 public:
  double eps;

  explicit eps_compare_(double eps_value) : eps(eps_value) {}
  bool operator()(const std::vector<double>& a,
                  const std::vector<double>& b) const;
};

// -sum v log2 v over the entries v > 0, in bits; an empty vector gives 0.
double dist_entropy(const std::vector<double>& v);

class selgrim {
 public:
  // Counts what follows word `w` into Phi (and its positions into Datapin)
  // unless Phi[w] holds counts already. A word never followed by a target
  // symbol keeps an empty entry and may be counted again, to the same end.
  virtual void getPhi(std::vector<symbol> w) = 0;
  // Computes the emission map of every candidate in aut_list into pit_list.
  virtual void getPit() = 0;

  // Per source word: how often each target symbol follows an occurrence.
  // Only counts above zero are held, so that an alphabet of hundreds of
  // symbols does not fill the table with zeros; distribution() reads an
  // entry as if it held a zero for every other symbol below
  // distribution_width.
  std::map<std::vector<symbol>, std::map<symbol, unsigned int>> Phi;
  // Per source word and next source symbol y: start positions of the
  // occurrences of the word that the source continues with y, in the order
  // found.
  std::map<std::vector<symbol>, std::map<symbol, std::vector<unsigned int>>>
      Datapin;
  unsigned int alphabet_size = 0;  // k: words and transitions use 0..k-1
  std::vector<symbol> sync;        // the synchronizing word
  std::vector<double> eps_list;    // merge threshold of each candidate
  // Transition map of each candidate: state -> symbol -> next state, -1 for
  // none. Held sparse: the chosen one alone is written out in full (model).
  std::vector<SparseAut> aut_list;
  // Emission map of each candidate: state -> probability of each target
  // symbol. Held without the zeros, as aut_list is.
  std::vector<SparsePit> pit_list;
  // Counts behind each emission map: state -> target symbol -> how often the
  // walks of getPit counted it (symbols never counted and states no walk
  // reached are absent).
  std::vector<std::map<int, std::map<symbol, unsigned int>>> count_list;
  bool no_model = false;  // the threshold sweep produced no candidate
  PFSA model;             // the chosen candidate's aut and pit
  double min_dev_sync_search = 0.0;
  unsigned int loop_count_sync_search = 0;
  unsigned int syn_pref_length = 0;
  double eps_min = 0.0;
  double eps_max = 0.0;
  double eps_step = 0.0;
  unsigned int ann_test_len = 0;
  bool col_print = false;
  unsigned int evaluation_depth = 0;
  double mrgeps = 0.0;  // merge threshold of the chosen candidate (0.0: none)
  double annerr = 1000000.0;      // mean annihilation error of the chosen one
  double best_score = 1000000.0;  // score of the chosen one
  // One more than the largest target symbol that can follow a word (0 when
  // none can): the length of every distribution of a counted word.
  std::size_t distribution_width = 0;

  // The next-target-symbol distribution of a counted word's entry:
  // mk_stochastic(counts) padded with zeros to distribution_width entries
  // (or longer, when `counts` names a larger symbol). Equal, bit for bit, to
  // mk_stochastic of the entry with a zero count added for every symbol
  // below the width: zeros change neither the float total nor the other
  // products.
  std::vector<double> distribution(
      std::map<symbol, unsigned int>& counts) const;

  // Replaces `w` by the next word over 0..alphabet_size-1 in shortlex order
  // and returns `w`: [] -> [0], [k-1] -> [0,0]. A last symbol of k-1 or more
  // carries.
  std::vector<symbol>& inc(std::vector<symbol>& w);

  // Searches a source word after which the next target symbol's distribution
  // no longer depends on the symbol before the word. Empties Phi first (not
  // Datapin), so it must run before any other counting on the object. Tests
  // at most syn_pref_length words, shortest first; returns the first accepted
  // one, otherwise the empty word, or the word after the last one tested when
  // a one-symbol history was never followed by a target symbol.
  std::vector<symbol> getSync();

  // Builds the candidate models of every merge threshold eps_min,
  // eps_min + eps_step, ... up to eps_max (accumulated in double) from
  // `sync`, appending to eps_list and aut_list; sets no_model when there is
  // none. A step that does not advance the threshold gives a single pass.
  void getAut();

  // The transition map of one construction pass with threshold `eps`.
  std::map<int, std::map<symbol, int>> construct(double eps);

  // The candidate models of transition map `m` (states 0..n-1): `m` itself
  // when it is strongly connected (or a single state); otherwise every
  // strongly connected part of two or more states, in the order the parts
  // finish in a depth-first search from state 0, renumbered from 0 and closed
  // on itself (exits and -1 lead to its first state), followed by one
  // single-state model looping on every symbol when some part had one state.
  // An empty map gives no model.
  std::vector<std::map<int, std::map<symbol, int>>> getComponent(
      std::map<int, std::map<symbol, int>> m);

 protected:
  selgrim() = default;
  selgrim(const selgrim&) = default;

  // A transition map of states 0..n-1 that holds only the transitions other
  // than -1, each row in increasing symbol order: a pass over hundreds of
  // symbols defines few of them.
  using SparseTransitions =
      std::vector<std::vector<std::pair<std::uint32_t, int>>>;
  // The pass of construct(eps), its -1 transitions left out; no states at
  // all for an alphabet of 0.
  SparseTransitions construct_sparse(double eps);
  // The map with a row for every state and an entry for every symbol below
  // alphabet_size (-1 where `rows` has none); empty for an alphabet of 0.
  std::map<int, std::map<symbol, int>> dense(
      const SparseTransitions& rows) const;
  // getComponent(dense(rows)), never making full rows.
  std::vector<SparseAut> components_of(SparseTransitions rows) const;
  selgrim& operator=(const selgrim&) = default;
  // Not virtual: objects are never deleted through a selgrim pointer.
  ~selgrim() = default;
};

// The crossed inference of one source and one target stream.
class selgrim_x final : public selgrim {
 public:
  // How far the four-argument constructor carries the inference: the
  // members only, then the synchronizing word, the candidates, their
  // emission maps.
  enum class Stage { kMembers, kSync, kAut, kPit };

  // The whole inference. The streams are aligned: position t of the source
  // belongs with position t of the target (a delay is applied by the
  // caller). Afterwards `model`, `gamma`, `mrgeps`, `annerr` and
  // `best_score` hold the chosen candidate's results; with no candidate they
  // keep 0.0, 0.0, 1000000.0 and 1000000.0 and `model` stays empty. The
  // candidate is chosen as params.SELECT_ says: choose_candidate or, for
  // "bic", choose_by_criterion. Random draws go through
  // tolmek/stream/random_source.h: install a SeedSource to make a run
  // reproducible. May print "EXCEPTION: aut and pit size mismatch" on
  // standard error (getPit). Parallel runs may construct objects at the same
  // time.
  //
  // Data cut into segments (at missing values) come as the segments one
  // after another in both streams, which then have equal lengths, and
  // `segment_ends`, the offset where each segment ends (ascending, the last
  // one the streams' length). Every statistic is then pooled over the
  // segments, each behaving as a stream of its own: no counted word spans
  // two segments, walks and generated streams start afresh in each segment,
  // and the selections and norms of the scoring are made per segment and
  // pooled (see segment_ends below). No ends, or one, give the plain
  // inference of the two streams.
  selgrim_x(Symbolic_string_ source, Symbolic_string_ target, gParam params,
            std::vector<std::size_t> segment_ends = {});
  // The inference up to and including `last`, without the choice. Throws
  // ParameterError when params.SELECT_ names no known choice or the segment
  // ends do not fit the streams.
  selgrim_x(Symbolic_string_ source, Symbolic_string_ target, gParam params,
            Stage last, std::vector<std::size_t> segment_ends = {});

  // Crossed counting: Phi[w][y] becomes the number of start positions a with
  // src[a..a+|w|-1] = w, a + |w| < N and tgt[a + |w|] = y (for the empty
  // word: y counted over tgt[0..N-1]), for every y with a count above 0.
  // Counts the prefix chain on demand from its position lists.
  void getPhi(std::vector<symbol> w) override;

  // For every candidate, walks it along the source and counts the target
  // symbol at each step per state (walk_counts, kept in count_list); states
  // no walk reaches take counts from their defined transitions, after one
  // "EXCEPTION: aut and pit size mismatch" line on standard error per such
  // candidate. Lookups of transitions missing from a candidate insert them
  // with next state 0.
  void getPit() override;

  // The counts that make the emission map of candidate `m`: walks it along
  // the source from state 0 and, while some state has no count, again from
  // the next start state, adding to the same counts; at each defined
  // transition the target symbol at the walk's own position is counted for
  // the state being left. Prints the mismatch line (see getPit) when the
  // walks from every state leave some state uncounted. Lookups of missing
  // transitions insert them into `m` with next state 0.
  std::map<int, std::map<symbol, unsigned int>> walk_counts(SparseAut& m);

  // Bayesian information criterion of the target given the states of a
  // candidate with `states` states, emission map `pit` and walk counts
  // `counts`: -2 sum n(s, y) ln pit[s][y] + states (k - 1) ln N, with k =
  // `target_alphabet` and N the sum of the counts; zero counts add nothing,
  // and N = 0 gives 0. NaN (never chosen) when `pit` gives a counted symbol
  // no positive probability, which emissions made from the counts never do.
  static double information_criterion(
      const std::map<int, std::map<symbol, unsigned int>>& counts,
      const std::map<int, std::vector<double>>& pit, std::size_t states,
      unsigned int target_alphabet);

  // H0: entropy in bits of the symbol frequencies of the whole target, over
  // at least the symbols 0..tgt_alphabet_size-1.
  double target_entropy() const;

  // Occupation of the states of `a` by `repetitions` walks along the whole
  // source, each from a random state other than the last (state 0 for one
  // state), the start of repetition r drawn at draw position
  // (candidate, r); a -1 transition leads to state 0. Each entry is divided
  // by source length times repetitions. Lookups insert missing transitions
  // into `a` with next state 0.
  std::vector<double> occupation(SparseAut& a, std::uint32_t candidate,
                                 int repetitions);

  // Mean, over `repetitions`, of the norm left by a stream generated from
  // the source through the model (a, p), inverted and agreement-selected
  // against a random selection of the target: the reflected norm when
  // `reflected`, else the plain norm, of depth evaluation_depth. The draws
  // of repetition r happen at draw position (candidate, r). Zero
  // repetitions give NaN.
  double annihilation_error(const SparseAut& a,
                            const std::map<int, std::vector<double>>& p,
                            std::uint32_t candidate, int repetitions,
                            bool reflected);

  // Score and gamma of a candidate from its error, H0 and its conditional
  // entropy Hc: (Hc/H0 * e, 1 - Hc/H0) when 0 < H0 and Hc <= H0, else
  // (e, 0).
  struct GammaScore {
    double score;
    double gamma;
  };
  static GammaScore gamma_score(double error, double h0, double hc);

  // Scores every candidate (`repetitions` each) and keeps the first one with
  // the smallest score below best_score; reseeds the start-state draws
  // first. Inside a parallel region the candidates are scored as OpenMP
  // tasks, with the seed source of the calling thread; the result is the
  // same as scoring them one after another.
  void choose_candidate(int repetitions);

  // The choice of the bic mode: keeps the first candidate with the smallest
  // information criterion (from count_list and pit_list), then, in the gamma
  // mode, computes its gamma from an occupation walk of `repetitions` walks
  // (the start draws of candidate c at draw positions (c, r), as in
  // choose_candidate). No stream is generated or selected: the only draws
  // are those start states. best_score becomes the criterion, annerr NaN.
  void choose_by_criterion(int repetitions);

  // The largest gamma among the candidates, each computed as the scoring
  // computes it (occupation walks of `repetitions`, drawn at the same
  // positions) but without the annihilation error: a bound on the gamma any
  // choice among them gives. Reseeds the start-state draws first, as
  // choose_candidate does; chooses nothing (`model`, `gamma` and the scores
  // are left as they are). 0.0 without candidates or in the plain mode; a
  // candidate whose gamma is NaN is passed over.
  double max_candidate_gamma(int repetitions);

  // Error, score and gamma of candidate (a, p) with `h0` the target
  // entropy; plain mode leaves gamma 0. May insert transitions into `a` and
  // entries into `p`. Reads the object only, so candidates may be scored
  // at the same time.
  void score_candidate(std::uint32_t candidate, int repetitions, double h0,
                       SparseAut& a, std::map<int, std::vector<double>>& p,
                       double& error, double& score, double& gamma_out);

  std::vector<symbol> src_seq;
  std::vector<symbol> tgt_seq;
  unsigned int src_alphabet_size = 0;
  unsigned int tgt_alphabet_size = 0;
  std::uint64_t common_length = 0;  // N, the shorter of the two lengths
  // Two or more segments: where each ends in src_seq and tgt_seq (segment i
  // covers [segment_ends[i-1], segment_ends[i]), the first from 0). Pooled
  // over them: the crossed counts (a word and the target symbol after it lie
  // in one segment), hence the synchronizing word and the candidates; the
  // walks of getPit (each segment walked from the walk's start state) and
  // of the occupation (repetition r starts the first segment from the draw
  // a stream's walk takes, each later one from a state drawn uniformly, the
  // last excepted, from a kSegmentStart generator of repetition r); the
  // target entropy; and the scoring, whose generated streams, inversions,
  // selections and agreement selections are made per segment (one generator
  // per operation and repetition, drawing on from segment to segment) and
  // whose norms count the words within each agreed segment and pool the
  // counts. Empty: the streams are one segment, as they are.
  std::vector<std::size_t> segment_ends;
  bool use_gamma = true;
  // From SELECT_: choose by annihilation scoring or by the information
  // criterion.
  CandidateChoice select = CandidateChoice::kAnnihilation;
  double gamma = 0.0;

 private:
  bool segmented() const { return !segment_ends.empty(); }
  std::size_t segment_begin(std::size_t i) const {
    return i == 0 ? 0 : segment_ends[i - 1];
  }
  // occupation() over segmented data.
  std::vector<double> segmented_occupation(SparseAut& a,
                                           std::uint32_t candidate,
                                           int repetitions);
  // Segmented data: per position, the end of its segment (32-bit, as the
  // counting's positions are).
  std::vector<std::uint32_t> segment_limit_;
};

#endif  // TOLMEK_INFER_SELGRIM_H_
