// The scan loop: lines from the source file or the line store, separators,
// comments and directive lines, and the classification of each word.
#include "tools/paintkit/scanner.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "runtime/base/dates/dates.h"
#include "runtime/base/verbs.h"
#include "tools/paintkit/directives.h"
#include "tools/paintkit/kit_hooks.h"

namespace kor::paint {

ScanState& scan_state() {
  static ScanState s;
  return s;
}

ScanSettings& scan_settings() {
  static ScanSettings s;
  return s;
}

namespace {

void clear_token(ScanState& s) {
  s.code = s.flags = 0;
  s.text.clear();
  s.prev_text.clear();
  s.column = s.prev_column = s.end_column = s.prev_end_column = 0;
  s.prev_line = 0;
  s.comment_state = 0;
}

bool at_line_end(const ScanState& s) {
  return s.pos >= s.buffer.size() || s.buffer[s.pos] == '\n' || s.buffer[s.pos] == 0;
}

bool at(const ScanState& s, std::size_t i, char c) {
  return i < s.buffer.size() && s.buffer[i] == c;
}

// A backslash that ends the line (a CR may stand before the newline).
bool continuation_at(const ScanState& s) {
  if (!at(s, s.pos, '\\')) return false;
  std::size_t i = s.pos + 1;
  if (at(s, i, '\r')) ++i;
  return i >= s.buffer.size() || s.buffer[i] == '\n' || s.buffer[i] == 0;
}

bool separator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == ',' || c == ';'; }

// The line ends with a backslash (blanks, CR and the newline aside).
bool line_continues(const std::string& line) {
  std::size_t end = line.size();
  while (end > 0 && (line[end - 1] == '\n' || line[end - 1] == '\r')) --end;
  return end > 0 && line[end - 1] == '\\';
}

int current_line(const ScanState& s) {
  return s.source == ScanSource::store ? s.store_index : s.file_lines;
}

// The end of the source line the scan stands in (a line-store line may
// hold several).
std::size_t source_line_end(const ScanState& s) {
  std::size_t nl = s.buffer.find('\n', s.pos);
  return nl == std::string::npos ? s.buffer.size() : nl;
}

// A directive line in column 0: define and include lines are acted on,
// and the line (with its continuations) is skipped.
void directive_line(ScanState& s) {
  std::string word = s.text.substr(1);
  std::transform(word.begin(), word.end(), word.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::size_t start = static_cast<std::size_t>(s.column), end = source_line_end(s);
  std::string line = s.buffer.substr(start, end - start);
  const ScanSettings& set = scan_settings();
  if (word == "define")
    define_macro(line);
  else if (word == "include" && !set.skip_includes)
    include_file(set.source_stem, line);
  // Only the first line goes to define_macro or include_file; the loop below just steps over the
  // continued lines. It leaves the scan at the end of the last one, from where the main loop
  // fetches the next line.
  bool more = line_continues(line);
  s.pos = end;
  while (more) {
    next_src_line();
    if (s.line_state == 0) break;
    end = source_line_end(s);
    more = line_continues(s.buffer.substr(s.pos, end - s.pos));
    s.pos = end;
  }
  s.text.clear();
}

void read_word(bool picture) {
  if (kit_hooks().read_word)
    kit_hooks().read_word(picture);
  else
    scan_word(picture);
}

void read_literal() {
  if (kit_hooks().read_literal)
    kit_hooks().read_literal();
  else
    scan_string();
}

// Classifies a word read outside a literal.
uint32_t word_token(ScanState& s, bool picture) {
  // Tested before the lower-casing, so a define name is looked up as written and wins over a
  // keyword of the same spelling.
  if (is_defined_name(s.text)) return TOK_DEFINED;
  std::string original = s.text, word = s.text;
  std::transform(word.begin(), word.end(), word.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  s.text = word;
  if (uint32_t token = find_verb(word)) {
    // constant_word has then set code and the token's value itself, so that code is handed back in
    // place of the keyword's; other functions keep their verb token.
    if ((token & CLASS_FUNCTION) && constant_word(word)) return s.code;
    return token;
  }
  // A picture such as 999 must not turn into a number, so the number, repeat and date tests are
  // left out in this mode.
  if (picture) return TOK_WORD;
  if (scan_number(word, s.number, s.number_type)) return TOK_NUMBER;
  // A date never holds a quote, so the repeated literal may be tried first.
  if (scan_repeat_literal(original)) return TOK_REPEAT;
  if (std::any_of(word.begin(), word.end(), [](unsigned char c) { return std::isdigit(c); })) {
    int day = parse_date(word);
    if (day >= 0) {
      s.number = day;
      s.number_type = 0x40A0;
      return TOK_NUMBER;
    }
  }
  return TOK_WORD;
}

}  // namespace

void start_file_pass(int fd) {
  ScanState& s = scan_state();
  clear_token(s);
  s.source = ScanSource::file;
  s.fd = fd;
  s.unread.clear();
  s.buffer.clear();
  s.pos = 0;
  s.file_lines = 0;
  s.line_state = 1;
}

void start_store_pass() {
  ScanState& s = scan_state();
  clear_token(s);
  s.source = ScanSource::store;
  s.store_index = 0;
  const LineSource& store = scan_settings().store;
  int count = store.count ? store.count() : 0;
  s.buffer = count > 0 ? store.line(0) : std::string();
  s.line_state = count > 0 ? 2 : 0;
  s.pos = 0;
}

// Places out of range are pulled in: a line at or past the count leaves the input ended, and a
// column past the line stands at its end. Clearing the flags drops a push-back, so the next scan
// reads from the new place.
void rescan_from(int line, int column) {
  ScanState& s = scan_state();
  s.source = ScanSource::store;
  const LineSource& store = scan_settings().store;
  int count = store.count ? store.count() : 0;
  s.store_index = std::clamp(line, 0, count);
  s.buffer = s.store_index < count ? store.line(s.store_index) : std::string();
  s.line_state = s.store_index < count ? 2 : 0;
  s.pos = std::min(static_cast<std::size_t>(std::max(column, 0)), s.buffer.size());
  s.flags = 0;
  s.comment_state = 0;
}

std::size_t read_src_line() {
  ScanState& s = scan_state();
  std::size_t nl;
  // Reads blocks until a newline is in hand. At the end of the file, or without a descriptor, nl
  // stays npos and what is left goes out as a last line without a newline; an empty rest gives
  // length 0, which next_src_line takes as the end.
  while ((nl = s.unread.find('\n')) == std::string::npos) {
    char buf[4096];
    ssize_t n = s.fd >= 0 ? read(s.fd, buf, sizeof buf) : 0;
    if (n <= 0) break;
    s.unread.append(buf, static_cast<std::size_t>(n));
  }
  std::size_t len = nl == std::string::npos ? s.unread.size() : nl + 1;
  s.buffer.assign(s.unread, 0, len);
  s.unread.erase(0, len);
  return len;
}

void next_src_line() {
  ScanState& s = scan_state();
  if (s.source == ScanSource::store) {
    // When a store line holds several source lines, the scan steps to the next one within the
    // buffer and store_index stays, so the columns of such tokens count from the start of the
    // whole store line.
    std::size_t nl = s.buffer.find('\n', s.pos);
    if (nl != std::string::npos && nl + 1 < s.buffer.size()) {
      s.pos = nl + 1;
      return;
    }
    const LineSource& store = scan_settings().store;
    int count = store.count ? store.count() : 0;
    if (s.store_index + 1 < count) {
      s.buffer = store.line(++s.store_index);
      s.line_state = 2;
    } else {
      s.store_index = count;
      s.buffer.clear();
      s.line_state = 0;
    }
  } else if (read_src_line() > 0) {
    ++s.file_lines;
    s.line_state = 1;
  } else {
    s.buffer.clear();
    s.line_state = 0;
  }
  s.pos = 0;
}

void push_back_token() { scan_state().flags |= TOK_PUSH_BACK; }

bool has_class(uint32_t code, uint32_t classes) {
  // TOK_END has the class bits set as well, so it is ruled out by name; the codes up to
  // TOK_DEFINED are no keywords.
  return code != TOK_END && code > TOK_DEFINED && (code & classes & 0xffff0000u) != 0;
}

uint32_t skip_to_keyword(uint32_t classes) {
  ScanState& s = scan_state();
  for (;;) {
    // Without this a statement keyword that is not in classes would come back from each scan and
    // the loop would not end. A pushed-back token is kept, so it is the first one tested.
    if (!(s.flags & TOK_PUSH_BACK)) s.flags = 0;
    uint32_t code = scan_paint_token();
    if (has_class(code, classes) || code == TOK_END) {
      push_back_token();
      return code;
    }
  }
}

FileReadPlace save_read_place() {
  const ScanState& s = scan_state();
  FileReadPlace p;
  p.unread = s.unread;
  // The descriptor's offset lies past the bytes in unread, so the two must be kept and put back
  // together.
  p.offset = s.fd >= 0 ? lseek(s.fd, 0, SEEK_CUR) : 0;
  p.file_lines = s.file_lines;
  return p;
}

void restore_read_place(const FileReadPlace& place) {
  ScanState& s = scan_state();
  s.unread = place.unread;
  if (s.fd >= 0) lseek(s.fd, place.offset, SEEK_SET);
  s.file_lines = place.file_lines;
  // The line in the buffer is dropped; the next scan goes on with the first unread line.
  s.buffer.clear();
  s.pos = 0;
  s.line_state = 1;
}

uint32_t scan_paint_token() {
  ScanState& s = scan_state();
  // Gives the same token again with its text and place untouched. Setting flags to code takes the
  // push-back bit off, while a statement keyword keeps returning until the flags are cleared.
  if ((s.flags & TOK_PUSH_BACK) || has_class(s.flags, scan_settings().statement_class)) {
    s.flags = s.code;
    return s.code;
  }
  // The flags take the token's code at the end of the scan, so picture mode lasts for one token
  // and must be set again for the next.
  bool picture = s.flags == kPictureMode;
  s.prev_text = s.text;
  s.prev_line = s.line;
  s.prev_column = s.column;
  s.prev_end_column = s.end_column;
  bool literal = false, got = false;
  while (!got && s.line_state != 0) {
    s.text.clear();
    if (at_line_end(s) || (at(s, s.pos, '/') && at(s, s.pos + 1, '/')) || continuation_at(s)) {
      next_src_line();
      continue;
    }
    while (!at_line_end(s) && separator(s.buffer[s.pos])) ++s.pos;
    if (at_line_end(s)) continue;
    s.column = static_cast<int>(s.pos);
    s.line = current_line(s);
    if (s.comment_state == 2) s.comment_state = 0;
    char c = s.buffer[s.pos];
    literal = (c == '"' || c == '\'') && s.comment_state != 1;
    if (literal) {
      read_literal();
      got = true;
      continue;
    }
    read_word(picture);
    // With the kit's own reader an empty word is comment text, or a stop at // or at a trailing
    // backslash after blanks; the next turn of the loop meets those two at the scan position and
    // moves to the next line.
    if (s.comment_state == 1 || s.text.empty()) continue;
    if (s.text[0] == '#' && (s.column == 0 || s.buffer[static_cast<std::size_t>(s.column) - 1] == '\n')) {
      directive_line(s);
      continue;
    }
    if (s.text == "/*") {
      s.comment_state = 1;
      continue;
    }
    got = true;
  }
  // Must come before word_token, because a repeated blank such as 5' ' moves end_column further
  // on.
  s.end_column = static_cast<int>(s.pos);
  if (!got) {
    s.code = TOK_END;
    s.text.clear();
    s.comment_state = 0;
  } else if (literal) {
    s.code = TOK_LITERAL;
  } else {
    s.code = word_token(s, picture);
  }
  s.flags = s.code;
  return s.code;
}

}  // namespace kor::paint
