/*
 * Plans an analysis from a selection of targets with their sources and a delay range. plan_tasks
 * lists one observed task per pair and per delay the target's length allows, and records for each
 * target the first delay it is too short for. delay_fits and shift_target follow one rule: delay d
 * drops the first d − 1 target symbols, and delay 0 puts a 0 in front. So a target of n symbols
 * has shifted sequences up to delay n + 1. last_runnable_delay limits the walk in plan_tasks to
 * what the longest selected target allows.
 */
#include "tolmek/analysis/plan.h"

#include <algorithm>

bool task_order(const Task& a, const Task& b) {
  return std::tie(a.surrogate, a.delay, a.target, a.source) <
         std::tie(b.surrogate, b.delay, b.target, b.source);
}

bool delay_fits(std::size_t length, unsigned int delay) {
  return static_cast<std::size_t>(delay) <= length + 1;
}

std::vector<symbol> shift_target(const std::vector<symbol>& target,
                                 unsigned int delay) {
  std::vector<symbol> shifted;
  if (delay == 0) {
    shifted.reserve(target.size() + 1);
    shifted.push_back(symbol(0));
    shifted.insert(shifted.end(), target.begin(), target.end());
  } else {
    // Delay 3 on {5, 6, 7} starts at index 2 and leaves {7}; delay 4 leaves nothing.
    shifted.assign(target.begin() + (delay - 1), target.end());
  }
  return shifted;
}

std::uint64_t last_runnable_delay(const DataSet& data,
                                  const Selection& selection,
                                  unsigned int begin, unsigned int end) {
  std::uint64_t longest = 0;
  for (const auto& entry : selection) {
    longest =
        std::max<std::uint64_t>(longest, data.sequences[entry.first].size());
  }
  if (selection.empty() || begin > end) return std::uint64_t{begin} - 1;
  return std::min<std::uint64_t>(end, longest + 1);
}

Plan plan_tasks(const DataSet& data, const Selection& selection,
                unsigned int begin, unsigned int end) {
  Plan plan;
  plan.selection = selection;
  plan.delay_begin = begin;
  plan.delay_end = end;
  if (begin > end) return plan;
  for (const auto& entry : selection) {
    const std::size_t length = data.sequences[entry.first].size();
    if (!delay_fits(length, end)) {
      // The first delay that does not fit is length + 2, but never before begin: a 2-symbol target
      // with begin 4 is skipped from 4.
      const std::uint64_t first = std::max<std::uint64_t>(
          begin, static_cast<std::uint64_t>(length) + 2);
      plan.skipped_from[entry.first] = static_cast<unsigned int>(first);
    }
  }
  const std::uint64_t last = last_runnable_delay(data, selection, begin, end);
  // d is 64-bit so that an end at the largest unsigned delay still ends the loop.
  for (std::uint64_t d = begin; d <= last; ++d) {
    const auto delay = static_cast<unsigned int>(d);
    for (const auto& [target, sources] : selection) {
      if (!delay_fits(data.sequences[target].size(), delay)) continue;
      for (unsigned int source : sources) {
        plan.tasks.push_back(Task{source, target, delay, 0});
      }
    }
  }
  return plan;
}
