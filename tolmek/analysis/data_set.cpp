/*
 * Builds in-memory data sets and hands out their user-given names. make_data_set checks the name
 * count and fills index names ("0", "1", …) when none are given. It then sizes the per-variable
 * valid and thresholds lists to the number of sequences.
 */
#include "tolmek/analysis/data_set.h"

#include <string>
#include <utility>

#include "tolmek/analysis/analysis_error.h"

std::vector<std::string> DataSet::given_names() const {
  return named ? names : std::vector<std::string>();
}

DataSet make_data_set(std::vector<std::vector<symbol>> sequences,
                      std::vector<std::string> names) {
  DataSet data;
  // An empty list means "unnamed", so only a non-empty list must match: 2 names for 3 sequences
  // throws "2 names for 3 variables".
  if (!names.empty() && names.size() != sequences.size()) {
    throw AnalysisError(std::to_string(names.size()) + " names for " +
                        std::to_string(sequences.size()) + " variables");
  }
  data.named = !names.empty();
  if (data.named) {
    data.names = std::move(names);
  } else {
    for (std::size_t v = 0; v < sequences.size(); ++v) {
      data.names.push_back(std::to_string(v));
    }
  }
  data.sequences = std::move(sequences);
  // Each variable gets an empty valid list (every position valid) and an empty threshold list.
  data.valid.resize(data.sequences.size());
  data.thresholds.resize(data.sequences.size());
  return data;
}
