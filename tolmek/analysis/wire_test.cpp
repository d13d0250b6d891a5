/*
 * Tests the wire codec by round trips. Fixtures set members to edge values such as signed zero,
 * infinity, subnormals, NaN payloads, empty strings and containers, and top-of-range integers.
 * Each value is encoded, decoded into a default object, compared bit for bit, and then re-encoded,
 * which must give the same bytes. Other tests change one member at a time to show that every
 * member reaches the bytes, pin the byte order, and require WireError for cut, padded or
 * out-of-range input.
 */
#include "tolmek/analysis/wire.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Bit for bit, so that NaN payloads and the sign of zero count.
bool same_bits(double a, double b) {
  // memcmp compares the object representation, so -0.0 and 0.0 differ and a NaN matches a NaN with
  // the same bits, unlike ==, where NaN never equals itself.
  return std::memcmp(&a, &b, sizeof a) == 0;
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!same_bits(a[i], b[i])) return false;
  }
  return true;
}

template <class K>
bool same_bits(const std::map<K, std::vector<double>>& a,
               const std::map<K, std::vector<double>>& b) {
  if (a.size() != b.size()) return false;
  // j advances in step with i and cannot run past b's end, because the sizes were checked equal
  // first; both maps iterate in key order, so equal maps pair up entry by entry.
  for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
    if (i->first != j->first || !same_bits(i->second, j->second)) return false;
  }
  return true;
}

// A NaN with a payload of its own, which a round trip through text or
// arithmetic would lose.
double nan_with_payload() {
  std::uint64_t bits = 0x7ff80000deadbeefULL;
  double d;
  // Copying the bits with memcpy keeps the payload exactly as written, which arithmetic on NaNs
  // would not promise.
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// Every member away from its default.
gParam unusual_params() {
  gParam p;
  // 0.1 + 0.2 has no short decimal form, so printing it with fewer than 17 significant digits and
  // reading it back would change it.
  p.MIN_DEV_SYNC_SEARCH_ = 0.1 + 0.2;
  p.LOOP_COUNT_SYNC_SEARCH_ = 7;
  // Above the largest signed 32-bit value, so it survives only if it is kept unsigned.
  p.SYN_PREF_LENGTH_ = 4000000000u;
  // -0.0 == 0.0 is true, so only same_bits can tell whether the sign survived.
  p.EPS_MIN_ = -0.0;
  p.EPS_MAX_ = std::numeric_limits<double>::infinity();
  // The smallest positive subnormal, which a flush-to-zero step would lose.
  p.EPS_STEP_ = std::numeric_limits<double>::denorm_min();
  p.ANN_TEST_LEN_ = 12345;
  p.COL_PRINT = false;
  p.EVALUATION_DEPTH = 9;
  p.EXTREMELY_SHORT_ = false;
  p.NUM_EACH = -3;
  p.MIN_STATE_SIZE = 11;
  p.USE_GAMMA = false;
  p.SELECT_ = "bic";
  return p;
}

AnalysisSettings unusual_settings() {
  AnalysisSettings s;
  s.params = unusual_params();
  s.has_seed = true;
  s.seed = 0xfedcba98u;
  s.surrogates = 99;
  s.surrogate_mode = "bound";
  s.fdr = 1.0 / 3.0;
  s.delay_end = 0xfffffff0u;
  return s;
}

DataSet unusual_data() {
  DataSet d;
  // Covers an empty inner sequence and the largest 32-bit value.
  d.sequences = {{0, 1, 4095, 2}, {}, {0xffffffffu}};
  // Covers an empty name and one with non-ASCII bytes, blanks and a newline, so no text delimiter
  // can be assumed.
  d.names = {"alpha", "", "g\xc3\xa4mma with blanks\n"};
  d.named = true;
  d.valid = {{1, 0, 1, 1}, {}, {0}};
  d.thresholds = {{-1.5, 0.25}, {}, {nan_with_payload()}};
  return d;
}

PFSA unusual_model() {
  PFSA m;
  m.pit = {{0, {0.25, 0.75}}, {1, {1.0 / 3.0, 2.0 / 3.0}}};
  // Key 5 maps to an empty vector, so an entry must survive even when it carries no values.
  m.Xpit = {{0, {nan_with_payload()}}, {5, {}}};
  m.aut = {{0, {{symbol(0), 1}, {symbol(1), -1}}}, {1, {{symbol(0), 0}}}};
  m.current_state = 1;
  m.sample_path = {symbol(1), symbol(0), symbol(7)};
  m.alphabet_size = 2;
  m.num_states = 3;
  m.stationary = {0.4, 0.6};
  m.PI = {{0.5, 0.5}, {}, {1.0}};
  m.Gamma = {{symbol(0), {{0.1, 0.9}}}, {symbol(3), {}}};
  return m;
}

TaskResult unusual_result() {
  TaskResult r;
  r.task = Task{3, 1, 4, 17};
  r.status = TaskStatus::kFailed;
  r.record.src = 3;
  r.record.tgt = 1;
  r.record.gamma = 0.123456789012345678;
  r.record.mrgeps = 0.001 * 3;
  r.record.annerr = -0.0;
  r.record.delay = 4;
  r.error = "the inference ran out of candidates";
  // 1u << 20 is 1048576, which needs more than two bytes.
  r.length = 1u << 20;
  r.p_value = 0.01;
  return r;
}

// The comparisons and the check of the fixtures bind every member, like
// the codec's lists: a member added to one of these types fails to compile
// here until the tests compare it and the fixtures set it.

// Whether two members hold the same value, bit for bit for doubles.
template <class T>
bool same_member(const T& a, const T& b) {
  // The branches are chosen at compile time, so same_bits is only instantiated for types it
  // accepts, and every other member type falls back to ==.
  if constexpr (std::is_same_v<T, double>) {
    return same_bits(a, b);
  } else if constexpr (std::is_same_v<T, std::vector<std::vector<double>>>) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!same_bits(a[i], b[i])) return false;
    }
    return true;
  } else {
    return a == b;
  }
}

