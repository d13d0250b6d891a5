/*
 * Runs one planned task and reports it as a TaskResult. run_task records the task's identity,
 * calls run_inference, and turns any exception into a failed result with a message. run_inference
 * shifts the target for the delay and gets the source sequence from task_source. When either side
 * has missing values, valid_segments keeps only aligned runs of at least evaluation depth + 2
 * positions; these are joined, and their cumulative ends go to the inference. With a seed set,
 * each task gets a seed source built from the seed and its four task fields.
 */
#include "tolmek/analysis/run_task.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tolmek/analysis/analysis_error.h"
#include "tolmek/analysis/surrogates.h"
#include "tolmek/infer/selgrim.h"
#include "tolmek/stream/random_source.h"
#include "tolmek/stream/symbolic_string.h"

namespace {

// Failure injection for the tests of failure handling: QUORVANE_FAIL_TASK set
// to "source:target:delay" makes that observed task throw as an inference
// would; "source:target:delay:surrogate" that surrogate task.
bool injected_failure(const Task& task) {
  // Read once per process; later changes to the environment are not seen.
  static const char* const spec = std::getenv("QUORVANE_FAIL_TASK");
  if (spec == nullptr) return false;
  unsigned source = 0, target = 0, delay = 0, surrogate = 0;
  // With only three fields read, surrogate stays 0, so the spec matches the observed task alone;
  // fewer than three fields disable injection.
  if (std::sscanf(spec, "%u:%u:%u:%u", &source, &target, &delay, &surrogate) <
      3) {
    return false;
  }
  return source == task.source && target == task.target &&
         delay == task.delay && surrogate == task.surrogate;
}

// The target's validity flags shifted as shift_target shifts its symbols
// (the 0 put in front for delay 0 is a valid value); empty stays empty.
std::vector<std::uint8_t> shift_flags(const std::vector<std::uint8_t>& valid,
                                      unsigned int delay) {
  if (valid.empty()) return {};
  std::vector<std::uint8_t> shifted;
  if (delay == 0) {
    shifted.push_back(1);
    shifted.insert(shifted.end(), valid.begin(), valid.end());
  } else {
    // Same index arithmetic as shift_target, so the flags stay aligned with the shifted symbols.
    shifted.assign(valid.begin() + (delay - 1), valid.end());
  }
  return shifted;
}

bool missing_at(const std::vector<symbol>& seq,
                const std::vector<std::uint8_t>& valid, std::size_t t) {
  // Empty flags mean every position holds a value unless its symbol is kMissingSymbol.
  return seq[t].value == kMissingSymbol || (!valid.empty() && valid[t] == 0);
}

bool has_missing(const std::vector<symbol>& seq,
                 const std::vector<std::uint8_t>& valid) {
  for (std::size_t t = 0; t < seq.size(); ++t)
    if (missing_at(seq, valid, t)) return true;
  return false;
}

// Keeps only the positions of `segments` of `seq`, one after another.
std::vector<symbol> join(const std::vector<symbol>& seq,
                         const std::vector<Segment>& segments) {
  std::vector<symbol> out;
  for (const Segment& s : segments)
    out.insert(out.end(), seq.begin() + static_cast<std::ptrdiff_t>(s.begin),
               seq.begin() + static_cast<std::ptrdiff_t>(s.end));
  return out;
}

void run_inference(const Task& task, const DataSet& data,
                   const AnalysisSettings& settings, TaskResult& result) {
  if (injected_failure(task)) {
    throw std::runtime_error("failure injected by QUORVANE_FAIL_TASK");
  }
  std::vector<symbol> shifted =
      shift_target(data.sequences[task.target], task.delay);
  TaskSource source = task_source(task, data, settings);
  // Length before any cut is the shorter of the two, since only aligned positions pair up.
  result.length = std::min(shifted.size(), source.sequence.size());
  // Segment ends of a pair cut at its missing values; empty: run it whole.
  std::vector<std::size_t> ends;
  const std::vector<std::uint8_t> target_valid =
      shift_flags(task.target < data.valid.size() ? data.valid[task.target]
                                                  : std::vector<std::uint8_t>(),
                  task.delay);
  if (has_missing(source.sequence, source.valid) ||
      has_missing(shifted, target_valid)) {
    const std::size_t min_length =
        std::size_t{settings.params.EVALUATION_DEPTH} + 2;
    const std::vector<Segment> segments = valid_segments(
        source.sequence, source.valid, shifted, target_valid, min_length);
    if (segments.empty()) {
      std::size_t valid = 0;
      // Counts held positions with a minimum run of 1 only to explain the skip.
      for (const Segment& s : valid_segments(source.sequence, source.valid,
                                             shifted, target_valid, 1))
        valid += s.end - s.begin;
      result.status = TaskStatus::kSkipped;
      result.length = 0;
      result.error =
          valid == 0
              ? "no time step where source and target both hold a value"
              : "its " + std::to_string(valid) +
                    " time steps where source and target both hold a value "
                    "form no run of " +
                    std::to_string(min_length) +
                    " or more (evaluation depth + 2) between missing values";
      return;
    }
    source.sequence = join(source.sequence, segments);
    shifted = join(shifted, segments);
    result.length = shifted.size();
    if (segments.size() > 1) {
      for (const Segment& s : segments)
        ends.push_back((ends.empty() ? 0 : ends.back()) + (s.end - s.begin));
    }
  }
  Symbolic_string_ target_stream(shifted);
  Symbolic_string_ source_stream(source.sequence);

  std::unique_ptr<HashSeedSource> seeds;
  if (settings.has_seed) {
    seeds = std::make_unique<HashSeedSource>(
        settings.seed, task.source, task.target, task.delay, task.surrogate);
  }
  // scope lasts until return; it holds a null pointer when no seed is set.
  ScopedSeedSource scope(seeds.get());
  // Bound mode runs a surrogate only through Stage::kPit and records just max_candidate_gamma for
  // settings.params.NUM_EACH.
  if (task.surrogate != 0 && settings.surrogate_mode == "bound") {
    selgrim_x inference(source_stream, target_stream, settings.params,
                        selgrim_x::Stage::kPit, ends);
    result.record.gamma =
        inference.max_candidate_gamma(settings.params.NUM_EACH);
    return;
  }
  // Observed tasks ignore surrogate_mode; a surrogate with any mode other than full or bound
  // throws, which run_task reports as failed.
  if (task.surrogate != 0 && settings.surrogate_mode != "full") {
    throw AnalysisError("surrogate mode '" + settings.surrogate_mode +
                        "' is neither full nor bound");
  }
  selgrim_x inference(source_stream, target_stream, settings.params, ends);

  result.record.gamma = inference.gamma;
  result.record.mrgeps = inference.mrgeps;
  result.record.annerr = inference.annerr;
  // Only the gammas of surrogate runs are used; their models would fill
  // the memory of a long test.
  if (task.surrogate == 0) result.record.pfsa = std::move(inference.model);
}

}  // namespace

