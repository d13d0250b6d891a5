// The values of an analysis as bytes, to hand them to another process:
// settings, data sets, tasks and their results. Numbers are written in a
// fixed width, least significant byte first, doubles bit for bit, so a value
// read back equals the one written member for member (NaN payloads and
// negative zeros included), on any machine running the same build.
//
// Every type lists its members once, in wire.cpp, through a structured
// binding of the whole object: a member added to one of these types and not
// to its list fails to compile there. A type that gains a member of a new
// kind (another container, say) needs a put() and get() for that kind here.

#ifndef TOLMEK_ANALYSIS_WIRE_H_
#define TOLMEK_ANALYSIS_WIRE_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "tolmek/analysis/analysis_error.h"
#include "tolmek/analysis/data_set.h"
#include "tolmek/analysis/plan.h"
#include "tolmek/analysis/run_task.h"
#include "tolmek/config/gparam.h"
#include "tolmek/model/pfsa.h"
#include "tolmek/model/record.h"
#include "tolmek/stream/symbol.h"

// Bytes that do not hold what the reader expects: too few, too many, or a
// value out of its range.
class WireError : public AnalysisError {
 public:
  using AnalysisError::AnalysisError;
};

class WireWriter;
class WireReader;

// The member lists (wire.cpp).
void wire_members(WireWriter& w, const symbol& v);
void wire_members(WireReader& r, symbol& v);
void wire_members(WireWriter& w, const gParam& v);
void wire_members(WireReader& r, gParam& v);
void wire_members(WireWriter& w, const AnalysisSettings& v);
void wire_members(WireReader& r, AnalysisSettings& v);
void wire_members(WireWriter& w, const DataSet& v);
void wire_members(WireReader& r, DataSet& v);
void wire_members(WireWriter& w, const Task& v);
void wire_members(WireReader& r, Task& v);
void wire_members(WireWriter& w, const PFSA& v);
void wire_members(WireReader& r, PFSA& v);
void wire_members(WireWriter& w, const RECORD__& v);
void wire_members(WireReader& r, RECORD__& v);
void wire_members(WireWriter& w, const TaskResult& v);
void wire_members(WireReader& r, TaskResult& v);

// Appends values to a byte string.
class WireWriter {
 public:
  template <class... T>
  WireWriter& operator()(const T&... values) {
    (put(values), ...);
    return *this;
  }
  const std::string& bytes() const { return bytes_; }
  std::string take() { return std::move(bytes_); }

 private:
  template <class T>
  void put(const T& v) {
    if constexpr (std::is_same_v<T, bool>) {
      bytes_.push_back(v ? '\1' : '\0');
    } else if constexpr (std::is_enum_v<T>) {
      put(static_cast<std::underlying_type_t<T>>(v));
    } else if constexpr (std::is_floating_point_v<T>) {
      static_assert(sizeof(T) == 8 || sizeof(T) == 4);
      using Bits =
          std::conditional_t<sizeof(T) == 8, std::uint64_t, std::uint32_t>;
      Bits bits;
      std::memcpy(&bits, &v, sizeof bits);
      put(bits);
    } else if constexpr (std::is_integral_v<T>) {
      using U = std::make_unsigned_t<T>;
      auto u = static_cast<U>(v);
      for (std::size_t i = 0; i < sizeof(T); ++i) {
        bytes_.push_back(static_cast<char>(u & 0xffu));
        u = static_cast<U>(u >> 8);
      }
    } else {
      wire_members(*this, v);
    }
  }
  void put(const std::string& v) {
    put_count(v.size());
    bytes_.append(v);
  }
  template <class T>
  void put(const std::vector<T>& v) {
    put_count(v.size());
    for (const T& e : v) put(e);
  }
  template <class T>
  void put(const std::set<T>& v) {
    put_count(v.size());
    for (const T& e : v) put(e);
  }
  template <class K, class V>
  void put(const std::map<K, V>& v) {
    put_count(v.size());
    for (const auto& [key, value] : v) {
      put(key);
      put(value);
    }
  }
  void put_count(std::size_t n) { put(static_cast<std::uint64_t>(n)); }

  std::string bytes_;
};

// Reads values back from bytes a WireWriter made, in the order written.
// Throws WireError when the bytes run out or a value is out of range.
class WireReader {
 public:
  explicit WireReader(std::string_view bytes) : rest_(bytes) {}
  template <class... T>
  WireReader& operator()(T&... values) {
    (get(values), ...);
    return *this;
  }
  // Throws WireError unless every byte was read.
  void expect_end() const;

 private:
  template <class T>
  void get(T& v) {
    if constexpr (std::is_same_v<T, bool>) {
      const unsigned char b = take(1)[0];
      if (b > 1) throw WireError("wire: a truth value is neither 0 nor 1");
      v = b == 1;
    } else if constexpr (std::is_enum_v<T>) {
      std::underlying_type_t<T> u{};
      get(u);
      v = static_cast<T>(u);
    } else if constexpr (std::is_floating_point_v<T>) {
      using Bits =
          std::conditional_t<sizeof(T) == 8, std::uint64_t, std::uint32_t>;
      Bits bits = 0;
      get(bits);
      std::memcpy(&v, &bits, sizeof bits);
    } else if constexpr (std::is_integral_v<T>) {
      using U = std::make_unsigned_t<T>;
      const char* p = take(sizeof(T));
      U u = 0;
      for (std::size_t i = sizeof(T); i-- > 0;) {
        u = static_cast<U>(static_cast<U>(u << 8) |
                           static_cast<unsigned char>(p[i]));
      }
      v = static_cast<T>(u);
    } else {
      wire_members(*this, v);
    }
  }
  void get(std::string& v) {
    const std::size_t n = get_count();
    v.assign(take(n), n);
  }
  template <class T>
  void get(std::vector<T>& v) {
    const std::size_t n = get_count();
    v.clear();
    v.reserve(n);
    for (std::size_t i = 0; i < n; ++i) get(v.emplace_back());
  }
  template <class T>
  void get(std::set<T>& v) {
    const std::size_t n = get_count();
    v.clear();
    for (std::size_t i = 0; i < n; ++i) {
      T e{};
      get(e);
      v.insert(v.end(), std::move(e));
    }
  }
  template <class K, class V>
  void get(std::map<K, V>& v) {
    const std::size_t n = get_count();
    v.clear();
    for (std::size_t i = 0; i < n; ++i) {
      K key{};
      get(key);
      get(v[key]);
    }
  }
  // A count of elements; at most one per byte left, so that damaged bytes
  // cannot ask for a huge allocation.
  std::size_t get_count();
  // The next `n` bytes.
  const char* take(std::size_t n);

  std::string_view rest_;
};

// `value` as bytes.
template <class T>
std::string wire_encode(const T& value) {
  WireWriter w;
  w(value);
  return w.take();
}

// Reads into `value` the value `bytes` hold. Throws WireError unless they
// hold exactly one T. (Decoding in place: a model's copies redraw its sample
// path, so a returned copy would not be the value written.)
template <class T>
void wire_decode(std::string_view bytes, T& value) {
  WireReader r(bytes);
  r(value);
  r.expect_end();
}

#endif  // TOLMEK_ANALYSIS_WIRE_H_
