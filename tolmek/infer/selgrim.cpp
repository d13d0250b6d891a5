#include "tolmek/infer/selgrim.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <utility>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/strong_components.hpp>

#include "tolmek/stream/mk_stochastic.h"

namespace {

// True when some symbol of the entry was counted: an entry that is empty or
// all zeros stands for a word never seen followed by a target symbol.
bool seen(const std::map<symbol, unsigned int>& counts) {
  for (const auto& entry : counts)
    if (entry.second > 0) return true;
  return false;
}

// Entry j of a probability vector; symbols beyond its end have probability 0.
double entry_or_zero(const std::vector<double>& p, std::size_t j) {
  return j < p.size() ? p[j] : 0.0;
}

using TransitionGraph =
    boost::adjacency_list<boost::vecS, boost::vecS, boost::bidirectionalS,
                          boost::no_property,
                          boost::property<boost::edge_weight_t, float>>;

using Models = std::vector<SparseAut>;

// The candidates of a transition map over k symbols whose n states fall into
// `count` strongly connected parts (component[v] the part of state v): each
// part of two or more states with its states renumbered in order and every
// transition leaving the part (or undefined) sent to its state 0, then, when
// some part has a single state, one single-state loop for all of them.
// row_targets(state, row) lists the transitions of `state` in `row`, in
// increasing symbol order, symbols below k (entries of -1 may be listed or
// left out).
template <typename RowTargets>
Models parts_as_models(const std::vector<int>& component, int count,
                       unsigned int k, RowTargets row_targets) {
  std::vector<std::vector<int>> groups(static_cast<std::size_t>(count));
  for (std::size_t v = 0; v < component.size(); ++v)
    groups[static_cast<std::size_t>(component[v])].push_back(
        static_cast<int>(v));
  Models models;
  bool single_state_part = false;
  SparseAut::Row targets;
  for (const std::vector<int>& members : groups) {
    if (members.size() == 1) {
      single_state_part = true;
      continue;
    }
    std::map<int, int> local;
    for (std::size_t j = 0; j < members.size(); ++j)
      local[members[j]] = static_cast<int>(j);
    // Every symbol leads to state 0 but those that stay in the part and lead
    // to another of its states.
    std::vector<SparseAut::Row> rows(members.size());
    for (std::size_t j = 0; j < members.size(); ++j) {
      targets.clear();
      row_targets(members[j], targets);
      for (const auto& [s, t] : targets) {
        const auto inside = local.find(t);
        if (inside != local.end() && inside->second != 0)
          rows[j].emplace_back(s, inside->second);
      }
    }
    models.emplace_back(std::move(rows), k, 0);
  }
  if (single_state_part)
    models.emplace_back(std::vector<SparseAut::Row>(1), k, 0);
  return models;
}

}  // namespace

bool eps_compare_::operator()(const std::vector<double>& a,
                              const std::vector<double>& b) const {
  // The sum only grows, so once it is above eps the answer is the
  // lexicographic one (a NaN keeps it from being above and is summed on).
  double d = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    d += std::fabs(a[i] - entry_or_zero(b, i));
    if (d > eps) return a < b;
  }
  if (d <= eps) return false;
  return a < b;
}

std::vector<double> selgrim::distribution(
    std::map<symbol, unsigned int>& counts) const {
  std::vector<double> p = mk_stochastic(counts);
  if (p.size() < distribution_width) p.resize(distribution_width, 0.0);
  return p;
}

double dist_entropy(const std::vector<double>& v) {
  double h = 0.0;
  for (double x : v)
    if (x > 0.0) h -= x * std::log2(x);
  return h;
}

std::vector<symbol>& selgrim::inc(std::vector<symbol>& w) {
  return next_word(w, alphabet_size);
}

std::vector<symbol> selgrim::getSync() {
  Phi.clear();
  if (syn_pref_length == 0) return {};
  const unsigned int k = alphabet_size;
  std::vector<symbol> w;
  bool unseen_extension = false;
  for (unsigned int i = 1;; ++i) {
    getPhi(w);
    const std::vector<double> p = distribution(Phi[w]);
    double sum = 0.0;
    for (unsigned int s = 0; s < k; ++s) {
      std::vector<symbol> v;
      v.reserve(w.size() + 1);
      v.push_back(s);
      v.insert(v.end(), w.begin(), w.end());
      getPhi(v);
      std::vector<double> q;
      if (!seen(Phi[v])) {
        // A history one symbol longer was never followed by a target symbol.
        // For short words the test is abandoned with the sum gathered so far;
        // for longer ones the unseen history counts as no deviation.
        if (w.size() <= 1) {
          unseen_extension = true;
          break;
        }
        q = p;
      } else {
        q = distribution(Phi[v]);
      }
      double deviation = 0.0;
      for (unsigned int j = 0; j < k; ++j)
        deviation += std::fabs(entry_or_zero(p, j) - entry_or_zero(q, j));
      sum += deviation;
    }
    const double mean_deviation = sum / (static_cast<double>(k * k) + 0.0);
    if (min_dev_sync_search >= mean_deviation) return w;
    inc(w);
    if (i >= syn_pref_length)
      return unseen_extension ? w : std::vector<symbol>();
  }
}

void selgrim::getAut() {
  double eps = eps_min;
  if (!(eps_max < eps)) {
    for (;;) {
      std::vector<SparseAut> models = components_of(construct_sparse(eps));
      for (auto& m : models) {
        eps_list.push_back(eps);
        aut_list.push_back(std::move(m));
      }
      const double next = eps + eps_step;
      // A step that does not move the threshold up would never end the sweep.
      if (!(next > eps) || !(eps_max >= next)) break;
      eps = next;
    }
  }
  if (aut_list.empty()) no_model = true;
}

