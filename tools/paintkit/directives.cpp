// Define lines and include files: the defined names and the include files
// read for their directives.
#include "tools/paintkit/directives.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "runtime/base/install/paths.h"
#include "runtime/base/messages/messages.h"
#include "tools/paintkit/kit_hooks.h"
#include "tools/paintkit/scanner.h"

namespace kor::paint {

DirectiveLists& directive_lists() {
  static DirectiveLists lists;
  return lists;
}

void clear_directive_lists() {
  directive_lists().macros.clear();
  directive_lists().includes.clear();
}

bool is_defined_name(const std::string& word) {
  // define_macro stores names cut to the same length, so the key is cut before comparing. Two
  // names that share their first 64 characters count as one.
  std::string key = word.substr(0, kMacroNameMax);
  const auto& m = directive_lists().macros;
  return std::find(m.begin(), m.end(), key) != m.end();
}

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

// The place after "#", blanks, the directive word and the blanks after it.
std::size_t after_directive_word(const std::string& line) {
  // A line without "#" yields its own size, which the callers see as an empty name.
  std::size_t i = line.find('#');
  i = i == std::string::npos ? line.size() : i + 1;
  while (i < line.size() && blank(line[i])) ++i;
  while (i < line.size() && std::isalpha(static_cast<unsigned char>(line[i]))) ++i;
  while (i < line.size() && blank(line[i])) ++i;
  return i;
}

// The caller must pass an i inside the line. Define names stop at "(", so "MAX(a,b)" gives MAX;
// include names stop at a quote. A single "/" belongs to the name, and only "//" ends it.
bool ends_name(const std::string& line, std::size_t i, bool at_quote, bool at_paren) {
  char c = line[i];
  if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 0) return true;
  if (at_paren && c == '(') return true;
  if (at_quote && (c == '"' || c == '\'')) return true;
  return c == '/' && i + 1 < line.size() && line[i + 1] == '/';
}

// The directive word of a line of an include file: blanks may follow "#".
std::string directive_word(const std::string& line) {
  // Starts behind the "#", which the caller has already found in the first column. The word is
  // lowered, so "#  Define" gives "define".
  std::size_t i = 1;
  while (i < line.size() && blank(line[i])) ++i;
  std::string word;
  while (i < line.size() && std::isalpha(static_cast<unsigned char>(line[i])))
    word += static_cast<char>(std::tolower(static_cast<unsigned char>(line[i++])));
  return word;
}

// Reads every line of a descriptor, whole.
template <typename Fn>
void for_each_line(int fd, Fn fn) {
  std::string data, line;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) data.append(buf, static_cast<std::size_t>(n));
  // A last line without a newline is still passed on, and a final newline adds no empty line after
  // it. A "\r" before the newline stays in the line.
  std::size_t start = 0;
  while (start < data.size()) {
    std::size_t nl = data.find('\n', start);
    std::size_t end = nl == std::string::npos ? data.size() : nl;
    fn(data.substr(start, end - start));
    start = end + 1;
  }
}

}  // namespace

void define_macro(const std::string& line) {
  std::size_t i = after_directive_word(line), start = i;
  while (i < line.size() && !ends_name(line, i, false, true)) ++i;
  std::string name = line.substr(start, std::min(i - start, kMacroNameMax));
  // The scanner's directive name is set even when the name is empty or already known; only the
  // list is kept free of both.
  scan_state().directive_name = name;
  if (!name.empty() && !is_defined_name(name)) directive_lists().macros.push_back(name);
}

bool is_included(const std::string& path) {
  std::string key = path.substr(0, kIncludePathMax);
  const auto& l = directive_lists().includes;
  return std::find(l.begin(), l.end(), key) != l.end();
}

void normalise_include_path(std::string& path) { path = normalise_path(path); }

void include_file(const std::string& including, const std::string& line) {
  std::size_t slash = including.rfind('/');
  // The directory keeps its slash, so that a name can be joined to it directly: "src/a.inc" gives
  // "src/". A path without a slash gives an empty directory.
  std::string dir = slash == std::string::npos ? "" : including.substr(0, slash + 1);
  std::size_t i = after_directive_word(line);
  if (i < line.size() && (line[i] == '"' || line[i] == '\'')) ++i;
  std::size_t start = i;
  while (i < line.size() && !ends_name(line, i, true, false)) ++i;
  std::string name = line.substr(start, i - start);
  scan_state().directive_name = name;
  if (name.empty() || is_included(name)) return;
  // A name with its own directory from the root is taken as it is.
  std::string path = name[0] == '/' ? name : dir + name;
  normalise_include_path(path);
  // Different spellings of one place, such as "x/../b.inc" and "b.inc", meet only after
  // normalising, so the list is asked again with the full path.
  if (is_included(path)) return;
  // Entered before the file is opened and read. Files that include each other therefore end the
  // recursion, and a file that can't be opened is reported only the first time it is reached by
  // that path.
  directive_lists().includes.push_back(path.substr(0, kIncludePathMax));
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    paint_error_text(get_msg(scan_settings().include_error_message), name);
    return;
  }
  // All lines are collected and the descriptor is closed before any of them is acted on, so nested
  // includes don't pile up open descriptors.
  std::vector<std::string> lines;
  for_each_line(fd, [&](const std::string& l) { lines.push_back(l); });
  close(fd);
  for (const std::string& l : lines) {
    // A "#" counts only in the first column. Nested includes get this file's path, so "b.inc"
    // named in "src/a.inc" is looked for as "src/b.inc".
    if (l.empty() || l[0] != '#') continue;
    std::string word = directive_word(l);
    if (word == "define")
      define_macro(l);
    else if (word == "include")
      include_file(path, l);
  }
}

}  // namespace kor::paint
