// The deterministic steps of the crossed inference: counting, synchronizing
// word and candidates through the base, emission maps, the target entropy,
// the state occupation and the choice by information criterion. The
// scoring, which draws generated streams, is in selgrim_x_scoring.cpp.

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <iostream>
#include <limits>
#include <memory>
#include <utility>

#include "tolmek/infer/selgrim.h"
#include "tolmek/stream/mk_stochastic.h"
#include "tolmek/stream/random_bits.h"
#include "tolmek/stream/random_source.h"

namespace {

using Counts = std::map<symbol, unsigned int>;

// Transitions of a candidate as a flat table over the symbols of one
// sequence, falling back to the candidate (and filling the table from it)
// for a transition it lacks, so that it gains exactly the entries the
// subscript lookups of its map would insert.
class TransitionTable {
 public:
  TransitionTable(const SparseAut& a, const std::vector<symbol>& seq) {
    for (const symbol x : seq)
      width_ = std::max<std::size_t>(width_, std::size_t{x.value} + 1);
    if (a.empty() || !a.numbered() || width_ > kMaxWidth) {
      width_ = 0;  // every lookup goes through the candidate
      return;
    }
    next_.assign(a.size() * width_, kMissing);
    a.for_each([this](int state, symbol x, int t) {
      if (x.value < width_)
        next_[static_cast<std::size_t>(state) * width_ + x.value] = t;
    });
  }

  // False when the states are not 0..n-1 (every lookup then goes through
  // the candidate).
  bool dense() const { return width_ > 0; }

  int next(SparseAut& a, int state, symbol x) {
    if (x.value >= width_) return a.lookup(state, x);
    int& t = next_[static_cast<std::size_t>(state) * width_ + x.value];
    if (t == kMissing) t = a.lookup(state, x);
    return t;
  }

 private:
  static constexpr int kMissing = std::numeric_limits<int>::min();
  static constexpr std::size_t kMaxWidth = 1u << 16;
  std::size_t width_ = 0;
  std::vector<int> next_;
};

// count_walk over a dense candidate: the table's lookups, and the counts
// of state s in row s of `count` (a column per target symbol) with
// `reached` marking the states counted at least once.
// The walks read the source symbols [src, src_end) and the target symbols
// [tgt, tgt_end): the whole streams, or one segment of each.
struct WalkSpan {
  const symbol* src;
  const symbol* src_end;
  const symbol* tgt;
  const symbol* tgt_end;
};

void count_walk_dense(TransitionTable& table, SparseAut& m,
                      const WalkSpan& span, int start, std::size_t width,
                      std::vector<unsigned int>& count,
                      std::vector<char>& reached) {
  int state = start;
  const symbol* j = span.tgt;
  for (const symbol* p = span.src; p != span.src_end; ++p) {
    const int t = table.next(m, state, *p);
    if (t >= 0) {
      if (j >= span.tgt_end) break;
      const auto s = static_cast<std::size_t>(state);
      ++count[s * width + j->value];
      reached[s] = 1;
      ++j;
      state = t;
    }
    if (j >= span.tgt_end) break;
  }
}

// One walk of candidate `m` along the source from `start`: at each defined
// transition the target symbol at the walk's own position is counted for the
// state being left. A -1 transition skips the source symbol without using a
// target symbol. Ends with the source or when the target is used up.
void count_walk(SparseAut& m, const WalkSpan& span, int start,
                std::map<int, Counts>& count) {
  int state = start;
  const symbol* j = span.tgt;
  for (const symbol* p = span.src; p != span.src_end; ++p) {
    const int t = m.lookup(state, *p);
    if (t >= 0) {
      if (j >= span.tgt_end) break;
      ++count[state][*j];
      ++j;
      state = t;
    }
    if (j >= span.tgt_end) break;
  }
}

}  // namespace

