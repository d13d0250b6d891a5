/*
 * Builds a model record's name and file name, writes it as a tagged text file or as one entry of a
 * JSON document, and checks or repairs UTF-8 in variable names. A variable appears as its name
 * when a name list is given, otherwise as its number; a number with no name in a non-empty list
 * throws ModelError. JSON output sanitizes names, while the text file writes them raw. Both
 * writers go through write_file_whole and report a failed write as ModelFileError naming the path.
 */
#include "tolmek/model/model_files.h"

#include <cstddef>
#include <fstream>

#include "tolmek/base/atomic_file.h"

namespace {

// The name of variable `v`, which the name list must hold.
const std::string& variable_name(const std::vector<std::string>& names,
                                 unsigned int v) {
  // Any v at or past the list's size throws, so an empty list rejects every variable; callers that
  // accept an empty list check for it first.
  if (v >= names.size())
    throw ModelError("no name for variable " + std::to_string(v));
  return names[v];
}

// Model names have always printed their numbers as signed ints.
std::string as_int(unsigned int v) {
  return std::to_string(static_cast<int>(v));
}

// Length of the well-formed sequence that lead byte `b` starts (0: the byte
// starts none) and the range its second byte must lie in.
struct LeadByte {
  int continuation = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
};

// Follows the well-formed UTF-8 byte table: 0xC0, 0xC1, 0xF5 and above, and bare continuation
// bytes 0x80 to 0xBF fall to the default with no continuation. The narrowed second-byte ranges
// after 0xE0 and 0xF0 refuse overlong forms; for example, E0 9F fails because 9F is below A0.
LeadByte classify(unsigned char b) {
  if (b >= 0xC2 && b <= 0xDF) return {1, 0x80, 0xBF};
  if (b == 0xE0) return {2, 0xA0, 0xBF};
  if (b == 0xED) return {2, 0x80, 0x9F};  // no surrogates
  if (b >= 0xE1 && b <= 0xEF) return {2, 0x80, 0xBF};
  if (b == 0xF0) return {3, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {3, 0x80, 0xBF};
  if (b == 0xF4) return {3, 0x80, 0x8F};  // nothing beyond U+10FFFF
  return {};
}

constexpr const char* kReplacement = "\xEF\xBF\xBD";

// Appends `s` to `out` with ill-formed sequences replaced; returns whether
// nothing had to be replaced.
bool sanitize_utf8(const std::string& s, std::string* out) {
  bool valid = true;
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      if (out) out->push_back(s[i]);
      ++i;
      continue;
    }
    const LeadByte lead = classify(b);
    if (lead.continuation == 0) {  // a stray byte is consumed
      valid = false;
      if (out) out->append(kReplacement);
      ++i;
      continue;
    }
    // j ends one past the last byte read, but a break leaves it on the failing byte, because the
    // loop steps only after a byte passes. Example: E2 82 41 accepts 82, fails on 41, emits one
    // replacement for E2 82 and copies 41 next.
    std::size_t j = i + 1;
    bool complete = true;
    for (int k = 0; k < lead.continuation; ++k, ++j) {
      const unsigned char low = k == 0 ? lead.low : 0x80;
      const unsigned char high = k == 0 ? lead.high : 0xBF;
      if (j >= n) {
        complete = false;
        break;
      }
      const auto c = static_cast<unsigned char>(s[j]);
      if (c < low || c > high) {
        complete = false;
        break;
      }
    }
    if (complete) {
      if (out) out->append(s, i, j - i);
    } else {  // the breaking byte (if any) is read again
      valid = false;
      if (out) out->append(kReplacement);
    }
    i = j;
  }
  return valid;
}

// Next states of each state in symbol order, keyed by the state's position.
nlohmann::json aut_json(const std::map<int, std::map<symbol, int>>& aut) {
  // Rows are keyed by a counter, not the state number, so states 3 and 7 come out as 0 and 1;
  // pit_json keeps the real state numbers.
  std::map<int, std::vector<int>> rows;
  int position = 0;
  for (const auto& entry : aut) {
    std::vector<int>& next = rows[position++];
    for (const auto& transition : entry.second)
      next.push_back(transition.second);
  }
  nlohmann::json out = nlohmann::json::array();
  for (const auto& [position_key, next] : rows)
    out.push_back(nlohmann::json::array({position_key, next}));
  return out;
}

