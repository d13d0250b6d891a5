// Scoring the candidates of a crossed inference and choosing one: streams
// generated through each candidate are tested against the real target, and
// in the gamma mode the states' residual entropy about the target is
// weighed against the target's own.

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <exception>
#include <utility>

#include "tolmek/infer/selgrim.h"
#include "tolmek/model/stream_generator.h"
#include "tolmek/stream/norm_table.h"
#include "tolmek/stream/random_source.h"
#include "tolmek/stream/selection.h"

namespace {

// Natural-log entropy summed over all states, each vector read over the
// length of state 0's vector (entries beyond a vector's end count as 0).
double plain_entropy(std::map<int, std::vector<double>>& p) {
  const std::size_t width = p[0].size();
  double h = 0.0;
  for (const auto& entry : p) {
    const std::vector<double>& v = entry.second;
    for (std::size_t j = 0; j < width && j < v.size(); ++j)
      if (v[j] > 0.0) h -= v[j] * std::log(v[j]);
  }
  return h;
}

}  // namespace

selgrim_x::selgrim_x(Symbolic_string_ source, Symbolic_string_ target,
                     gParam params, std::vector<std::size_t> segment_ends_in)
    : selgrim_x(std::move(source), std::move(target), params, Stage::kPit,
                std::move(segment_ends_in)) {
  if (select == CandidateChoice::kBic) {
    choose_by_criterion(params.NUM_EACH);
  } else {
    choose_candidate(params.NUM_EACH);
  }
}

double selgrim_x::annihilation_error(
    const SparseAut& a, const std::map<int, std::vector<double>>& p,
    std::uint32_t candidate, int repetitions, bool reflected) {
  // Each repetition is: generate G = source * (a, p), invert it (I = !G),
  // select the target at random (T = ~target), agree (U = T + I) and take
  // U's norm. Done here on buffers kept across the repetitions, with the
  // generators set up in the same order as the stream operators do.
  const StreamGenerator generator(a, p);
  NormTable norms;
  std::vector<symbol> generated;
  std::vector<std::vector<symbol>> copies;
  std::vector<symbol> inverted;
  std::vector<symbol> selected;
  std::vector<symbol> agreed;
  double sum = 0.0;
  if (segmented()) {
    // Each segment as a stream of its own, the draws of each operation
    // going on from one segment to the next; the norm pools the words of
    // the agreed segments.
    std::vector<std::vector<std::size_t>> copy_ends;
    std::vector<std::size_t> inverted_ends, selected_ends, agreed_ends;
    for (int r = 0; r < repetitions; ++r) {
      set_draw_position(candidate, static_cast<std::uint32_t>(r));
      const unsigned int m =
          generator.generate(src_seq, segment_ends, generated);
      inversion(generated, segment_ends, m, copies, copy_ends, inverted,
                inverted_ends);
      random_selection(tgt_seq, segment_ends, tgt_alphabet_size,
                       kTargetSelection, selected, selected_ends);
      agreed.clear();
      agreed_ends.clear();
      for (std::size_t i = 0; i < segment_ends.size(); ++i) {
        const std::size_t a0 = i == 0 ? 0 : selected_ends[i - 1];
        const std::size_t b0 = i == 0 ? 0 : inverted_ends[i - 1];
        const std::size_t n =
            std::min(selected_ends[i] - a0, inverted_ends[i] - b0);
        for (std::size_t j = 0; j < n; ++j)
          if (selected[a0 + j] == inverted[b0 + j])
            agreed.push_back(selected[a0 + j]);
        agreed_ends.push_back(agreed.size());
      }
      sum += reflected
                 ? norms.pooled_reflected_norm(
                       agreed, agreed_ends, tgt_alphabet_size, evaluation_depth)
                 : norms.pooled_norm(agreed, agreed_ends, tgt_alphabet_size,
                                     evaluation_depth);
    }
    return sum / (static_cast<double>(repetitions) + 0.0);
  }
  for (int r = 0; r < repetitions; ++r) {
    set_draw_position(candidate, static_cast<std::uint32_t>(r));
    const unsigned int m = generator.generate(src_seq, generated);
    inversion(generated, m, copies, inverted);
    random_selection(tgt_seq, tgt_alphabet_size, kTargetSelection, selected);
    agreement(selected, inverted, agreed);
    // U has the alphabet of its left operand, the target's.
    sum += reflected ? norms.reflected_norm(agreed, tgt_alphabet_size,
                                            evaluation_depth)
                     : norms.norm(agreed, tgt_alphabet_size, evaluation_depth);
  }
  return sum / (static_cast<double>(repetitions) + 0.0);
}