selgrim_x::selgrim_x(Symbolic_string_ source, Symbolic_string_ target,
                     gParam params, Stage last,
                     std::vector<std::size_t> segment_ends_in)
    : selgrim() {
  min_dev_sync_search = params.MIN_DEV_SYNC_SEARCH_;
  loop_count_sync_search = params.LOOP_COUNT_SYNC_SEARCH_;
  syn_pref_length = params.SYN_PREF_LENGTH_;
  eps_min = params.EPS_MIN_;
  eps_max = params.EPS_MAX_;
  eps_step = params.EPS_STEP_;
  ann_test_len = params.ANN_TEST_LEN_;
  col_print = params.COL_PRINT;
  evaluation_depth = params.EVALUATION_DEPTH;
  annerr = 1000000.0;
  best_score = 1000000.0;
  mrgeps = 0.0;
  no_model = false;
  use_gamma = params.USE_GAMMA;
  if (!parse_candidate_choice(params.SELECT_, select)) {
    throw ParameterError("SELECT_ '" + params.SELECT_ + "': must be one of " +
                         kSelectValues);
  }
  gamma = 0.0;

  src_alphabet_size = source.alphabet_size;
  tgt_alphabet_size = target.alphabet_size;
  src_seq = std::move(source.seq);
  tgt_seq = std::move(target.seq);
  common_length = std::min<std::uint64_t>(src_seq.size(), tgt_seq.size());
  alphabet_size = src_alphabet_size;
  if (segment_ends_in.size() > 1) {
    bool fits = src_seq.size() == tgt_seq.size() &&
                segment_ends_in.back() == src_seq.size() &&
                src_seq.size() <= std::numeric_limits<std::uint32_t>::max();
    for (std::size_t i = 0; fits && i < segment_ends_in.size(); ++i)
      fits = segment_ends_in[i] > (i == 0 ? 0 : segment_ends_in[i - 1]);
    if (!fits) {
      throw ParameterError(
          "segment ends must rise strictly to the common length of source "
          "and target");
    }
    segment_ends = std::move(segment_ends_in);
    segment_limit_.resize(src_seq.size());
    for (std::size_t i = 0; i < segment_ends.size(); ++i) {
      const std::size_t b = segment_begin(i), e = segment_ends[i];
      std::fill(segment_limit_.begin() + static_cast<std::ptrdiff_t>(b),
                segment_limit_.begin() + static_cast<std::ptrdiff_t>(e),
                static_cast<std::uint32_t>(e));
    }
  }
  distribution_width = 0;
  for (std::uint64_t a = 0; a < common_length; ++a)
    distribution_width = std::max<std::size_t>(
        distribution_width, std::size_t{tgt_seq[a].value} + 1);
  if (last == Stage::kMembers) return;

  sync = getSync();
  if (last == Stage::kSync) return;
  getAut();
  if (last == Stage::kAut) return;
  getPit();
}

void selgrim_x::getPhi(std::vector<symbol> w) {
  Counts& counts = Phi[w];
  if (!counts.empty()) return;
  const std::uint64_t n = common_length;
  if (w.empty()) {
    for (std::uint64_t a = 0; a < n; ++a) {
      ++counts[tgt_seq[a]];
      Datapin[w][src_seq[a]].push_back(static_cast<unsigned int>(a));
    }
    return;
  }
  const auto length = static_cast<unsigned int>(w.size());
  const symbol x = w.back();
  std::vector<symbol> u(w.begin(), w.end() - 1);
  if (Phi[u].empty()) getPhi(u);  // through the virtual slot
  const std::vector<unsigned int>& starts = Datapin[u][x];
  if (segmented()) {
    // The word and the target symbol after it lie in the start's segment.
    for (const unsigned int a : starts) {
      const unsigned int next = length + a;
      if (next < segment_limit_[a]) {
        ++counts[tgt_seq[next]];
        Datapin[w][src_seq[next]].push_back(a);
      }
    }
    return;
  }
  for (const unsigned int a : starts) {
    const unsigned int next = length + a;  // 32-bit position arithmetic
    if (next < n) {
      ++counts[tgt_seq[next]];
      Datapin[w][src_seq[next]].push_back(a);
    }
  }
  // Zeros are not held: distribution() gives every counted word the full
  // length.
}

