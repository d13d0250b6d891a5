// quorvane._core: the compiled part of the Python module. It turns numpy
// columns into a data set, and runs a sweep (or one inference, a sweep of one
// task) through the analysis layer on a thread of its own, so that the GIL
// is free while inferences run and Ctrl-C stops the sweep between runs. The
// table rows and the network document are the library's, as the command
// writes them. The pure-Python package (python/quorvane/) checks argument
// types and reads the data forms. Nothing here writes to standard output.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "driver/progress.h"
#include "tolmek/analysis/analysis_error.h"
#include "tolmek/analysis/data_set.h"
#include "tolmek/analysis/executor.h"
#include "tolmek/analysis/network.h"
#include "tolmek/analysis/plan.h"
#include "tolmek/analysis/result_table.h"
#include "tolmek/analysis/run_task.h"
#include "tolmek/analysis/surrogates.h"
#include "tolmek/analysis/sweep.h"
#include "tolmek/config/gparam.h"
#include "tolmek/config/string_proc.h"
#include "tolmek/data/data_reader.h"
#include "tolmek/data/quantization.h"
#include "tolmek/model/model_files.h"
#include "tolmek/stream/symbol.h"

namespace py = pybind11;

namespace {

// The most (source, target) pairs and delays one sweep may ask for, as the
// command allows.
constexpr std::uint64_t kMaxSelectedPairs = 1000000;
constexpr std::uint64_t kMaxDelays = 1000000;
// The most quantile bins: more would give more symbols than a run takes.
constexpr unsigned int kMaxBins = kSymbolLimit;
// How often the waiting thread looks for signals and redraws the progress.
constexpr std::chrono::milliseconds kPollInterval(100);

// ---------------------------------------------------------------------------
// Data

using Column = py::array_t<double, py::array::c_style | py::array::forcecast>;

std::string format_value(double x) {
  std::ostringstream os;
  os << x;
  return os.str();
}

// The symbols of a column of whole numbers; NaN is a missing value.
void read_symbols(const double* x, std::size_t n, const std::string& name,
                  std::vector<symbol>& out, std::vector<std::uint8_t>& valid) {
  constexpr double kLargest = static_cast<double>(kMissingSymbol) - 1;
  for (std::size_t i = 0; i < n; ++i) {
    if (std::isnan(x[i])) {
      out.push_back(symbol(kMissingSymbol));
      valid[i] = 0;
      continue;
    }
    if (!(x[i] >= 0 && x[i] <= kLargest && std::floor(x[i]) == x[i])) {
      throw py::value_error("variable '" + name + "', time step " +
                            std::to_string(i) + ": " + format_value(x[i]) +
                            " is not a symbol (a whole number from 0)");
    }
    out.push_back(symbol(static_cast<std::uint32_t>(x[i])));
  }
}

// Throws unless `thresholds` are finite and ascending (equal ones allowed).
void check_thresholds(const std::vector<double>& thresholds,
                      const std::string& name) {
  if (thresholds.empty()) {
    throw py::value_error("partition for '" + name +
                          "': give at least one threshold");
  }
  for (std::size_t i = 0; i < thresholds.size(); ++i) {
    if (!std::isfinite(thresholds[i])) {
      throw py::value_error("partition for '" + name + "': threshold " +
                            format_value(thresholds[i]) + " is not finite");
    }
    if (i > 0 && thresholds[i] < thresholds[i - 1]) {
      throw py::value_error("partition for '" + name + "': thresholds " +
                            format_value(thresholds[i - 1]) + " and " +
                            format_value(thresholds[i]) +
                            " are not in ascending order");
    }
  }
}

// How a column becomes symbols.
enum class Reading { kSymbols, kPartition, kBins };

Reading reading_of(const std::string& kind) {
  if (kind == "symbols") return Reading::kSymbols;
  if (kind == "partition") return Reading::kPartition;
  if (kind == "bins") return Reading::kBins;
  throw py::value_error("unknown reading '" + kind + "'");
}

// The data set of `columns` (float64, NaN for a missing value), one per
// variable: kinds[v] says how column v is read ("symbols": whole numbers;
// "partition": quantized at partitions[v]; "bins": quantized at its own
// `bins`-quantiles). A missing value keeps its time step: its symbol is the
// missing symbol and its valid flag 0.
DataSet make_data(const std::vector<Column>& columns,
                  std::vector<std::string> names, bool named,
                  const std::vector<std::string>& kinds,
                  const std::vector<std::vector<double>>& partitions,
                  unsigned int bins) {
  const std::size_t n = columns.size();
  if (names.size() != n || kinds.size() != n || partitions.size() != n) {
    throw py::value_error("one name, reading and partition per column");
  }
  if (bins != 0 && (bins < 2 || bins > kMaxBins)) {
    throw py::value_error("bins " + std::to_string(bins) +
                          ": must be from 2 to " + std::to_string(kMaxBins));
  }
  std::vector<std::vector<symbol>> sequences(n);
  std::vector<std::vector<std::uint8_t>> valid(n);
  std::vector<std::vector<double>> thresholds(n);
  for (std::size_t v = 0; v < n; ++v) {
    const Reading reading = reading_of(kinds[v]);
    if (columns[v].ndim() != 1) {
      throw py::value_error("variable '" + names[v] + "' is not 1-D");
    }
    const double* x = columns[v].data();
    const auto length = static_cast<std::size_t>(columns[v].size());
    valid[v].assign(length, 1);
    sequences[v].reserve(length);
    if (reading == Reading::kSymbols) {
      read_symbols(x, length, names[v], sequences[v], valid[v]);
    } else {
      // The command's quantization: NaN becomes the missing symbol.
      const std::vector<double> values(x, x + length);
      if (reading == Reading::kPartition) {
        check_thresholds(partitions[v], names[v]);
        thresholds[v] = partitions[v];
      } else {
        thresholds[v] = quantile_thresholds(values, bins);
      }
      sequences[v] = quantize_all(values, thresholds[v]);
      for (std::size_t i = 0; i < length; ++i) {
        if (std::isnan(x[i])) valid[v][i] = 0;
      }
    }
    // An all-valid variable keeps no mask.
    if (std::find(valid[v].begin(), valid[v].end(), 0) == valid[v].end()) {
      valid[v].clear();
    }
  }
  DataSet data = make_data_set(std::move(sequences),
                               named ? std::move(names) : decltype(names)());
  data.valid = std::move(valid);
  data.thresholds = std::move(thresholds);
  return data;
}

// A variable's symbols as float64, NaN where a value is missing.
py::array_t<double> symbols_of(const DataSet& data, std::size_t v) {
  const std::vector<symbol>& seq = data.sequences.at(v);
  py::array_t<double> out(static_cast<py::ssize_t>(seq.size()));
  auto view = out.mutable_unchecked<1>();
  for (std::size_t i = 0; i < seq.size(); ++i) {
    const bool missing = !data.valid[v].empty() && data.valid[v][i] == 0;
    view(static_cast<py::ssize_t>(i)) =
        missing ? std::numeric_limits<double>::quiet_NaN()
                : static_cast<double>(seq[i].value);
  }
  return out;
}

// Refuses streams a run cannot take, with the command's messages.
void check_streams(const DataSet& data, const gParam& params) {
  std::vector<StreamShape> shapes;
  for (std::size_t v = 0; v < data.size(); ++v) {
    std::set<std::uint32_t> distinct;
    for (std::size_t i = 0; i < data.sequences[v].size(); ++i) {
      if (!data.valid[v].empty() && data.valid[v][i] == 0) continue;
      distinct.insert(data.sequences[v][i].value);
    }
    StreamShape shape;
    shape.alphabet_size = static_cast<unsigned int>(distinct.size());
    shape.largest_symbol = distinct.empty() ? 0 : *distinct.rbegin();
    shapes.push_back(shape);
  }
  const std::vector<std::string> problems = stream_problems(params, shapes);
  if (problems.empty()) return;
  std::string text;
  for (const std::string& p : problems) text += (text.empty() ? "" : "\n") + p;
  throw py::value_error(text);
}

// ---------------------------------------------------------------------------
// Settings

// The choice among the candidates, as --select takes it.
void set_select(gParam& params, const std::string& select) {
  CandidateChoice choice = CandidateChoice::kAnnihilation;
  if (!parse_candidate_choice(select, choice)) {
    throw py::value_error("select '" + select + "': must be one of " +
                          kSelectValues);
  }
  params.SELECT_ = select;
}

// The settings of every run, from the keywords of infer and sweep. Throws
// ValueError naming the keyword and value the command would refuse.
AnalysisSettings make_settings(
    unsigned long long num, std::optional<double> eps, unsigned int evaldepth,
    const std::string& select, std::optional<std::uint32_t> seed,
    unsigned int surrogates, const std::string& surrogate_mode, double fdr) {
  AnalysisSettings settings;
  gParam& params = settings.params;
  params.EVALUATION_DEPTH = evaldepth;
  if (num < 1 || num > static_cast<unsigned long long>(kMaxNumEach)) {
    throw py::value_error("num " + std::to_string(num) +
                          ": must be from 1 to " + std::to_string(kMaxNumEach));
  }
  params.NUM_EACH = static_cast<int>(num);
  if (eps) {
    if (!(*eps > 0) || !std::isfinite(*eps)) {
      throw py::value_error("eps " + format_value(*eps) +
                            ": must be a positive number");
    }
    params.EPS_MIN_ = *eps;
    params.EPS_MAX_ = *eps;
  }
  set_select(params, select);
  const std::vector<std::string> problems = parameter_problems(params);
  if (!problems.empty()) throw py::value_error(problems.front());
  settings.has_seed = seed.has_value();
  settings.seed = seed.value_or(0);
  if (surrogate_mode != "full" && surrogate_mode != "bound") {
    throw py::value_error("surrogate_mode '" + surrogate_mode +
                          "': must be 'full' or 'bound'");
  }
  if (!(fdr > 0 && fdr < 1)) {
    throw py::value_error("fdr " + format_value(fdr) +
                          ": must be above 0 and below 1");
  }
  settings.surrogates = surrogates;
  settings.surrogate_mode = surrogate_mode;
  settings.fdr = fdr;
  return settings;
}

// ---------------------------------------------------------------------------
// Running with the GIL released

// Told of finished tasks by the executor's threads; read by the waiting
// thread.
class PollingObserver : public RunObserver {
 public:
  void finished(const TaskResult& /*result*/, std::size_t done,
                std::size_t total) override {
    done_ = done;
    total_ = total;
  }
  bool stop_requested() const override { return stop_; }