void selgrim_x::choose_candidate(int repetitions) {
  reseed_start_draws();
  gamma = 0.0;
  if (no_model || aut_list.empty()) return;
  // H0 depends on the target alone: once for all candidates.
  const double h0 = use_gamma ? target_entropy() : 0.0;

  // Every candidate is scored with its own draws (their seeds depend on the
  // candidate and repetition, not on timing), so the candidates are scored
  // as tasks that idle threads of the sweep may pick up; the choice below
  // then walks them in list order as one thread would.
  // Scoring may add entries to the candidate's maps (lookups of missing
  // transitions and states insert them), and the chosen candidate's maps,
  // with those entries, become the model. A task scores copies and keeps
  // the transitions (sparse, small) and what the emissions gained, so that
  // copies of all emission maps are never held at once.
  struct Scored {
    bool scored = false;
    SparseAut aut;
    std::map<int, std::vector<double>> added_p;
    double error = 0.0;
    double score = 0.0;
    double gamma = 0.0;
    std::exception_ptr failure;
  };
  const std::size_t n = aut_list.size();
  std::vector<Scored> scored(aut_list.size());
  SeedSource* const seeds = current_seed_source();
  const bool in_parallel = omp_in_parallel() != 0;
#pragma omp taskloop grainsize(1) if (in_parallel) default(shared)
  for (std::size_t c = 0; c < n; ++c) {
    Scored& out = scored[c];
    try {
      if (aut_list[c].empty()) continue;
      ScopedSeedSource scope(seeds);
      out.aut = aut_list[c];
      std::map<int, std::vector<double>> p = pit_list[c].to_map();
      score_candidate(static_cast<std::uint32_t>(c), repetitions, h0, out.aut,
                      p, out.error, out.score, out.gamma);
      for (auto& [state, v] : p)
        if (!pit_list[c].has(state)) out.added_p[state] = std::move(v);
      out.scored = true;
    } catch (...) {
      out.failure = std::current_exception();
    }
  }

  std::size_t chosen = scored.size();
  for (std::size_t c = 0; c < scored.size(); ++c) {
    const Scored& s = scored[c];
    if (s.failure) std::rethrow_exception(s.failure);
    if (!s.scored) continue;
    // Strictly smaller: ties keep the earlier candidate, NaN never wins.
    if (best_score > s.score) {
      chosen = c;
      gamma = s.gamma;
      annerr = s.error;
      mrgeps = eps_list[c];
      best_score = s.score;
    }
  }
  if (chosen == scored.size()) return;
  // The chosen model's transitions in full, as its files list them.
  model.aut = scored[chosen].aut.to_map();
  model.pit = pit_list[chosen].to_map();
  model.pit.insert(scored[chosen].added_p.begin(),
                   scored[chosen].added_p.end());
}

void selgrim_x::score_candidate(std::uint32_t candidate, int repetitions,
                                double h0, SparseAut& a,
                                std::map<int, std::vector<double>>& p,
                                double& error, double& score,
                                double& gamma_out) {
  gamma_out = 0.0;
  if (!use_gamma) {
    error = annihilation_error(a, p, candidate, repetitions, false);
    score = error * plain_entropy(p) / (static_cast<double>(p.size()) + 0.0);
    return;
  }
  error = annihilation_error(a, p, candidate, repetitions, true);
  // The occupation walk inserts the transitions it looks up into `a`, and
  // `a` becomes the chosen model's aut.
  const std::vector<double> visits = occupation(a, candidate, repetitions);
  double hc = 0.0;
  for (std::size_t s = 0; s < visits.size(); ++s)
    hc += visits[s] * dist_entropy(p[static_cast<int>(s)]);
  const GammaScore result = gamma_score(error, h0, hc);
  score = result.score;
  gamma_out = result.gamma;
}

double selgrim_x::max_candidate_gamma(int repetitions) {
  reseed_start_draws();
  if (no_model || aut_list.empty() || !use_gamma) return 0.0;
  const double h0 = target_entropy();
  double largest = 0.0;
  for (std::size_t c = 0; c < aut_list.size(); ++c) {
    if (aut_list[c].empty()) continue;
    // Copies: the occupation walk inserts the transitions it looks up.
    SparseAut a = aut_list[c];
    std::map<int, std::vector<double>> p = pit_list[c].to_map();
    const std::vector<double> visits =
        occupation(a, static_cast<std::uint32_t>(c), repetitions);
    double hc = 0.0;
    for (std::size_t s = 0; s < visits.size(); ++s)
      hc += visits[s] * dist_entropy(p[static_cast<int>(s)]);
    const double g = gamma_score(0.0, h0, hc).gamma;
    if (g > largest) largest = g;
  }
  return largest;
}