void selgrim_x::getPit() {
  if (no_model) return;
  for (SparseAut& m : aut_list) {
    const std::size_t n = m.size();
    std::map<int, Counts> count = walk_counts(m);
    std::map<int, std::vector<double>> pit;
    for (int i = 0; static_cast<std::size_t>(i) < n; ++i) {
      Counts c;
      const auto reached = count.find(i);
      if (reached != count.end()) {
        c = reached->second;
        for (unsigned int y = 0; y < tgt_alphabet_size; ++y) c.emplace(y, 0u);
      } else {
        // A state no walk reached: every target symbol that labels one of
        // its defined transitions is taken as equally likely.
        for (unsigned int y = 0; y < tgt_alphabet_size; ++y)
          c[y] = m.lookup(i, y) != -1 ? 1u : 0u;
      }
      pit[i] = mk_stochastic(c);
    }
    pit_list.emplace_back(pit);
    count_list.push_back(std::move(count));
  }
}

std::map<int, Counts> selgrim_x::walk_counts(SparseAut& m) {
  // Target symbols 0..tgt_width-1 occur among the counted positions.
  std::size_t tgt_width = 0;
  for (const symbol y : tgt_seq)
    tgt_width = std::max<std::size_t>(tgt_width, std::size_t{y.value} + 1);
  constexpr std::size_t kMaxTargetWidth = 1u << 16;
  const std::size_t n = m.size();
  std::map<int, Counts> count;
  TransitionTable table(m, src_seq);
  bool within = true;
  m.for_each([&within, n](int, symbol, int t) {
    if (t >= static_cast<int>(n)) within = false;
  });
  const bool flat = table.dense() && tgt_width <= kMaxTargetWidth && within;
  std::vector<unsigned int> dense_count(flat ? n * tgt_width : 0, 0u);
  std::vector<char> reached(flat ? n : 0, 0);
  // The whole streams, or each segment walked afresh from the start state.
  std::vector<WalkSpan> spans;
  if (segmented()) {
    for (std::size_t i = 0; i < segment_ends.size(); ++i) {
      const std::size_t b = segment_begin(i), e = segment_ends[i];
      spans.push_back({src_seq.data() + b, src_seq.data() + e,
                       tgt_seq.data() + b, tgt_seq.data() + e});
    }
  } else {
    spans.push_back({src_seq.data(), src_seq.data() + src_seq.size(),
                     tgt_seq.data(), tgt_seq.data() + tgt_seq.size()});
  }
  for (int start = 0;; ++start) {
    if (flat) {
      for (const WalkSpan& span : spans)
        count_walk_dense(table, m, span, start, tgt_width, dense_count,
                         reached);
      if (std::count(reached.begin(), reached.end(), 1) ==
          static_cast<std::ptrdiff_t>(n))
        break;
    } else {
      for (const WalkSpan& span : spans) count_walk(m, span, start, count);
      if (count.size() == n) break;
    }
    if (static_cast<std::size_t>(start) + 1 >= n) {
      // One write of the whole line: runs on other threads print it too.
      std::cerr << "EXCEPTION: aut and pit size mismatch\n" << std::flush;
      break;
    }
  }
  if (flat) {
    // The map the walks would have filled: a symbol is present once
    // counted.
    for (std::size_t st = 0; st < n; ++st) {
      if (!reached[st]) continue;
      Counts& c = count[static_cast<int>(st)];
      for (std::size_t y = 0; y < tgt_width; ++y)
        if (dense_count[st * tgt_width + y] > 0)
          c.emplace_hint(c.end(), static_cast<std::uint32_t>(y),
                         dense_count[st * tgt_width + y]);
    }
  }
  return count;
}

double selgrim_x::information_criterion(
    const std::map<int, Counts>& counts,
    const std::map<int, std::vector<double>>& pit, std::size_t states,
    unsigned int target_alphabet) {
  double log_likelihood = 0.0;
  std::uint64_t positions = 0;
  for (const auto& [state, row] : counts) {
    const auto p = pit.find(state);
    for (const auto& [y, n] : row) {
      if (n == 0) continue;
      positions += n;
      // Emissions made from these counts give every counted symbol a
      // positive probability; others do not fit them.
      if (p == pit.end() || y.value >= p->second.size() ||
          !(p->second[y.value] > 0.0))
        return std::numeric_limits<double>::quiet_NaN();
      log_likelihood += static_cast<double>(n) * std::log(p->second[y.value]);
    }
  }
  if (positions == 0) return 0.0;
  const double parameters = static_cast<double>(states) *
                            (static_cast<double>(target_alphabet) - 1.0);
  return -2.0 * log_likelihood +
         parameters * std::log(static_cast<double>(positions));
}

