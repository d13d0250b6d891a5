/*
 * Tests the planning helpers: how shift_target and delay_fits treat each delay, the order and
 * count of the tasks plan_tasks gives, how it records skipped targets without walking a huge
 * range, the sort keys of task_order, and the default names of a DataSet.
 */
#include "tolmek/analysis/plan.h"

#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "tolmek/analysis/analysis_error.h"

namespace {

std::vector<symbol> symbols(std::initializer_list<unsigned> values) {
  std::vector<symbol> out;
  for (unsigned v : values) out.push_back(symbol(v));
  return out;
}

std::vector<unsigned> values(const std::vector<symbol>& s) {
  std::vector<unsigned> out;
  for (const auto& x : s) out.push_back(x.value);
  return out;
}

// Each of the three variables is a target with the other two as sources, which gives six pairs.
const Selection kAllPairs = {{0, {1, 2}}, {1, {0, 2}}, {2, {0, 1}}};

DataSet three_variables() {
  return make_data_set(
      {symbols({0, 1, 0, 1}), symbols({1, 1, 0, 0}), symbols({0, 0, 1, 1})});
}

TEST(ShiftTargetTest, PrependsZeroThenDropsDelaySymbols) {
  const auto t = symbols({5, 6, 7});
  EXPECT_EQ(values(shift_target(t, 0)), (std::vector<unsigned>{0, 5, 6, 7}));
  EXPECT_EQ(values(shift_target(t, 1)), (std::vector<unsigned>{5, 6, 7}));
  EXPECT_EQ(values(shift_target(t, 3)), (std::vector<unsigned>{7}));
  EXPECT_TRUE(shift_target(t, 4).empty());
  EXPECT_TRUE(delay_fits(3, 4));
  EXPECT_FALSE(delay_fits(3, 5));
}

TEST(PlanTasksTest, OrdersByDelayTargetSource) {
  const Plan plan = plan_tasks(three_variables(), kAllPairs, 1, 2);
  // Two delays times six pairs gives 12 tasks; the first six are delay 1, in target then source
  // order.
  ASSERT_EQ(plan.tasks.size(), 12u);
  const std::tuple<unsigned, unsigned, unsigned> kFirst[] = {
      {1, 0, 1}, {1, 0, 2}, {1, 1, 0}, {1, 1, 2}, {1, 2, 0}, {1, 2, 1}};
  for (std::size_t i = 0; i < 6; ++i) {
    const Task& t = plan.tasks[i];
    EXPECT_EQ(std::tie(t.delay, t.target, t.source), kFirst[i]);
    EXPECT_EQ(plan.tasks[i + 6].delay, 2u);
  }
  for (const Task& t : plan.tasks) EXPECT_EQ(t.surrogate, 0u);
  EXPECT_TRUE(plan.skipped_from.empty());
  EXPECT_EQ(plan.selection, kAllPairs);
}

TEST(PlanTasksTest, EmptyRangeOrSelectionGivesNoTasks) {
  EXPECT_TRUE(plan_tasks(three_variables(), kAllPairs, 5, 3).tasks.empty());
  EXPECT_TRUE(plan_tasks(three_variables(), {}, 1, 1).tasks.empty());
}

TEST(PlanTasksTest, SkipsDelaysBeyondTargetWithoutWalkingHugeRanges) {
  DataSet data = three_variables();
  // With 2 symbols, delay_fits holds up to delay 3, so a range starting at 4 has nothing for
  // target 2.
  data.sequences[2] = symbols({0, 1});  // two symbols: delays up to 3 only
  // An end near the largest unsigned value checks that the walk stops at the longest target
  // instead.
  const Plan plan = plan_tasks(data, kAllPairs, 4, 4000000000u);
  // Targets 0 and 1 (four symbols) have delays 4 and 5; target 2 none.
  ASSERT_EQ(plan.tasks.size(), 8u);
  for (const auto& t : plan.tasks) EXPECT_NE(t.target, 2u);
  // Four symbols fit up to delay 5, so skipping starts at 4 + 2 = 6.
  EXPECT_EQ(plan.skipped_from.at(0), 6u);
  EXPECT_EQ(plan.skipped_from.at(1), 6u);
  // 2 + 2 = 4 does not exceed begin, so target 2 is skipped from the range's first delay.
  EXPECT_EQ(plan.skipped_from.at(2), 4u);
  EXPECT_EQ(last_runnable_delay(data, kAllPairs, 4, 4000000000u), 5u);
}

TEST(TaskOrderTest, SurrogateThenDelayThenTargetThenSource) {
  const Task kSorted[] = {
      {1, 0, 1, 0}, {0, 1, 1, 0}, {0, 1, 2, 0}, {0, 0, 1, 1}, {2, 0, 1, 1}};
  for (std::size_t i = 0; i + 1 < std::size(kSorted); ++i) {
    EXPECT_TRUE(task_order(kSorted[i], kSorted[i + 1])) << i;
    EXPECT_FALSE(task_order(kSorted[i + 1], kSorted[i])) << i;
  }
}

TEST(DataSetTest, NamesAreTheIndicesUnlessGiven) {
  const DataSet unnamed = three_variables();
  EXPECT_EQ(unnamed.names, (std::vector<std::string>{"0", "1", "2"}));
  EXPECT_TRUE(unnamed.given_names().empty());
  const DataSet named = make_data_set({symbols({0}), symbols({1})}, {"x", "y"});
  EXPECT_EQ(named.given_names(), (std::vector<std::string>{"x", "y"}));
  // One sequence with two names must throw.
  EXPECT_THROW(make_data_set({symbols({0})}, {"x", "y"}), AnalysisError);
}

}  // namespace
