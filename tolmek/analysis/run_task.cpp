#include "tolmek/analysis/run_task.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include "tolmek/infer/selgrim.h"
#include "tolmek/stream/random_source.h"
#include "tolmek/stream/symbolic_string.h"

namespace {

// Failure injection for the tests of failure handling: QUORVANE_FAIL_TASK set
// to "source:target:delay" makes that observed task throw as an inference
// would.
bool injected_failure(const Task& task) {
  static const char* const spec = std::getenv("QUORVANE_FAIL_TASK");
  if (spec == nullptr || task.surrogate != 0) return false;
  unsigned source = 0, target = 0, delay = 0;
  if (std::sscanf(spec, "%u:%u:%u", &source, &target, &delay) != 3) {
    return false;
  }
  return source == task.source && target == task.target && delay == task.delay;
}

void run_inference(const Task& task, const DataSet& data,
                   const AnalysisSettings& settings, TaskResult& result) {
  if (injected_failure(task)) {
    throw std::runtime_error("failure injected by QUORVANE_FAIL_TASK");
  }
  std::vector<symbol> shifted =
      shift_target(data.sequences[task.target], task.delay);
  Symbolic_string_ target_stream(shifted);
  std::vector<symbol> source_seq = data.sequences[task.source];
  Symbolic_string_ source_stream(source_seq);
  result.length = std::min(shifted.size(), source_seq.size());

  std::unique_ptr<HashSeedSource> seeds;
  if (settings.has_seed) {
    seeds = std::make_unique<HashSeedSource>(
        settings.seed, task.source, task.target, task.delay, task.surrogate);
  }
  ScopedSeedSource scope(seeds.get());
  selgrim_x inference(source_stream, target_stream, settings.params);

  result.record.gamma = inference.gamma;
  result.record.mrgeps = inference.mrgeps;
  result.record.pfsa = inference.model;
  result.record.annerr = inference.annerr;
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