  void request_stop() { stop_ = true; }
  std::size_t done() const { return done_; }
  std::size_t total() const { return total_; }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> done_{0};
  std::atomic<std::size_t> total_{0};
};

// The progress bar on Python's sys.stderr (where a notebook shows it too).
class ProgressBar {
 public:
  explicit ProgressBar(bool enabled) : enabled_(enabled) {}

  // Redraws the bar when `done` changed. Needs the GIL.
  void draw(std::size_t done, std::size_t total) {
    if (!enabled_ || total == 0 || done == drawn_) return;
    drawn_ = done;
    std::ostringstream bar;
    print_status(static_cast<float>(static_cast<double>(done) /
                                    static_cast<double>(total)),
                 bar);
    write(bar.str());
  }
  // Ends the bar's line.
  void finish() {
    if (enabled_ && drawn_ != 0) write("\n");
  }

 private:
  void write(const std::string& text) {
    py::object err = py::module_::import("sys").attr("stderr");
    if (err.is_none()) return;
    err.attr("write")(text);
    err.attr("flush")();
  }

  bool enabled_;
  std::size_t drawn_ = 0;
};

// Runs `work` on a thread of its own and waits for it with the GIL released,
// taking the GIL every kPollInterval to let Python run its signal handlers
// and to draw the progress. When a handler raises (Ctrl-C:
// KeyboardInterrupt), or drawing fails, the observer is asked to stop, the
// work is waited for (the runs already started finish) and the Python error
// is raised. Called with the GIL held.
template <typename Result>
Result run_polling(std::function<Result()> work, PollingObserver& observer,
                   ProgressBar& progress) {
  std::packaged_task<Result()> task(std::move(work));
  std::future<Result> future = task.get_future();
  std::thread worker(std::move(task));
  std::exception_ptr interrupted;
  for (;;) {
    std::future_status status;
    {
      py::gil_scoped_release release;
      status = future.wait_for(kPollInterval);
    }
    if (status == std::future_status::ready) break;
    if (interrupted) continue;
    try {
      if (PyErr_CheckSignals() != 0) throw py::error_already_set();
      progress.draw(observer.done(), observer.total());
    } catch (...) {
      interrupted = std::current_exception();
      observer.request_stop();
    }
  }
  worker.join();
  if (interrupted) {
    try {
      progress.finish();
    } catch (...) {  // the interruption is what the caller hears of
    }
    std::rethrow_exception(interrupted);
  }
  Result result = future.get();  // rethrows what the work threw
  progress.draw(observer.done(), observer.total());
  progress.finish();
  return result;
}

// ---------------------------------------------------------------------------
// Results

// A finished sweep and the data it ran on.
struct CoreSweep {
  std::shared_ptr<const DataSet> data;
  SweepResult result;
};

const char* status_text(TaskStatus status) {
  switch (status) {
    case TaskStatus::kOk:
      return "ok";
    case TaskStatus::kSkipped:
      return "skipped";
    case TaskStatus::kFailed:
      return "failed";
  }
  return "failed";
}

// One observed run of a sweep, as quorvane.Result.
struct CoreResult {
  std::shared_ptr<const CoreSweep> sweep;
  std::size_t index = 0;

