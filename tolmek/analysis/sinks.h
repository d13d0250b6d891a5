// Result sinks: every output of an analysis is written from its collected
// results by one sink. A caller lists the sinks it wants and hands each the
// same SweepResult; adding an output means adding a sink.

#ifndef TOLMEK_ANALYSIS_SINKS_H_
#define TOLMEK_ANALYSIS_SINKS_H_

#include <iosfwd>
#include <string>
#include <vector>

#include "tolmek/analysis/plan.h"
#include "tolmek/analysis/sweep.h"
#include "tolmek/model/record.h"

class ResultSink {
 public:
  virtual ~ResultSink() = default;
  // Writes the output. Warnings that do not make it incomplete go to
  // `warnings`, one line each. Throws OutputError (one line per problem,
  // naming the file) when the output, or part of it, could not be written,
  // and Stopped when a stop was requested before it was complete (files
  // already complete stay; none is left half written).
  virtual void write(const SweepResult& result, std::ostream& warnings) = 0;
};

// Orders records by gamma, highest first; nothing else is compared.
struct RECORD_comparator {
  bool operator()(const RECORD__& a, const RECORD__& b) const {
    return a.gamma > b.gamma;
  }
};

// Sum over delays first..last of the gamma of source 0 minus that of source
// 1, counting only gammas strictly above `threshold` (a later record
// replaces an earlier one with the same delay and source). 0 when first >
// last.
double binaryproc_(std::vector<RECORD__>& records, double threshold,
                   unsigned int first, unsigned int last);

// One line per selected pair, sources then targets ascending: for each delay
// of [first, last] the pair's gamma, or nan where the delay has no record
// (skipped or failed), each followed by a blank. first > last: empty lines.
void write_gamma_lines(const std::vector<RECORD__>& records,
                       const Selection& selection, unsigned int first,
                       unsigned int last, std::ostream& os);

// One record line per record, in list order.
void write_result_log(std::vector<RECORD__>& records, std::ostream& os);

// The gamma lines, on a stream (standard output) or into a file.
class GammaSink : public ResultSink {
 public:
  explicit GammaSink(std::ostream& out) : out_(&out) {}
  explicit GammaSink(std::string path) : path_(std::move(path)) {}
  void write(const SweepResult& result, std::ostream& warnings) override;

 private:
  std::ostream* out_ = nullptr;
  std::string path_;
};

// The result log: one record line per observed run that finished.
class ResultLogSink : public ResultSink {
 public:
  explicit ResultLogSink(std::string path) : path_(std::move(path)) {}
  void write(const SweepResult& result, std::ostream& warnings) override;

 private:
  std::string path_;
};

// The scalar directional value (binaryproc_ over the delay range), without
// a line end.
class ScalarSink : public ResultSink {
 public:
  ScalarSink(std::ostream& out, double threshold)
      : out_(&out), threshold_(threshold) {}
  void write(const SweepResult& result, std::ostream& warnings) override;

 private:
  std::ostream* out_;
  double threshold_;
};

// One drawing per observed record, named prefix + "model" + its model name.
class DrawingSink : public ResultSink {
 public:
  DrawingSink(std::string prefix, std::string styling_file)
      : prefix_(std::move(prefix)), styling_file_(std::move(styling_file)) {}
  void write(const SweepResult& result, std::ostream& warnings) override;

 private:
  std::string prefix_;
  std::string styling_file_;
};

// The ranked, filtered model files: records by gamma, highest first, those
// with gamma above `gammamin` and annerr below `annmax`, at most
// `max_files` of them (0 or less: no limit); one JSON document or one text
// model per record.
struct ModelFileOptions {
  std::string prefix;
  bool json = true;
  double gammamin = 0.0;
  double annmax = 0.1;
  bool filter_annerr = true;  // false: annmax does not apply
  int max_files = 0;
};

class ModelFileSink : public ResultSink {
 public:
  explicit ModelFileSink(ModelFileOptions options)
      : options_(std::move(options)) {}
  void write(const SweepResult& result, std::ostream& warnings) override;

 private:
  ModelFileOptions options_;
};

#endif  // TOLMEK_ANALYSIS_SINKS_H_
