/*
 * Carries out the line scanning behind every CONFIG lookup. Each scan opens the file afresh
 * through open_config, cuts each line into tokens with cheap_tokenise and matches "#KEY" headers
 * on the first token. value_lines gathers the first non-spacing line after each matching header,
 * and block_lines gathers the lines after the first matching header up to the next "#" line.
 * headers lists every header with its line number, passing over each header's value line. The
 * template lookups in the header convert what these return, and the bool overload of convert here
 * backs them for booleans.
 */
#include "tolmek/config/config.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace {

// The same six separators the header describes; find_first_of and find_first_not_of treat each
// character of the array as one separator.
constexpr char kWhitespace[] = " \t\n\v\f\r";

// Opens `path` for reading, past a UTF-8 byte-order mark at its start.
std::ifstream open_config(const std::string& path) {
  std::ifstream in(path);
  char mark[3] = {};
  // A file shorter than three bytes fails the read and sets the stream's error flags, and seekg
  // does nothing on a failed stream. So the flags are cleared before rewinding, and those first
  // bytes are then read as text.
  if (!in.read(mark, 3) || std::memcmp(mark, "\xEF\xBB\xBF", 3) != 0) {
    in.clear();
    in.seekg(0);
  }
  return in;
}

// A line that neither counts as a value nor ends a block on the way to one.
bool is_spacing(const std::vector<std::string>& tokens) {
  // Empty lines and lines whose first token starts with "%" count as comments.
  return tokens.empty() || CONFIG::strbeg(tokens.front(), "%");
}

bool is_header(const std::vector<std::string>& tokens,
               const std::string& header) {
  // The whole first token must equal the header, so "#KEYS" does not match a lookup of KEY.
  return !tokens.empty() && tokens.front() == header;
}

}  // namespace

bool config_internal::convert(const std::string& token, bool& target) {
  std::string word;
  // Each byte goes through unsigned char before tolower, so bytes above 127 do not pass a negative
  // value. "YES" becomes "yes" and sets true, while "2" returns false and leaves target as it was.
  for (const char c : token)
    word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (word == "1" || word == "true" || word == "yes" || word == "on") {
    target = true;
    return true;
  }
  if (word == "0" || word == "false" || word == "no" || word == "off") {
    target = false;
    return true;
  }
  return false;
}

std::vector<std::string> CONFIG::cheap_tokenise(const std::string& line) {
  std::vector<std::string> tokens;
  std::string::size_type begin = line.find_first_not_of(kWhitespace);
  while (begin != std::string::npos) {
    const std::string::size_type end = line.find_first_of(kWhitespace, begin);
    // When no separator follows the last token, end is npos and npos - begin reaches the line's
    // end. The next search then starts at npos and ends the loop. For example, "  a bc" gives "a"
    // and "bc".
    tokens.push_back(line.substr(begin, end - begin));
    begin = line.find_first_not_of(kWhitespace, end);
  }
  return tokens;
}

bool CONFIG::strbeg(std::string s, std::string prefix) {
  // compare clamps the length to s, so a prefix longer than s never matches: "a" against "ab" is
  // false.
  return s.compare(0, prefix.size(), prefix) == 0;
}

bool CONFIG::value_lines(const std::string& key, bool first_only,
                         Lines& out) const {
  std::ifstream in = open_config(filename);
  if (!in) return false;
  const std::string header = "#" + key;
  std::string line;
  while (std::getline(in, line)) {
    // Once a value line is taken, the outer loop goes on after it. A header used as another
    // header's value line is therefore never matched as a header itself.
    if (!is_header(cheap_tokenise(line), header)) continue;
    // The value line may be any line with a token, another header included;
    // the search for headers resumes after it.
    std::vector<std::string> tokens;
    bool found = false;
    while (!found && std::getline(in, line)) {
      tokens = cheap_tokenise(line);
      found = !is_spacing(tokens);
    }
    // A header at the end of the file with no value line after it ends the search, and out keeps
    // only what was found before it.
    if (!found) break;
    out.push_back(tokens);
    if (first_only) break;
  }
  return true;
}

bool CONFIG::block_lines(const std::string& key, Lines& out) const {
  std::ifstream in = open_config(filename);
  if (!in) return false;
  const std::string header = "#" + key;
  std::string line;
  while (std::getline(in, line)) {
    // Without a matching header this loop reads the whole file, so the next loop reads nothing and
    // out stays empty, yet the result is still true.
    if (is_header(cheap_tokenise(line), header)) break;
  }
  while (std::getline(in, line)) {
    std::vector<std::string> tokens = cheap_tokenise(line);
    if (is_spacing(tokens)) continue;
    // Any token starting with "#" ends the block, a lone "#" included.
    if (strbeg(tokens.front(), "#")) break;
    out.push_back(tokens);
  }
  return true;
}

std::vector<CONFIG::Header> CONFIG::headers() const {
  // errno is cleared first so the message reports the failure of this open, not an earlier one.
  errno = 0;
  std::ifstream in = open_config(filename);
  if (!in) {
    throw ConfigError("configuration file '" + filename +
                      "': cannot open: " + std::strerror(errno));
  }
  std::vector<Header> out;
  bool awaiting_value = false;
  std::string line;
  for (std::size_t number = 1; std::getline(in, line); ++number) {
    const std::vector<std::string> tokens = cheap_tokenise(line);
    if (is_spacing(tokens)) continue;
    if (awaiting_value) {
      awaiting_value = false;
      continue;
    }
    const std::string& first = tokens.front();
    // A lone "#" is not a header. After a header, the next line that is not spacing is skipped as
    // its value line, even if it begins with "#".
    if (first.size() > 1 && first[0] == '#') {
      out.push_back(Header{first.substr(1), number});
      awaiting_value = true;
    }
  }
  // A directory opens but cannot be read.
  if (in.bad()) {
    // Some libraries may not set errno on a failed read. If it is still 0 here, the message says
    // "read error" instead.
    const int error = errno;
    throw ConfigError("configuration file '" + filename + "': cannot read: " +
                      (error != 0 ? std::strerror(error) : "read error"));
  }
  return out;
}