// Calls f(name, a's member, b's member) for every member of a gParam.
template <class F>
void each_member(const gParam& a, const gParam& b, F f) {
  // Binding is by position, so the names passed to f below must follow the declaration order of
  // gParam's members.
  const auto& [a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13] = a;
  const auto& [b0, b1, b2, b3, b4, b5, b6, b7, b8, b9, b10, b11, b12, b13] = b;
  f("MIN_DEV_SYNC_SEARCH_", a0, b0);
  f("LOOP_COUNT_SYNC_SEARCH_", a1, b1);
  f("SYN_PREF_LENGTH_", a2, b2);
  f("EPS_MIN_", a3, b3);
  f("EPS_MAX_", a4, b4);
  f("EPS_STEP_", a5, b5);
  f("ANN_TEST_LEN_", a6, b6);
  f("COL_PRINT", a7, b7);
  f("EVALUATION_DEPTH", a8, b8);
  f("EXTREMELY_SHORT_", a9, b9);
  f("NUM_EACH", a10, b10);
  f("MIN_STATE_SIZE", a11, b11);
  f("USE_GAMMA", a12, b12);
  f("SELECT_", a13, b13);
}

template <class F>
void each_member(const AnalysisSettings& a, const AnalysisSettings& b, F f) {
  const auto& [a0, a1, a2, a3, a4, a5, a6] = a;
  const auto& [b0, b1, b2, b3, b4, b5, b6] = b;
  // The nested gParam is forwarded with the same f, so its fourteen members are reported under
  // their own names, before the settings' six.
  each_member(a0, b0, f);
  f("has_seed", a1, b1);
  f("seed", a2, b2);
  f("surrogates", a3, b3);
  f("surrogate_mode", a4, b4);
  f("fdr", a5, b5);
  f("delay_end", a6, b6);
}