nlohmann::json pit_json(const std::map<int, std::vector<double>>& pit) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& [state, probs] : pit)
    out.push_back(nlohmann::json::array({state, probs}));
  return out;
}

nlohmann::json variable_json(unsigned int v,
                             const std::vector<std::string>& names) {
  // With no name list the variable is a JSON number; otherwise it is a string with ill-formed
  // bytes replaced.
  if (names.empty()) return v;
  return replace_invalid_utf8(variable_name(names, v));
}

// Raw name, or the number in decimal.
std::string variable_text(unsigned int v,
                          const std::vector<std::string>& names) {
  return names.empty() ? std::to_string(v) : variable_name(names, v);
}

}  // namespace

ModelFileError::ModelFileError(const std::string& file)
    : ModelError("cannot write model file " + file), file_(file) {}

std::string model_name(const RECORD__& r,
                       const std::vector<std::string>& names) {
  // Without names, src 2, tgt 5 and delay 3 give _2_5_DEL_3; names go in unsanitized.
  const std::string src =
      names.empty() ? as_int(r.src) : variable_name(names, r.src);
  const std::string tgt =
      names.empty() ? as_int(r.tgt) : variable_name(names, r.tgt);
  return "_" + src + "_" + tgt + "_DEL_" + as_int(r.delay);
}

std::string model_file_name(const RECORD__& r,
                            const std::vector<std::string>& names) {
  return model_name(r, names) + ".mod";
}

bool is_valid_utf8(const std::string& s) { return sanitize_utf8(s, nullptr); }

std::string replace_invalid_utf8(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  sanitize_utf8(s, &out);
  return out;
}

void write_text_model(std::ostream& os, const RECORD__& r,
                      const std::vector<std::string>& names) {
  const std::string src = variable_text(r.src, names);
  const std::string tgt = variable_text(r.tgt, names);
  // The flags are replaced, not added to, so a caller's fixed, hex or showpos is cleared for the
  // body and restored afterwards; doubles then print with six significant digits.
  const std::ios_base::fmtflags flags = os.flags();
  const std::streamsize precision = os.precision();
  os.flags(std::ios_base::dec | std::ios_base::skipws);
  os.precision(6);

  os << "#SEQNAME\n" << src << "\n#SEQNAMEB\n" << tgt << "\n#CONNX\n";
  os << r.pfsa.aut << "\n#PITILDE\n";
  // State numbers are not written: each pit entry is one line of probabilities in key order, each
  // followed by a space.
  for (const auto& entry : r.pfsa.pit) {
    for (double p : entry.second) os << p << ' ';
    os << '\n';
  }
  os << "\n#DELAY\n"
     << r.delay << "\n#ANNERR \n"
     << r.annerr << "\n#MRGEPS \n"
     << r.mrgeps << "\n#GAMMA \n"
     << r.gamma << '\n';

  os.flags(flags);
  os.precision(precision);
}

void write_text_model_file(const std::string& path, const RECORD__& r,
                           const std::vector<std::string>& names) {
  // Only FileWriteError becomes ModelFileError; a ModelError from a missing name, raised inside
  // the writer, passes through unchanged.
  try {
    write_file_whole(
        path, [&](std::ostream& out) { write_text_model(out, r, names); });
  } catch (const FileWriteError&) {
    throw ModelFileError(path);
  }
}

nlohmann::json json_model(const RECORD__& r,
                          const std::vector<std::string>& names) {
  nlohmann::json j;
  j["aut"] = aut_json(r.pfsa.aut);
  j["delay"] = r.delay;
  j["gamma"] = r.gamma;
  j["pit"] = pit_json(r.pfsa.pit);
  j["src"] = variable_json(r.src, names);
  j["tgt"] = variable_json(r.tgt, names);
  return j;
}

void add_json_model(nlohmann::json& doc, const RECORD__& r,
                    const std::vector<std::string>& names) {
  // A record whose sanitized file name equals an earlier key replaces that entry, including names
  // that differ only in replaced bytes.
  doc[replace_invalid_utf8(model_file_name(r, names))] = json_model(r, names);
}

void write_json_document(const nlohmann::json& doc, const std::string& prefix) {
  // The prefix is joined with no separator: out/ gives out/model.json, run1_ gives
  // run1_model.json.
  const std::string path = prefix + "model.json";
  try {
    write_file_whole(path, [&](std::ostream& out) { out << doc << '\n'; });
  } catch (const FileWriteError&) {
    throw ModelFileError(path);
  }
}