std::map<int, std::map<symbol, int>> selgrim::construct(double eps) {
  return dense(construct_sparse(eps));
}

std::map<int, std::map<symbol, int>> selgrim::dense(
    const SparseTransitions& rows) const {
  const unsigned int k = alphabet_size;
  std::map<int, std::map<symbol, int>> m;
  if (k == 0) return m;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::map<symbol, int>& row = m[static_cast<int>(i)];
    auto next = rows[i].begin();
    for (unsigned int s = 0; s < k; ++s) {
      int t = -1;
      if (next != rows[i].end() && next->first == s) t = (next++)->second;
      row.emplace_hint(row.end(), s, t);
    }
  }
  return m;
}

selgrim::SparseTransitions selgrim::construct_sparse(double eps) {
  const unsigned int k = alphabet_size;
  getPhi(sync);
  std::map<std::vector<double>, int, eps_compare_> states{eps_compare_(eps)};
  states.insert({distribution(Phi[sync]), 0});
  std::map<int, std::vector<symbol>> words;
  words[0] = sync;
  SparseTransitions transitions;
  if (k == 0) return transitions;
  transitions.resize(1);
  int n = 1;
  for (int i = 0; i < n; ++i) {
    // The next source symbols after the state's word, by its position lists
    // (the word is counted). An extension the source never shows has no
    // counts and is not counted: with hundreds of symbols most are such.
    const auto lists = Datapin.find(words[i]);
    if (lists == Datapin.end()) continue;
    // Copied: counting below may add to the map the iterator walks.
    std::vector<symbol> next_symbols;
    for (const auto& [s, list] : lists->second)
      if (s.value < k && !list.empty()) next_symbols.push_back(s);
    for (const symbol s : next_symbols) {
      std::vector<symbol> w = words[i];
      w.push_back(s);
      getPhi(w);
      if (!seen(Phi[w])) continue;
      std::vector<double> q = distribution(Phi[w]);
      // The map's own lookup decides which state q falls into: with this
      // comparator a different search (first match, linear scan) finds other
      // states.
      auto at = states.lower_bound(q);
      if (at != states.end() && !states.key_comp()(q, at->first)) {
        transitions[static_cast<std::size_t>(i)].emplace_back(s.value,
                                                              at->second);
        continue;
      }
      transitions[static_cast<std::size_t>(i)].emplace_back(s.value, n);
      // The hinted insertion may still meet a key it counts as equivalent
      // and keep it; that entry then stands for the new state.
      auto inserted = states.insert(at, {std::move(q), n});
      inserted->second = n;
      words[n] = std::move(w);
      ++n;
      transitions.resize(static_cast<std::size_t>(n));
    }
  }
  return transitions;
}

std::vector<SparseAut> selgrim::components_of(SparseTransitions rows) const {
  // getComponent(dense(rows)), without the dense map: the same edges in the
  // same order (state by state, symbol by symbol) and the same parts.
  const unsigned int k = alphabet_size;
  const std::size_t n = k == 0 ? 0 : rows.size();
  if (n == 0) return {};
  for (SparseAut::Row& row : rows)
    row.erase(std::remove_if(row.begin(), row.end(),
                             [k](const auto& e) { return e.first >= k; }),
              row.end());
  TransitionGraph graph(n);
  for (std::size_t state = 0; state < n; ++state)
    for (const auto& [s, t] : rows[state])
      boost::add_edge(state, static_cast<std::size_t>(t), static_cast<float>(s),
                      graph);
  std::vector<int> component(n);
  const int count = static_cast<int>(boost::strong_components(
      graph, boost::make_iterator_property_map(
                 component.begin(), boost::get(boost::vertex_index, graph))));
  if (count == 1) return Models{SparseAut(std::move(rows), k, -1)};
  return parts_as_models(component, count, k,
                         [&](int state, SparseAut::Row& targets) {
                           targets = rows[static_cast<std::size_t>(state)];
                         });
}

std::vector<std::map<int, std::map<symbol, int>>> selgrim::getComponent(
    std::map<int, std::map<symbol, int>> m) {
  const unsigned int k = alphabet_size;
  const std::size_t n = m.size();
  TransitionGraph graph(n);
  for (auto& [state, next] : m) {
    for (unsigned int s = 0; s < k; ++s) {
      const int t = next[s];
      if (t == -1) continue;
      // Maps made by construct() only name states 0..n-1; an edge to any
      // other vertex would grow the graph.
      if (state < 0 || static_cast<std::size_t>(state) >= n || t < 0 ||
          static_cast<std::size_t>(t) >= n)
        continue;
      boost::add_edge(static_cast<std::size_t>(state),
                      static_cast<std::size_t>(t), static_cast<float>(s),
                      graph);
    }
  }
  std::vector<int> component(n);
  const int count =
      n == 0 ? 0
             : static_cast<int>(boost::strong_components(
                   graph, boost::make_iterator_property_map(
                              component.begin(),
                              boost::get(boost::vertex_index, graph))));
  if (count == 0) return {};
  if (count == 1) return {std::move(m)};
  // m's own lookups: a state or symbol it lacks is added, its target 0.
  const Models parts = parts_as_models(component, count, k,
                                       [&](int state, SparseAut::Row& targets) {
                                         std::map<symbol, int>& row = m[state];
                                         for (unsigned int s = 0; s < k; ++s)
                                           targets.emplace_back(s, row[s]);
                                       });
  std::vector<std::map<int, std::map<symbol, int>>> maps;
  for (const SparseAut& part : parts) maps.push_back(part.to_map());
  return maps;
}