template <class F>
void each_member(const DataSet& a, const DataSet& b, F f) {
  const auto& [a0, a1, a2, a3, a4] = a;
  const auto& [b0, b1, b2, b3, b4] = b;
  f("sequences", a0, b0);
  f("names", a1, b1);
  f("named", a2, b2);
  f("valid", a3, b3);
  f("thresholds", a4, b4);
}

template <class T>
void expect_same_members(const T& a, const T& b) {
  each_member(a, b, [](const char* name, const auto& x, const auto& y) {
    EXPECT_TRUE(same_member(x, y)) << name << " differs";
  });
}

// A fixture member left at its default would let a member the codec drops
// pass the round trip unnoticed.
template <class T>
void expect_every_member_unusual(const T& unusual) {
  // Value-initialised, so each member holds the default the type gives it.
  const T defaults{};
  each_member(
      unusual, defaults, [](const char* name, const auto& x, const auto& y) {
        EXPECT_FALSE(same_member(x, y)) << name << " is left at its default";
      });
}

void expect_same(const AnalysisSettings& a, const AnalysisSettings& b) {
  expect_same_members(a, b);
}

void expect_same(const DataSet& a, const DataSet& b) {
  expect_same_members(a, b);
}

void expect_same(const PFSA& a, const PFSA& b) {
  EXPECT_TRUE(same_bits(a.pit, b.pit));
  EXPECT_TRUE(same_bits(a.Xpit, b.Xpit));
  EXPECT_EQ(a.aut, b.aut);
  EXPECT_EQ(a.current_state, b.current_state);
  EXPECT_EQ(a.sample_path, b.sample_path);
  EXPECT_EQ(a.alphabet_size, b.alphabet_size);
  EXPECT_EQ(a.num_states, b.num_states);
  EXPECT_TRUE(same_bits(a.stationary, b.stationary));
  ASSERT_EQ(a.PI.size(), b.PI.size());
  for (std::size_t i = 0; i < a.PI.size(); ++i) {
    EXPECT_TRUE(same_bits(a.PI[i], b.PI[i])) << i;
  }
  ASSERT_EQ(a.Gamma.size(), b.Gamma.size());
  for (auto i = a.Gamma.begin(), j = b.Gamma.begin(); i != a.Gamma.end();
       ++i, ++j) {
    EXPECT_EQ(i->first, j->first);
    ASSERT_EQ(i->second.size(), j->second.size());
    for (std::size_t k = 0; k < i->second.size(); ++k) {
      EXPECT_TRUE(same_bits(i->second[k], j->second[k]));
    }
  }
}

void expect_same(const TaskResult& a, const TaskResult& b) {
  EXPECT_EQ(a.task, b.task);
  EXPECT_EQ(a.status, b.status);
  EXPECT_EQ(a.record.src, b.record.src);
  EXPECT_EQ(a.record.tgt, b.record.tgt);
  EXPECT_TRUE(same_bits(a.record.gamma, b.record.gamma));
  EXPECT_TRUE(same_bits(a.record.mrgeps, b.record.mrgeps));
  expect_same(a.record.pfsa, b.record.pfsa);
  EXPECT_TRUE(same_bits(a.record.annerr, b.record.annerr));
  EXPECT_EQ(a.record.delay, b.record.delay);
  EXPECT_EQ(a.error, b.error);
  EXPECT_EQ(a.length, b.length);
  EXPECT_TRUE(same_bits(a.p_value, b.p_value));
}

template <class T>
void expect_round_trip(const T& value) {
  const std::string bytes = wire_encode(value);
  // Decoding starts from a default object, so every value that comes back must have come from the
  // bytes.
  T back{};
  wire_decode(bytes, back);
  expect_same(value, back);
  // Re-encoding the decoded value also catches members that expect_same does not compare.
  EXPECT_EQ(bytes, wire_encode(back));
}

TEST(WireTest, TheFixturesSetEveryMemberAwayFromItsDefault) {
  // Only settings and data sets have each_member lists; PFSA and TaskResult are compared field by
  // field in expect_same.
  expect_every_member_unusual(unusual_settings());
  expect_every_member_unusual(unusual_data());
}

