// Reading speed of the data file readers: writes a symbolic and a continuous
// data file of the same values in both text layouts and as CSV (a header,
// then a row per time step) into a temporary directory, reads each several
// times with each reader and prints the median, fastest and slowest wall
// time per reading, then the CSV reader's medians over the text reader's
// (column layout, same values) from this run.
//
//   read_bench [runs (default 3)] [values (default 10000000)]
//
// The files hold 10 variables; the values are drawn from a fixed seed, so
// every run reads the same bytes.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tolmek/data/data_file.h"
#include "tolmek/data/data_reader.h"

namespace {

constexpr int kVariables = 10;
constexpr unsigned int kNoLimit = 100000000;

struct Files {
  std::string symbolic_across, symbolic_column;
  std::string continuous_across, continuous_column;
  std::string symbolic_csv, continuous_csv;
};

// Writes `values` (variable-major: variable v, step t at v * steps + t) in
// the given layout, each value printed by `print`. With `csv`, a row per
// time step under a header of names, values separated by commas.
void write_data(const std::string& path, bool across, std::size_t steps,
                const std::vector<double>& values,
                const std::function<int(char*, double)>& print,
                bool csv = false) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) {
    std::perror(path.c_str());
    std::exit(1);
  }
  std::string text;
  char token[64];
  const auto put = [&](std::size_t v, std::size_t t) {
    text.append(token, print(token, values[v * steps + t]));
  };
  if (csv) {
    for (std::size_t v = 0; v < kVariables; ++v)
      text += (v > 0 ? ",v" : "v") + std::to_string(v);
    text += '\n';
    for (std::size_t t = 0; t < steps; ++t) {
      for (std::size_t v = 0; v < kVariables; ++v) {
        if (v > 0) text += ',';
        put(v, t);
      }
      text += '\n';
    }
  } else if (across) {
    for (std::size_t v = 0; v < kVariables; ++v) {
      for (std::size_t t = 0; t < steps; ++t) put(v, t), text += ' ';
      text += '\n';
    }
  } else {
    for (std::size_t t = 0; t < steps; ++t) {
      for (std::size_t v = 0; v < kVariables; ++v) put(v, t), text += ' ';
      text += '\n';
    }
  }
  std::fwrite(text.data(), 1, text.size(), out);
  std::fclose(out);
}

Files make_files(const std::string& dir, std::size_t count) {
  const std::size_t steps = count / kVariables;
  std::mt19937_64 gen(7);
  std::normal_distribution<double> normal(0.0, 1.0);
  std::vector<double> values(steps * kVariables);
  for (double& x : values) x = normal(gen);
  Files f{dir + "/sym_across.txt",  dir + "/sym_column.txt",
          dir + "/cont_across.txt", dir + "/cont_column.txt",
          dir + "/sym.csv",         dir + "/cont.csv"};
  // Symbols 0..3 from the quartiles; continuous values with six digits.
  const auto symbol_text = [](char* buf, double x) {
    return std::snprintf(buf, 64, "%d", (x > -0.674) + (x > 0) + (x > 0.674));
  };
  const auto double_text = [](char* buf, double x) {
    return std::snprintf(buf, 64, "%g", x);
  };
  write_data(f.symbolic_across, true, steps, values, symbol_text);
  write_data(f.symbolic_column, false, steps, values, symbol_text);
  write_data(f.continuous_across, true, steps, values, double_text);
  write_data(f.continuous_column, false, steps, values, double_text);
  write_data(f.symbolic_csv, false, steps, values, symbol_text, true);
  write_data(f.continuous_csv, false, steps, values, double_text, true);
  return f;
}

// Runs `read` `runs` times and prints its median, fastest and slowest time;
// returns the median. `read` returns the number of symbols it read, printed
// as a check.
double measure(const char* name, int runs,
               const std::function<std::size_t()>& read) {
  std::vector<double> seconds;
  std::size_t symbols = 0;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    symbols = read();
    const std::chrono::duration<double> took =
        std::chrono::steady_clock::now() - start;
    seconds.push_back(took.count());
  }
  std::sort(seconds.begin(), seconds.end());
  const double median = seconds[seconds.size() / 2];
  std::printf("%-34s median %.3f s  (min %.3f, max %.3f)  %zu symbols\n", name,
              median, seconds.front(), seconds.back(), symbols);
  return median;
}

std::size_t total(const DataReading& r) {
  std::size_t n = 0;
  for (const auto& seq : r.sequences) n += seq.size();
  return n;
}

DataReading read_csv(const std::string& path, Quantization q) {
  DataRequest request;
  request.path = path;
  request.format = DataFormat::kCsv;
  request.quantization = std::move(q);
  return read_data_file(request);
}

std::size_t total(const data_reader& r) {
  std::size_t n = 0;
  for (const auto& seq : r.sequences) n += seq.size();
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const std::size_t count =
      argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 10000000;

  namespace fs = std::filesystem;
  std::string tmpl = (fs::temp_directory_path() / "read_bench_XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const Files f = make_files(tmpl, count);
  std::printf("%zu values in %d variables, %d runs each\n",
              count / kVariables * kVariables, kVariables, runs);

  const std::vector<double> partition = {-0.674, 0.0, 0.674};
  const std::vector<std::vector<double>> partitions(kVariables, partition);
  measure("symbolic, across", runs, [&] {
    return total(data_reader(f.symbolic_across, "across", kNoLimit, false));
  });
  const double text_symbolic = measure("symbolic, column", runs, [&] {
    return total(data_reader(f.symbolic_column, "column", kNoLimit, false));
  });
  measure("common partition, across", runs, [&] {
    return total(data_reader(f.continuous_across, "across", partition, kNoLimit,
                             false, false));
  });
  const double text_common = measure("common partition, column", runs, [&] {
    return total(data_reader(f.continuous_column, "column", partition, kNoLimit,
                             false, false));
  });
  measure("common partition, derivative, col", runs, [&] {
    return total(data_reader(f.continuous_column, "column", partition, kNoLimit,
                             false, true));
  });
  measure("partition per variable, across", runs, [&] {
    return total(data_reader(f.continuous_across, "across", partitions,
                             kNoLimit, false));
  });
  measure("partition per variable, column", runs, [&] {
    return total(data_reader(f.continuous_column, "column", partitions,
                             kNoLimit, false));
  });
  const data_reader reader(f.symbolic_across, "across", kNoLimit, false);
  measure("streams from a symbolic reading", runs, [&] {
    std::size_t n = 0;
    for (const auto& s : reader.getsymbolic_string_vector()) n += s.seq.size();
    return n;
  });

  Quantization symbols;
  symbols.kind = Quantization::Kind::kSymbolic;
  const double csv_symbolic = measure("CSV, symbolic", runs, [&] {
    return total(read_csv(f.symbolic_csv, symbols));
  });
  Quantization common;
  common.kind = Quantization::Kind::kCommonPartition;
  common.partition = partition;
  const double csv_common = measure("CSV, common partition", runs, [&] {
    return total(read_csv(f.continuous_csv, common));
  });
  Quantization bins;
  bins.kind = Quantization::Kind::kBins;
  bins.bins = 4;
  measure("CSV, bins 4", runs,
          [&] { return total(read_csv(f.continuous_csv, bins)); });
  std::printf("CSV over text (column layout): symbolic %.2f, continuous %.2f\n",
              csv_symbolic / text_symbolic, csv_common / text_common);

  std::error_code ec;
  fs::remove_all(tmpl, ec);
  return 0;
}
