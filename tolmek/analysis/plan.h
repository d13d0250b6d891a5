// What an analysis runs: one task per selected (source, target) pair, delay
// and surrogate, planned from a selection and a delay range.

#ifndef TOLMEK_ANALYSIS_PLAN_H_
#define TOLMEK_ANALYSIS_PLAN_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "tolmek/analysis/data_set.h"
#include "tolmek/stream/symbol.h"

// Target index -> its source indices.
using Selection = std::map<unsigned int, std::set<unsigned int>>;

// One crossed inference: the source's history against the target shifted by
// `delay`. Surrogate 0 is the observed data; surrogate i > 0 runs the same
// pair on the i-th surrogate of the source.
struct Task {
  unsigned int source = 0;
  unsigned int target = 0;
  unsigned int delay = 0;
  unsigned int surrogate = 0;

  friend bool operator==(const Task& a, const Task& b) {
    return std::tie(a.source, a.target, a.delay, a.surrogate) ==
           std::tie(b.source, b.target, b.delay, b.surrogate);
  }
};

// The order in which seeded results are reported: surrogate, delay, target,
// source.
bool task_order(const Task& a, const Task& b);

struct Plan {
  Selection selection;
  unsigned int delay_begin = 1;  // first delay of the range
  unsigned int delay_end = 10;   // last delay, included
  // Every task to run, observed ones in (delay, target, source) order.
  std::vector<Task> tasks;
  // Target -> the first delay of the range it has no shifted sequence for;
  // every later delay of the range is skipped as well.
  std::map<unsigned int, unsigned int> skipped_from;
};

// The target's sequence shifted for `delay`: a 0 put in front, then the
// first `delay` symbols dropped. Delay 1 leaves it unchanged. Precondition:
// delay <= target.size() + 1.
std::vector<symbol> shift_target(const std::vector<symbol>& target,
                                 unsigned int delay);

// True when `delay` has a shifted sequence for a target of `length` symbols.
bool delay_fits(std::size_t length, unsigned int delay);

// The last delay of [begin, end] for which some selected target has a
// shifted sequence; begin - 1 (as 64-bit) when there is none.
std::uint64_t last_runnable_delay(const DataSet& data,
                                  const Selection& selection,
                                  unsigned int begin, unsigned int end);

// The observed tasks of `selection` over delays [begin, end] in (delay,
// target, source) order, leaving out the delays a target is too short for
// (the first of them recorded in skipped_from). Walks no further than the
// longest target allows, so a huge delay range costs nothing. Every index
// of `selection` must be a variable of `data`.
Plan plan_tasks(const DataSet& data, const Selection& selection,
                unsigned int begin, unsigned int end);

#endif  // TOLMEK_ANALYSIS_PLAN_H_
