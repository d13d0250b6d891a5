// The data of one analysis, in memory: every variable's symbol sequence, its
// name, and which of its positions hold a valid value.

#ifndef TOLMEK_ANALYSIS_DATA_SET_H_
#define TOLMEK_ANALYSIS_DATA_SET_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tolmek/stream/symbol.h"

struct DataSet {
  // One symbol sequence per variable, oldest symbol first.
  std::vector<std::vector<symbol>> sequences;
  // One name per variable: the user's names, or the indices as text.
  std::vector<std::string> names;
  // True when `names` are the user's; false when they are the indices.
  bool named = false;
  // Per variable: empty when every position is valid, else one flag per
  // position (0: the value is missing).
  std::vector<std::vector<std::uint8_t>> valid;
  // Per variable: the thresholds its continuous values were quantized at
  // (empty for symbolic data or when none are known).
  std::vector<std::vector<double>> thresholds;

  std::size_t size() const { return sequences.size(); }
  // The names to hand to model files and drawings: the user's names, or an
  // empty list when the variables are known by their indices.
  std::vector<std::string> given_names() const;
};

// A data set of `sequences`, named by `names` when it is not empty (then it
// must hold one name per sequence), else by the indices. Every position is
// valid. Throws AnalysisError when the counts differ.
DataSet make_data_set(std::vector<std::vector<symbol>> sequences,
                      std::vector<std::string> names = {});

#endif  // TOLMEK_ANALYSIS_DATA_SET_H_
