#include "tolmek/analysis/run_task.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <stdexcept>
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
  static const char* const spec = std::getenv("QUORVANE_FAIL_TASK");
  if (spec == nullptr) return false;
  unsigned source = 0, target = 0, delay = 0, surrogate = 0;
  if (std::sscanf(spec, "%u:%u:%u:%u", &source, &target, &delay, &surrogate) <
      3) {
    return false;
  }
  return source == task.source && target == task.target &&
         delay == task.delay && surrogate == task.surrogate;
}

void run_inference(const Task& task, const DataSet& data,
                   const AnalysisSettings& settings, TaskResult& result) {
  if (injected_failure(task)) {
    throw std::runtime_error("failure injected by QUORVANE_FAIL_TASK");
  }
  std::vector<symbol> shifted =
      shift_target(data.sequences[task.target], task.delay);
  Symbolic_string_ target_stream(shifted);
  TaskSource source = task_source(task, data, settings);
  Symbolic_string_ source_stream(source.sequence);
  result.length = std::min(shifted.size(), source.sequence.size());

  std::unique_ptr<HashSeedSource> seeds;
  if (settings.has_seed) {
    seeds = std::make_unique<HashSeedSource>(
        settings.seed, task.source, task.target, task.delay, task.surrogate);
  }
  ScopedSeedSource scope(seeds.get());
  if (task.surrogate != 0 && settings.surrogate_mode == "bound") {
    selgrim_x inference(source_stream, target_stream, settings.params,
                        selgrim_x::Stage::kPit);
    result.record.gamma =
        inference.max_candidate_gamma(settings.params.NUM_EACH);
    return;
  }
  if (task.surrogate != 0 && settings.surrogate_mode != "full") {
    throw AnalysisError("surrogate mode '" + settings.surrogate_mode +
                        "' is neither full nor bound");
  }
  selgrim_x inference(source_stream, target_stream, settings.params);

  result.record.gamma = inference.gamma;
  result.record.mrgeps = inference.mrgeps;
  result.record.annerr = inference.annerr;
  // Only the gammas of surrogate runs are used; their models would fill
  // the memory of a long test.
  if (task.surrogate == 0) result.record.pfsa = std::move(inference.model);
}

}  // namespace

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
