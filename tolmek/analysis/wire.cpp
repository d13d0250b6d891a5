/*
 * Gives WireWriter and WireReader one member list per type, plus the reader's bounds checks. A
 * single template per type serves both directions, because P may be const (writing) or not
 * (reading). The writer and reader therefore walk the members in the same order. Reading a
 * TaskResult also rejects an unknown status. take and get_count check the bytes left before
 * consuming any, and throw WireError when there are too few.
 */
#include "tolmek/analysis/wire.h"

#include <type_traits>

namespace {

// P is T or const T: one member list serves the writer and the reader.
template <class P, class T>
using If = std::enable_if_t<std::is_same_v<std::remove_const_t<P>, T>, int>;

// Each list binds the whole object, so its number of names must match the
// number of members: a new member is a compile error here until it is
// listed. The order of the names is the order on the wire.

template <class Ar, class P, If<P, symbol> = 0>
void members(Ar& ar, P& v) {
  // A binding with one name compiles only while symbol has exactly one member.
  auto& [value] = v;
  ar(value);
}

template <class Ar, class P, If<P, gParam> = 0>
void members(Ar& ar, P& v) {
  auto& [min_dev_sync_search, loop_count_sync_search, syn_pref_length, eps_min,
         eps_max, eps_step, ann_test_len, col_print, evaluation_depth,
         extremely_short, num_each, min_state_size, use_gamma, select] = v;
  ar(min_dev_sync_search, loop_count_sync_search, syn_pref_length, eps_min,
     eps_max, eps_step, ann_test_len, col_print, evaluation_depth,
     extremely_short, num_each, min_state_size, use_gamma, select);
}

template <class Ar, class P, If<P, AnalysisSettings> = 0>
void members(Ar& ar, P& v) {
  auto& [params, has_seed, seed, surrogates, surrogate_mode, fdr, delay_end] =
      v;
  ar(params, has_seed, seed, surrogates, surrogate_mode, fdr, delay_end);
}

template <class Ar, class P, If<P, DataSet> = 0>
void members(Ar& ar, P& v) {
  auto& [sequences, names, named, valid, thresholds] = v;
  ar(sequences, names, named, valid, thresholds);
}

template <class Ar, class P, If<P, Task> = 0>
void members(Ar& ar, P& v) {
  auto& [source, target, delay, surrogate] = v;
  ar(source, target, delay, surrogate);
}

template <class Ar, class P, If<P, PFSA> = 0>
void members(Ar& ar, P& v) {
  auto& [pit, xpit, aut, current_state, sample_path, alphabet_size, num_states,
         stationary, pi, gamma] = v;
  ar(pit, xpit, aut, current_state, sample_path, alphabet_size, num_states,
     stationary, pi, gamma);
}

template <class Ar, class P, If<P, RECORD__> = 0>
void members(Ar& ar, P& v) {
  auto& [src, tgt, gamma, mrgeps, pfsa, annerr, delay] = v;
  ar(src, tgt, gamma, mrgeps, pfsa, annerr, delay);
}

template <class Ar, class P, If<P, TaskResult> = 0>
void members(Ar& ar, P& v) {
  auto& [task, status, record, error, length, p_value] = v;
  ar(task, status, record, error, length, p_value);
  // Only the reader checks the status. The enum is read back from its underlying integer, so any
  // value the bytes hold could land in it. The check runs after the whole TaskResult is read.
  if constexpr (!std::is_const_v<P>) {
    if (status != TaskStatus::kOk && status != TaskStatus::kSkipped &&
        status != TaskStatus::kFailed) {
      throw WireError("wire: unknown task status");
    }
  }
}

}  // namespace

// These plain overloads define the functions the header declares, so the templates above stay
// private to this file.
void wire_members(WireWriter& w, const symbol& v) { members(w, v); }
void wire_members(WireReader& r, symbol& v) { members(r, v); }
void wire_members(WireWriter& w, const gParam& v) { members(w, v); }
void wire_members(WireReader& r, gParam& v) { members(r, v); }
void wire_members(WireWriter& w, const AnalysisSettings& v) { members(w, v); }
void wire_members(WireReader& r, AnalysisSettings& v) { members(r, v); }
void wire_members(WireWriter& w, const DataSet& v) { members(w, v); }
void wire_members(WireReader& r, DataSet& v) { members(r, v); }
void wire_members(WireWriter& w, const Task& v) { members(w, v); }
void wire_members(WireReader& r, Task& v) { members(r, v); }
void wire_members(WireWriter& w, const PFSA& v) { members(w, v); }
void wire_members(WireReader& r, PFSA& v) { members(r, v); }
void wire_members(WireWriter& w, const RECORD__& v) { members(w, v); }
void wire_members(WireReader& r, RECORD__& v) { members(r, v); }
void wire_members(WireWriter& w, const TaskResult& v) { members(w, v); }
void wire_members(WireReader& r, TaskResult& v) { members(r, v); }

// wire_decode calls this after reading, so trailing bytes after one complete value are an error
// rather than ignored.
void WireReader::expect_end() const {
  if (!rest_.empty()) {
    throw WireError("wire: " + std::to_string(rest_.size()) +
                    " bytes left over");
  }
}

std::size_t WireReader::get_count() {
  std::uint64_t n = 0;
  get(n);
  // Compares in 64 bits before narrowing, so a count too large for size_t is rejected, not
  // truncated. For example, a count of 1000 with 10 bytes left throws before get(vector) reserves
  // any space.
  if (n > rest_.size()) {
    throw WireError("wire: a count of " + std::to_string(n) +
                    " elements exceeds the " + std::to_string(rest_.size()) +
                    " bytes left");
  }
  return static_cast<std::size_t>(n);
}

const char* WireReader::take(std::size_t n) {
  // remove_prefix requires n to be at most the size, so this check must come first.
  if (n > rest_.size()) {
    throw WireError("wire: " + std::to_string(n) + " bytes wanted, " +
                    std::to_string(rest_.size()) + " left");
  }
  // The pointer points into the caller's bytes and is valid only while they live. Removing the
  // prefix makes the next read start just after these n bytes.
  const char* p = rest_.data();
  rest_.remove_prefix(n);
  return p;
}