std::vector<Segment> valid_segments(
    const std::vector<symbol>& source,
    const std::vector<std::uint8_t>& source_valid,
    const std::vector<symbol>& target,
    const std::vector<std::uint8_t>& target_valid, std::size_t min_length) {
  std::vector<Segment> segments;
  // Positions past the shorter sequence are ignored.
  const std::size_t n = std::min(source.size(), target.size());
  std::size_t t = 0;
  while (t < n) {
    while (t < n && (missing_at(source, source_valid, t) ||
                     missing_at(target, target_valid, t)))
      ++t;
    const std::size_t begin = t;
    while (t < n && !missing_at(source, source_valid, t) &&
           !missing_at(target, target_valid, t))
      ++t;
    // Example: n = 10, positions 3 and 4 missing and min_length 3 give [0, 3) and [5, 10); a run
    // of 2 would be dropped.
    if (t > begin && t - begin >= min_length) segments.push_back({begin, t});
  }
  return segments;
}

TaskResult run_task(const Task& task, const DataSet& data,
                    const AnalysisSettings& settings) {
  TaskResult result;
  result.task = task;
  result.record.src = task.source;
  result.record.tgt = task.target;
  result.record.delay = task.delay;
  try {
    run_inference(task, data, settings, result);
  } catch (const std::bad_alloc&) {
    result.status = TaskStatus::kFailed;
    result.error = "out of memory";
  } catch (const std::exception& e) {
    result.status = TaskStatus::kFailed;
    result.error = e.what();
  } catch (...) {
    result.status = TaskStatus::kFailed;
    result.error = "unknown error";
  }
  return result;
}
