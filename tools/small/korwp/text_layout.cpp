// The text between the file and the edit buffer: CR LF line ends in the
// buffer, plain LF lines in the file; in column mode the lines re-flowed
// into paragraphs on loading and wrapped to the inner width on saving,
// with the reserved leading characters of each line kept out of the edit.
#include <string>
#include <vector>

#include "tools/small/korwp/korwp.h"

namespace kor::korwp {

namespace {

// A word is collected up to this many characters.
constexpr size_t kMaxWord = 199;

bool blank(char c) { return c == ' ' || c == '\t'; }

// Skips up to n characters of a line, never past its LF.
size_t skip_reserved(const std::string& f, size_t i, int n) {
  for (int k = 0; k < n && i < f.size() && f[i] != '\n'; ++k) ++i;
  return i;
}

// The lines of a file, without their CR.
std::vector<std::string> lines_of(const std::string& f) {
  std::vector<std::string> out;
  std::string line;
  for (char c : f) {
    if (c == '\n') {
      out.push_back(line);
      line.clear();
    } else if (c != '\r') {
      line += c;
    }
  }
  if (!line.empty()) out.push_back(line);
  return out;
}

std::string without_trailing_blanks(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.pop_back();
  return s;
}

}  // namespace

std::string plain_text(const std::string& file) {
  std::string out;
  out.reserve(file.size() + file.size() / 16);
  for (char c : file) {
    if (c == '\r' || c == '\0') continue;
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string reflowed_text(const std::string& f, int reserved, int inner_width) {
  std::string out;
  size_t line_start = 0;
  size_t i = skip_reserved(f, 0, reserved);
  while (i < f.size()) {
    char c = f[i++];
    if (c == '\r' || c == '\0') continue;
    if (c != '\n') {
      out += c;
      continue;
    }
    while (out.size() > line_start && out.back() == ' ') out.pop_back();
    int length = static_cast<int>(out.size() - line_start);
    i = skip_reserved(f, i, reserved);
    if (i >= f.size()) break;
    std::string word;
    for (; i < f.size() && word.size() < kMaxWord && !blank(f[i]) && f[i] != '\r' && f[i] != '\n';
         ++i)
      if (f[i] != '\0') word += f[i];
    if (static_cast<int>(word.size()) < inner_width - length || length <= 1) {
      out += "\r\n";  // a line break of its own (or after a line too short to join)
      line_start = out.size();
    } else {
      out += ' ';     // the break was a wrap: the word goes back on its line
    }
    out += word;
  }
  while (out.size() > line_start && out.back() == ' ') out.pop_back();
  return out;
}

std::string plain_output(const std::string& edit) {
  std::string out;
  out.reserve(edit.size() + 1);
  for (char c : edit)
    if (c != '\r') out += c;
  if (!out.empty() && out.back() != '\n') out += '\n';
  return out;
}

namespace {

// The next output line of the edit text from pos, at most width columns,
// tabs turned into blanks to the next multiple of 4; pos moves past it.
std::string wrapped_line(const std::string& t, size_t& pos, int width) {
  std::string line;
  size_t break_at = std::string::npos, break_pos = 0;  // after the last blank or tab
  while (pos < t.size()) {
    char c = t[pos];
    if (c == '\r') {
      ++pos;
      continue;
    }
    if (c == '\n') {
      ++pos;
      return line;
    }
    int needed = c == '\t' ? 4 - static_cast<int>(line.size()) % 4 : 1;
    if (static_cast<int>(line.size()) + needed > width) {
      if (!blank(c) && break_at != std::string::npos) {
        line.resize(break_at);
        pos = break_pos;
      }
      while (pos < t.size() && (blank(t[pos]) || t[pos] == '\r')) ++pos;
      if (pos < t.size() && t[pos] == '\n') ++pos;
      return without_trailing_blanks(line);
    }
    line.append(static_cast<size_t>(needed), c == '\t' ? ' ' : c);
    ++pos;
    if (blank(c)) {
      break_at = line.size();
      break_pos = pos;
    }
  }
  return line;
}

// The reserved characters of the loaded line that matches the new line's
// text, searched from just after the last match; blanks without one.
struct ReservedMatch {
  std::vector<std::string> lines;
  int reserved;
  size_t start = 0;

  std::string for_line(const std::string& text) {
    std::string want = without_trailing_blanks(text);
    for (size_t k = start; k < lines.size(); ++k) {
      const std::string& l = lines[k];
      std::string rest = l.size() > size_t(reserved) ? l.substr(size_t(reserved)) : "";
      if (without_trailing_blanks(rest) != want) continue;
      if (!want.empty() || k == start) start = k + 1;
      std::string kept = l.substr(0, size_t(reserved));
      kept.resize(size_t(reserved), ' ');
      return kept;
    }
    return std::string(size_t(reserved), ' ');
  }
};

}  // namespace

std::string column_output(const std::string& edit, const std::string& loaded, int reserved,
                          int inner_width) {
  ReservedMatch match{lines_of(loaded), reserved};
  std::string out;
  for (size_t pos = 0; pos < edit.size();) {
    std::string line = wrapped_line(edit, pos, inner_width);
    out += reserved > 0 ? match.for_line(line) : std::string();
    out += line;
    out += '\n';
  }
  return out;
}

}  // namespace kor::korwp