TEST(WireTest, SettingsComeBackMemberForMember) {
  expect_round_trip(unusual_settings());
  expect_round_trip(AnalysisSettings{});
}

TEST(WireTest, DataSetsComeBackMemberForMember) {
  expect_round_trip(unusual_data());
  expect_round_trip(DataSet{});
}

TEST(WireTest, ModelsComeBackMemberForMemberWithoutANewWalk) {
  // A copy of a model with a sample path walks afresh; decoding must give
  // the path that was written.
  expect_round_trip(unusual_model());
  expect_round_trip(PFSA());
}

TEST(WireTest, ResultsComeBackMemberForMember) {
  TaskResult r = unusual_result();
  // Only these three model members are filled; the rest of the nested model stays at its defaults.
  r.record.pfsa.pit = unusual_model().pit;
  r.record.pfsa.aut = unusual_model().aut;
  r.record.pfsa.Xpit = unusual_model().Xpit;
  expect_round_trip(r);
  TaskResult nan_p = unusual_result();
  nan_p.status = TaskStatus::kSkipped;
  // A NaN p-value together with the skipped status must also come back bit for bit.
  nan_p.p_value = std::numeric_limits<double>::quiet_NaN();
  expect_round_trip(nan_p);
  // Three results, default ones around an unusual one, check the vector's count and that the
  // elements keep their order.
  std::vector<TaskResult> several(3);
  several[1] = unusual_result();
  const std::string bytes = wire_encode(several);
  std::vector<TaskResult> back;
  wire_decode(bytes, back);
  ASSERT_EQ(back.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) expect_same(several[i], back[i]);
}

// A member listed but not written would survive the round trip of a value
// that leaves it at its default: every member, changed alone, must change
// the bytes.
template <class T>
void expect_every_member_written(
    const T& base, const std::vector<std::function<void(T&)>>& changes) {
  const std::string original = wire_encode(base);
  for (std::size_t i = 0; i < changes.size(); ++i) {
    // Each change is applied to a fresh copy of base, so exactly one member differs from the
    // original.
    T changed = base;
    changes[i](changed);
    EXPECT_NE(original, wire_encode(changed)) << "member change " << i;
  }
}

TEST(WireTest, EveryMemberOfTheSettingsReachesTheBytes) {
  using S = AnalysisSettings;
  // Each lambda writes a value chosen to differ from the one in S{}; the twenty changes follow
  // gParam's fourteen members and then the settings' six.
  expect_every_member_written<S>(
      S{}, {[](S& s) { s.params.MIN_DEV_SYNC_SEARCH_ = 1; },
            [](S& s) { s.params.LOOP_COUNT_SYNC_SEARCH_ = 2; },
            [](S& s) { s.params.SYN_PREF_LENGTH_ = 3; },
            [](S& s) { s.params.EPS_MIN_ = 1; },
            [](S& s) { s.params.EPS_MAX_ = 1; },
            [](S& s) { s.params.EPS_STEP_ = 1; },
            [](S& s) { s.params.ANN_TEST_LEN_ = 1; },
            [](S& s) { s.params.COL_PRINT = false; },
            [](S& s) { s.params.EVALUATION_DEPTH = 1; },
            [](S& s) { s.params.EXTREMELY_SHORT_ = false; },
            [](S& s) { s.params.NUM_EACH = 2; },
            [](S& s) { s.params.MIN_STATE_SIZE = 1; },
            [](S& s) { s.params.USE_GAMMA = false; },
            [](S& s) { s.params.SELECT_ = "bic"; },
            [](S& s) { s.has_seed = true; },
            [](S& s) { s.seed = 1; },
            [](S& s) { s.surrogates = 1; },
            [](S& s) { s.surrogate_mode = "bound"; },
            [](S& s) { s.fdr = 0.1; },
            [](S& s) { s.delay_end = 5; }});
}