void selgrim_x::choose_by_criterion(int repetitions) {
  reseed_start_draws();
  gamma = 0.0;
  if (no_model || aut_list.empty()) return;
  assert(count_list.size() == aut_list.size() && "getPit counted each");
  // The smallest criterion, whatever its size (best_score's starting value
  // is no bound here); strictly smaller, so ties keep the earlier candidate
  // and NaN never wins.
  std::size_t chosen = aut_list.size();
  double best = std::numeric_limits<double>::infinity();
  for (std::size_t c = 0; c < aut_list.size(); ++c) {
    if (aut_list[c].empty()) continue;
    const double criterion =
        information_criterion(count_list[c], pit_list[c].to_map(),
                              aut_list[c].size(), tgt_alphabet_size);
    if (best > criterion) {
      best = criterion;
      chosen = c;
    }
  }
  if (chosen == aut_list.size()) return;

  model.pit = pit_list[chosen].to_map();
  mrgeps = eps_list[chosen];
  best_score = best;
  annerr = std::numeric_limits<double>::quiet_NaN();
  if (!use_gamma) {
    model.aut = aut_list[chosen].to_map();
    return;
  }
  // The occupation walk inserts the transitions it looks up into the chosen
  // model's aut, as it does in the annihilation mode.
  SparseAut aut = aut_list[chosen];
  const std::vector<double> visits =
      occupation(aut, static_cast<std::uint32_t>(chosen), repetitions);
  model.aut = aut.to_map();
  double hc = 0.0;
  for (std::size_t s = 0; s < visits.size(); ++s)
    hc += visits[s] * dist_entropy(model.pit[static_cast<int>(s)]);
  gamma = gamma_score(0.0, target_entropy(), hc).gamma;
}

double selgrim_x::target_entropy() const {
  Counts marginal;
  for (unsigned int y = 0; y < tgt_alphabet_size; ++y) marginal[y] = 0;
  for (const symbol y : tgt_seq) ++marginal[y];
  return dist_entropy(mk_stochastic(marginal));
}

std::vector<double> selgrim_x::occupation(SparseAut& a, std::uint32_t candidate,
                                          int repetitions) {
  const std::size_t n = a.size();
  std::vector<double> visits(n, 0.0);
  if (n == 0) return visits;
  if (segmented()) return segmented_occupation(a, candidate, repetitions);
  // The walks read a flat copy of `a` (rows 0..n-1, a column per source
  // symbol); a transition missing from `a` is looked up through the map,
  // which inserts it with next state 0, on its first use. A walk depends
  // only on its start state, so each start is walked once and its visits
  // reused; visits are counted as integers, whose double sums are exact.
  TransitionTable table(a, src_seq);
  struct Walk {
    std::vector<std::uint64_t> visits;
    int end = 0;
  };
  std::vector<Walk> walks(n);
  // The state of the first walk at each position. A later walk that is in
  // the same state at some position follows it from there on (and looks up
  // the transitions it looked up): its visits from there are the first
  // walk's, and it ends where the first one ended.
  std::vector<int> first_path;
  const Walk* first = nullptr;
  auto walk_from = [&](int state, Walk& w) {
    w.visits.assign(n, 0);
    const std::size_t length = src_seq.size();
    const bool recording = first == nullptr;
    if (recording) first_path.resize(length);
    for (std::size_t p = 0; p < length; ++p) {
      const auto s = static_cast<std::size_t>(state);
      assert(s < n && "candidate transitions stay among its states");
      if (recording) {
        first_path[p] = state;
      } else if (first_path[p] == state) {
        // The first walk's visits from position p on: all of them less
        // those before p.
        std::vector<std::uint64_t> rest = first->visits;
        for (std::size_t q = 0; q < p; ++q)
          --rest[static_cast<std::size_t>(first_path[q])];
        for (std::size_t v = 0; v < n; ++v) w.visits[v] += rest[v];
        w.end = first->end;
        return;
      }
      ++w.visits[s];
      const int t = table.next(a, state, src_seq[p]);
      state = t < 0 ? 0 : t;
    }
    w.end = state;
    if (recording) first = &w;
  };
  std::vector<std::uint64_t> counts(n, 0);
  int state = 0;
  for (int r = 0; r < repetitions; ++r) {
    if (n > 1) {
      // The draw reduced modulo n - 1: the last state never starts a walk.
      set_draw_position(candidate, static_cast<std::uint32_t>(r));
      const auto draw = static_cast<std::uint64_t>(
          static_cast<std::int64_t>(start_draw(kOccupationStart)));
      state = static_cast<int>(draw % static_cast<std::uint64_t>(n - 1));
    }
    Walk& w = walks[static_cast<std::size_t>(state)];
    if (w.visits.empty()) walk_from(state, w);
    for (std::size_t s = 0; s < n; ++s) counts[s] += w.visits[s];
    state = w.end;
  }
  const auto steps = static_cast<std::uint32_t>(src_seq.size()) *
                     static_cast<std::uint32_t>(repetitions);
  for (std::size_t s = 0; s < n; ++s)
    visits[s] =
        static_cast<double>(counts[s]) / (static_cast<double>(steps) + 0.0);
  return visits;
}

