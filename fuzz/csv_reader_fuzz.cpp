// Fuzzes the CSV/TSV reader: the first bytes choose the delimiter, header
// detection, how values become symbols, the data length and a column list;
// the rest is the file.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_file.h"
#include "tolmek/data/csv_reader.h"
#include "tolmek/data/data_error.h"

namespace {

// Bits 2 and 3 of `flags` choose the reading, bit 4 turns on differencing, and bits 5 to 7 add to
// a base of two bins. For example, flags 0xE8 gives (0xE8 >> 2) & 3 = 2, so kBins with 2 + 7 = 9
// bins and no differencing.
Quantization make_quantization(std::uint8_t flags) {
  Quantization q;
  switch ((flags >> 2) & 3) {
    case 0:
      q.kind = Quantization::Kind::kSymbolic;
      break;
    case 1:
      q.kind = Quantization::Kind::kCommonPartition;
      q.partition = {-1.0, 0.0, 2.5};
      break;
    case 2:
      q.kind = Quantization::Kind::kBins;
      q.bins = 2 + (flags >> 5);
      break;
    default:
      q.kind = Quantization::Kind::kPartitionPerVariable;
      // Three partitions, one empty and one with equal thresholds; a file with more variables is
      // expected to end in PartitionTooSmallError.
      q.partitions = {{0.0}, {}, {1.0, 1.0}};
      break;
  }
  q.derivative = (flags & 0x10) != 0;
  return q;
}

// No list, or one or two column numbers from 0 to 3.
std::string make_columns(std::uint8_t code) {
  // With the high bit clear the list is empty. For example, code 0xC9 gives "1,2": column 1, then
  // bit 6 adds column (0xC9 >> 2) & 3 = 2.
  if ((code & 0x80) == 0) return "";
  std::string list = std::to_string(code & 3);
  if ((code & 0x40) != 0) list += "," + std::to_string((code >> 2) & 3);
  return list;
}

void check(const DataReading& r, const Quantization& q,
           unsigned int data_length, const std::string& columns) {
  const std::size_t n = r.sequences.size();
  FUZZ_CHECK(r.names.size() == n);
  // Rows are time steps: every variable holds one symbol per row read.
  for (const auto& seq : r.sequences) {
    FUZZ_CHECK(seq.size() == r.sequences[0].size());
    // A row cut by the data length is never read.
    FUZZ_CHECK(seq.size() <= data_length);
  }
  const std::set<std::string> distinct(r.names.begin(), r.names.end());
  FUZZ_CHECK(distinct.size() == n);
  for (const auto& name : r.names) FUZZ_CHECK(!name.empty());
  // A list without a comma keeps one variable, and one with a comma keeps two.
  if (!columns.empty())
    FUZZ_CHECK(n == (columns.find(',') == std::string::npos ? 1u : 2u));
  if (q.kind == Quantization::Kind::kSymbolic) {
    FUZZ_CHECK(r.thresholds.empty());
    return;
  }
  // Every quantized reading keeps one threshold list per variable.
  FUZZ_CHECK(r.thresholds.size() == n);
  for (std::size_t k = 0; k < n; ++k) {
    const std::vector<double>& t = r.thresholds[k];
    if (q.kind == Quantization::Kind::kBins) {
      // Quantile bins may merge, so they give fewer thresholds than bins, and those are strictly
      // ascending.
      FUZZ_CHECK(t.size() < q.bins);
      for (std::size_t i = 1; i < t.size(); ++i) FUZZ_CHECK(t[i - 1] < t[i]);
      for (double x : t) FUZZ_CHECK(!std::isnan(x));
    }
    // t.size() thresholds split values into t.size() + 1 symbols, 0 to t.size().
    for (const symbol& s : r.sequences[k])
      FUZZ_CHECK(s.value == kMissingSymbol || s.value <= t.size());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  static FuzzFile file;
  FuzzInput input(data, size);
  const std::uint8_t flags = input.take();
  const std::uint8_t length_code = input.take();
  const std::uint8_t columns_code = input.take();
  file.assign(input.data(), input.size());

  DataRequest request;
  request.path = file.path();
  request.format = (flags & 1) != 0 ? DataFormat::kTsv : DataFormat::kCsv;
  request.detect_header = (flags & 2) == 0;
  // Codes from 200 up lift the length limit; code 5 keeps at most five rows.
  request.data_length = length_code < 200 ? length_code : 100000000u;
  request.columns = make_columns(columns_code);
  request.quantization = make_quantization(flags);
  try {
    const DataReading r = read_csv_data(request);
    check(r, request.quantization, request.data_length, request.columns);
  } catch (const PartitionTooSmallError& e) {
    FUZZ_CHECK(request.quantization.kind ==
               Quantization::Kind::kPartitionPerVariable);
    FUZZ_CHECK(e.variable() >= e.partition_count());
  } catch (const DataFormatError& e) {
    FUZZ_CHECK(e.path() == request.path);
  }
  return 0;
}