TEST(WireTest, EveryMemberOfAResultReachesTheBytes) {
  using R = TaskResult;
  // The map members get one entry each, so an empty map and a one-entry map must encode
  // differently.
  expect_every_member_written<R>(
      R{}, {[](R& r) { r.task.source = 1; },
            [](R& r) { r.task.target = 1; },
            [](R& r) { r.task.delay = 1; },
            [](R& r) { r.task.surrogate = 1; },
            [](R& r) { r.status = TaskStatus::kSkipped; },
            [](R& r) { r.record.src = 1; },
            [](R& r) { r.record.tgt = 1; },
            [](R& r) { r.record.gamma = 1; },
            [](R& r) { r.record.mrgeps = 1; },
            [](R& r) { r.record.pfsa.pit[0] = {1.0}; },
            [](R& r) { r.record.pfsa.Xpit[0] = {1.0}; },
            [](R& r) { r.record.pfsa.aut[0][symbol(0)] = 0; },
            [](R& r) { r.record.pfsa.current_state = 1; },
            [](R& r) { r.record.pfsa.sample_path = {symbol(1)}; },
            [](R& r) { r.record.pfsa.alphabet_size = 1; },
            [](R& r) { r.record.pfsa.num_states = 1; },
            [](R& r) { r.record.pfsa.stationary = {1.0}; },
            [](R& r) { r.record.pfsa.PI = {{1.0}}; },
            [](R& r) { r.record.pfsa.Gamma[symbol(0)] = {}; },
            [](R& r) { r.record.annerr = 1; },
            [](R& r) { r.record.delay = 1; },
            [](R& r) { r.error = "x"; },
            [](R& r) { r.length = 1; },
            [](R& r) { r.p_value = 0.5; }});
}

TEST(WireTest, EveryMemberOfADataSetReachesTheBytes) {
  using D = DataSet;
  // Setting a container to one empty element changes only its count, from 0 to 1, so the count
  // itself must be written.
  expect_every_member_written<D>(
      D{}, {[](D& d) { d.sequences = {{}}; }, [](D& d) { d.names = {""}; },
            [](D& d) { d.named = true; }, [](D& d) { d.valid = {{}}; },
            [](D& d) { d.thresholds = {{}}; }});
}

TEST(WireTest, NumbersAreLittleEndianWhateverTheMachine) {
  // 0x01020304 comes out as bytes 4, 3, 2, 1, low byte first, and the string's 8-byte length
  // prefix follows the same order.
  EXPECT_EQ(wire_encode(std::uint32_t{0x01020304}), std::string("\4\3\2\1", 4));
  EXPECT_EQ(wire_encode(-2), std::string("\xfe\xff\xff\xff", 4));
  EXPECT_EQ(wire_encode(1.0), std::string("\0\0\0\0\0\0\xf0\x3f", 8));
  EXPECT_EQ(wire_encode(std::string("ab")),
            std::string("\2\0\0\0\0\0\0\0ab", 10));
}

TEST(WireTest, DamagedBytesAreRefusedNotMisread) {
  const std::string bytes = wire_encode(unusual_result());
  // Every proper prefix runs out of bytes somewhere.
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    TaskResult r;
    EXPECT_THROW(wire_decode(std::string_view(bytes).substr(0, n), r),
                 WireError)
        << "prefix of " << n << " bytes";
  }
  TaskResult r;
  // One extra byte after a complete encoding must be refused, not ignored.
  EXPECT_THROW(wire_decode(bytes + '\0', r), WireError);

  bool b = false;
  // A single byte of value 2 must be refused as a bool.
  EXPECT_THROW(wire_decode(std::string(1, '\2'), b), WireError);

  // A count far beyond the bytes left is refused before any allocation.
  std::vector<double> v;
  // Eight 0xff bytes read as a count give the largest 64-bit value with no bytes after it.
  EXPECT_THROW(wire_decode(std::string(8, '\xff'), v), WireError);

  TaskResult bad_status = unusual_result();
  std::string status_bytes = wire_encode(bad_status);
  // The status follows the task's four 32-bit numbers.
  status_bytes[16] = '\x7f';
  EXPECT_THROW(wire_decode(status_bytes, r), WireError);
}

}  // namespace