selgrim_x::GammaScore selgrim_x::gamma_score(double error, double h0,
                                             double hc) {
  if (hc > h0) return {error, 0.0};
  if (h0 > 0.0) return {(hc / h0) * error, 1.0 - hc / h0};
  return {error, 0.0};
}

std::vector<double> selgrim_x::segmented_occupation(SparseAut& a,
                                                    std::uint32_t candidate,
                                                    int repetitions) {
  const std::size_t n = a.size();
  TransitionTable table(a, src_seq);
  std::vector<std::uint64_t> counts(n, 0);
  // The start state of every segment and repetition: the first segment's
  // drawn as a stream's is, the later ones' from one kSegmentStart
  // generator per repetition.
  const std::size_t segments = segment_ends.size();
  std::vector<int> start(segments * static_cast<std::size_t>(repetitions), 0);
  if (n > 1) {
    for (int r = 0; r < repetitions; ++r) {
      set_draw_position(candidate, static_cast<std::uint32_t>(r));
      const auto draw = static_cast<std::uint64_t>(
          static_cast<std::int64_t>(start_draw(kOccupationStart)));
      start[static_cast<std::size_t>(r)] =
          static_cast<int>(draw % static_cast<std::uint64_t>(n - 1));
      std::unique_ptr<gsl_rng, GeneratorDeleter> g(
          make_generator(kSegmentStart));
      RandomWords words(g.get());
      RandomBitStream bits(words);
      for (std::size_t i = 1; i < segments; ++i)
        start[i * static_cast<std::size_t>(repetitions) +
              static_cast<std::size_t>(r)] =
            static_cast<int>(bits.uniform(static_cast<std::uint32_t>(n - 1)));
    }
  }
  // Per segment: how many repetitions start in each state; the walk from a
  // state depends on it alone, so each start is walked once.
  std::map<int, std::uint64_t> starts;
  for (std::size_t i = 0; i < segments; ++i) {
    starts.clear();
    for (int r = 0; r < repetitions; ++r)
      ++starts[start[i * static_cast<std::size_t>(repetitions) +
                     static_cast<std::size_t>(r)]];
    for (const auto& [first, times] : starts) {
      int state = first;
      for (std::size_t p = segment_begin(i); p < segment_ends[i]; ++p) {
        const auto s = static_cast<std::size_t>(state);
        assert(s < n && "candidate transitions stay among its states");
        counts[s] += times;
        const int t = table.next(a, state, src_seq[p]);
        state = t < 0 ? 0 : t;
      }
    }
  }
  const auto steps = static_cast<std::uint32_t>(src_seq.size()) *
                     static_cast<std::uint32_t>(repetitions);
  std::vector<double> visits(n, 0.0);
  for (std::size_t s = 0; s < n; ++s)
    visits[s] =
        static_cast<double>(counts[s]) / (static_cast<double>(steps) + 0.0);
  return visits;
}