  const TaskResult& run() const { return sweep->result.runs.at(index); }
  const RECORD__& record() const { return run().record; }
};

py::dict aut_dict(const PFSA& m) {
  py::dict out;
  for (const auto& [state, moves] : m.aut) {
    py::dict row;
    for (const auto& [sym, next] : moves) row[py::int_(sym.value)] = next;
    out[py::int_(state)] = row;
  }
  return out;
}

py::dict pit_dict(const PFSA& m) {
  py::dict out;
  for (const auto& [state, p] : m.pit) out[py::int_(state)] = py::cast(p);
  return out;
}

// One tuple per observed run: (source, target, delay, status, gamma, mrgeps,
// annerr, states, length, p_value, error); None where a value does not exist.
py::list run_tuples(const CoreSweep& s) {
  py::list out;
  for (const TaskResult& r : s.result.runs) {
    const bool ok = r.status == TaskStatus::kOk;
    const auto value = [ok](double x) -> py::object {
      return ok ? py::object(py::float_(x)) : py::none();
    };
    py::object p_value = std::isnan(r.p_value)
                             ? py::object(py::none())
                             : py::object(py::float_(r.p_value));
    py::object states = ok ? py::object(py::int_(r.record.pfsa.aut.size()))
                           : py::object(py::none());
    out.append(py::make_tuple(r.task.source, r.task.target, r.task.delay,
                              status_text(r.status), value(r.record.gamma),
                              value(r.record.mrgeps), value(r.record.annerr),
                              states, r.length, p_value, r.error));
  }
  return out;
}

// A double as Python sees it: None for NaN (a value that does not exist).
py::object number_or_none(double x) {
  return std::isnan(x) ? py::object(py::none()) : py::object(py::float_(x));
}

// The rows of the result table (table_rows), each a dict keyed by the
// table's columns in their order; None where a field is empty.
py::list table_row_dicts(const CoreSweep& s) {
  const std::vector<std::string>& columns = table_columns();
  py::list out;
  visit_table_rows(s.result, [&](const TableRow& r) {
    const py::object states =
        r.states ? py::object(py::int_(*r.states)) : py::object(py::none());
    const py::object values[] = {
        py::str(r.source),         py::str(r.target),
        py::int_(r.source_index),  py::int_(r.target_index),
        py::int_(r.delay),         number_or_none(r.gamma),
        number_or_none(r.p_value), number_or_none(r.mrgeps),
        number_or_none(r.annerr),  states,
        py::int_(r.length),        py::str(r.status)};
    if (columns.size() != std::size(values)) {
      throw std::logic_error("the table's columns and a row's fields differ");
    }
    py::dict row;
    for (std::size_t c = 0; c < columns.size(); ++c)
      row[py::str(columns[c])] = values[c];
    out.append(std::move(row));
  });
  return out;
}

// One tuple per surrogate run that failed, in plan order: (surrogate,
// source, target, delay, error).
py::list surrogate_failures(const CoreSweep& s) {
  py::list out;
  for (const TaskResult& r : s.result.surrogate_runs) {
    if (r.status != TaskStatus::kFailed) continue;
    out.append(py::make_tuple(r.task.surrogate, r.task.source, r.task.target,
                              r.task.delay, r.error));
  }
  return out;
}

// (links, tested pairs) of the significance test.
std::pair<std::size_t, std::size_t> link_count(const CoreSweep& s) {
  std::size_t links = 0, tested = 0;
  for (const PairTest& t : s.result.pair_tests) {
    if (!t.tested) continue;
    ++tested;
    if (t.link) ++links;
  }
  return {links, tested};
}

// The selected pairs, by source then target.
py::list selected_pairs(const CoreSweep& s) {
  std::set<std::pair<unsigned int, unsigned int>> pairs;
  for (const auto& [target, sources] : s.result.plan.selection) {
    for (unsigned int source : sources) pairs.insert({source, target});
  }
  py::list out;
  for (const auto& [source, target] : pairs) {
    out.append(py::make_tuple(source, target));
  }
  return out;
}

// ---------------------------------------------------------------------------
// The sweep

// Runs the pairs `key` selects (with self pairs when `include_self`) over
// delays [first, last] on `data`, with `threads` threads (0: as many as
// OpenMP uses). Throws ValueError for a selection or range the command would
// refuse, and for data a run cannot take.
std::shared_ptr<CoreSweep> sweep(std::shared_ptr<const DataSet> data,
                                 const std::string& key, bool include_self,
                                 std::uint64_t first, std::uint64_t last,
                                 const AnalysisSettings& settings, int threads,
                                 bool progress) {
  const auto n = static_cast<unsigned int>(data->size());
  const std::uint64_t bound = _STRING_PROC_::selection_size_bound(key, n);
  if (bound > kMaxSelectedPairs) {
    throw py::value_error("key '" + key + "' selects up to " +
                          std::to_string(bound) +
                          " (source, target) pairs among the " +
                          std::to_string(n) + " variables; at most " +
                          std::to_string(kMaxSelectedPairs) + " can be run");
  }
  const Selection selection =
      _STRING_PROC_::process_key_string_(key, n, include_self);
  if (selection.empty()) {
    throw py::value_error("key '" + key +
                          "' selects no (source, target) pair among the " +
                          std::to_string(n) + " variables");
  }
  const std::uint64_t kLargestDelay = std::numeric_limits<unsigned int>::max();
  if (first > last || last > kLargestDelay) {
    throw py::value_error(
        "delays " + std::to_string(first) + " to " + std::to_string(last) +
        ": need first <= last <= " + std::to_string(kLargestDelay));
  }
  if (last - first + 1 > kMaxDelays) {
    throw py::value_error("delay range " + std::to_string(first) + " to " +
                          std::to_string(last) + " holds more than " +
                          std::to_string(kMaxDelays) + " delays");
  }
  check_streams(*data, settings.params);
  Plan plan = plan_tasks(*data, selection, static_cast<unsigned int>(first),
                         static_cast<unsigned int>(last));
  AnalysisSettings planned = settings;
  try {
    plan_surrogates(plan, *data, planned);
  } catch (const AnalysisError& e) {
    throw py::value_error(std::string("surrogates: ") + e.what());
  }
  OpenMPExecutor executor(threads);
  PollingObserver observer;
  ProgressBar bar(progress);
  auto out = std::make_shared<CoreSweep>();
  out->data = data;
  std::function<SweepResult()> work = [&]() {
    return run_sweep(plan, *data, planned, executor, observer);
  };
  out->result = run_polling(work, observer, bar);
  return out;
}

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "The compiled core of quorvane; use the package quorvane.";
  m.attr("__version__") = QUORVANE_VERSION;
  m.attr("SYMBOL_LIMIT") = kSymbolLimit;
  m.attr("TABLE_COLUMNS") = py::tuple(py::cast(table_columns()));

  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const AnalysisError& e) {
      PyErr_SetString(PyExc_ValueError, e.what());
    } catch (const ModelError& e) {
      PyErr_SetString(PyExc_ValueError, e.what());
    }
  });

  py::class_<DataSet, std::shared_ptr<DataSet>>(m, "Data")
      .def_property_readonly("names", [](const DataSet& d) { return d.names; })
      .def_property_readonly("named", [](const DataSet& d) { return d.named; })
      .def_property_readonly("lengths",
                             [](const DataSet& d) {
                               std::vector<std::size_t> out;
                               for (const auto& s : d.sequences)
                                 out.push_back(s.size());
                               return out;
                             })
      .def_property_readonly("thresholds",
                             [](const DataSet& d) { return d.thresholds; })
      .def("symbols", &symbols_of, py::arg("variable"),
           "The variable's symbols as floats, NaN where a value is missing.");

  m.def(
      "make_data",
      [](const std::vector<Column>& columns, std::vector<std::string> names,
         bool named, const std::vector<std::string>& kinds,
         const std::vector<std::vector<double>>& partitions,
         unsigned int bins) {
        return std::make_shared<DataSet>(make_data(
            columns, std::move(names), named, kinds, partitions, bins));
      },
      py::arg("columns"), py::arg("names"), py::arg("named"), py::arg("kinds"),
      py::arg("partitions"), py::arg("bins"));

  py::class_<AnalysisSettings>(m, "Settings");
  m.def("make_settings", &make_settings, py::arg("num"), py::arg("eps"),
        py::arg("evaldepth"), py::arg("select"), py::arg("seed"),
        py::arg("surrogates"), py::arg("surrogate_mode"), py::arg("fdr"));

  py::class_<CoreResult>(m, "Result",
                         "The inferred model of one (source, target, delay).")
      .def_property_readonly(
          "gamma", [](const CoreResult& r) { return r.record().gamma; },
          "The fraction of the target's entropy the source explains.")
      .def_property_readonly(
          "mrgeps", [](const CoreResult& r) { return r.record().mrgeps; },
          "The merge threshold of the chosen candidate.")
      .def_property_readonly(
          "annerr", [](const CoreResult& r) { return r.record().annerr; },
          "The annihilation error of the chosen candidate.")
      .def_property_readonly(
          "states",
          [](const CoreResult& r) { return r.record().pfsa.aut.size(); },
          "The number of states of the model.")
      .def_property_readonly(
          "delay", [](const CoreResult& r) { return r.record().delay; },
          "The delay of the run.")
      .def_property_readonly(
          "length", [](const CoreResult& r) { return r.run().length; },
          "The aligned time steps the run used.")
      .def_property_readonly(
          "aut", [](const CoreResult& r) { return aut_dict(r.record().pfsa); },
          "state -> source symbol -> next state (-1: the symbol cannot "
          "occur there).")
      .def_property_readonly(
          "pit", [](const CoreResult& r) { return pit_dict(r.record().pfsa); },
          "state -> the probability of each target symbol.")
      .def(
          "to_json",
          [](const CoreResult& r) {
            return json_model(r.record(), r.sweep->data->given_names()).dump();
          },
          "The model as one member of model.json holds it (a JSON text).")
      .def("__repr__", [](const CoreResult& r) {
        std::ostringstream os;
        os << "quorvane.Result(gamma=" << r.record().gamma
           << ", delay=" << r.record().delay
           << ", states=" << r.record().pfsa.aut.size() << ")";
        return os.str();
      });

  py::class_<CoreSweep, std::shared_ptr<CoreSweep>>(m, "Sweep")
      .def_property_readonly("variables",
                             [](const CoreSweep& s) { return s.data->names; })
      .def_property_readonly(
          "thresholds", [](const CoreSweep& s) { return s.data->thresholds; })
      .def_property_readonly("delays",
                             [](const CoreSweep& s) {
                               return std::make_pair(s.result.plan.delay_begin,
                                                     s.result.plan.delay_end);
                             })
      .def_property_readonly(
          "skipped_from",
          [](const CoreSweep& s) { return s.result.plan.skipped_from; })
      .def_property_readonly(
          "surrogates",
          [](const CoreSweep& s) { return s.result.settings.surrogates; })
      .def("pairs", &selected_pairs)
      .def("runs", &run_tuples)
      .def("rows", &table_row_dicts,
           "The result table's rows, as the command's --table writes them.")
      .def(
          "network_text",
          [](const CoreSweep& s) { return network_text(s.result); },
          "The network document, as the command's --network writes it.")
      .def("surrogate_failures", &surrogate_failures)
      .def("link_count", &link_count)
      .def("model", [](const std::shared_ptr<CoreSweep>& s, std::size_t index) {
        if (index >= s->result.runs.size() ||
            s->result.runs[index].status != TaskStatus::kOk) {
          throw py::index_error("no finished run " + std::to_string(index));
        }
        return CoreResult{s, index};
      });

  m.def(
      "sweep",
      [](std::shared_ptr<DataSet> data, const std::string& key,
         bool include_self, std::uint64_t first, std::uint64_t last,
         const AnalysisSettings& settings, int threads, bool progress) {
        return sweep(std::move(data), key, include_self, first, last, settings,
                     threads, progress);
      },
      py::arg("data"), py::arg("key"), py::arg("include_self"),
      py::arg("first"), py::arg("last"), py::arg("settings"),
      py::arg("threads"), py::arg("progress"));
}
