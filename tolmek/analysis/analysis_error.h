// The problems the analysis reports to its caller.

#ifndef TOLMEK_ANALYSIS_ANALYSIS_ERROR_H_
#define TOLMEK_ANALYSIS_ANALYSIS_ERROR_H_

#include <stdexcept>

// A data set, plan or setting the analysis cannot work with.
class AnalysisError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An output that could not be written whole; what() holds one line per
// problem, naming the file.
class OutputError : public AnalysisError {
 public:
  using AnalysisError::AnalysisError;
};

#endif  // TOLMEK_ANALYSIS_ANALYSIS_ERROR_H_
