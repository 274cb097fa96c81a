// The lexer's line sources: the reader of the preprocessed file with its
// line markers ("# <line> <file>"), texts in memory, and the pushed line
// sources that stand in for the file for a while (lex_push, lex_pop).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "compiler/driver/diagnostics.h"
#include "compiler/lexer/lex_internal.h"
#include "compiler/driver/recovery.h"
#include "runtime/base/verbs.h"

namespace kor {

// Supplies the scanner with lines and holds the lexer's global state. lex_open and lex_open_text
// reset that state and attach the one LineReader, which read_primary reads while it strips line
// markers and counts lines. lex_next_line calls whatever source the cursor holds, so lex_push can
// put another in its place and lex_pop can bring the earlier one back, with the position and token
// saved beside it. Pushes nest, the last one being restored first.
Token token;
LexModes lex_modes;
LexMasks lex_masks;
LexCursor lex_cursor;

namespace {

LineReader primary;

struct Pushed {
  std::string file_name, text, buf;
  std::size_t pos;
  int line_no, line;
  std::uint32_t code, state;
  LineSource source;
};
std::vector<Pushed> pushed;

// A line that is a line marker sets the number of the next line and the
// file name for messages; anything else starting with '#' is text.
bool take_marker(const std::string& line) {
  std::size_t i = 1;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) i++;
  std::size_t digits = i;
  long n = 0;
  while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
    // Later digits are skipped once n has nine, so it stays at most 999999999 and fits an int.
    if (n < 100000000) n = n * 10 + (line[i] - '0');
    i++;
  }
  if (i == digits) return false;
  // A number running into other characters, as in "#12abc", makes the line ordinary text.
  if (i < line.size() && line[i] != ' ' && line[i] != '\t') return false;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) i++;
  std::size_t end = line.size();
  while (end > i && (line[end - 1] == ' ' || line[end - 1] == '\t')) end--;
  if (end > i) token.file_name = line.substr(i, std::min(end - i, kFileNameMax));
  // One less, because read_primary counts up before it delivers a line: after "# 12 main" the next
  // line is number 12.
  lex_cursor.line_no = static_cast<int>(n) - 1;
  return true;
}

// The file reader as a line source.
int read_primary(std::string& line) {
  for (;;) {
    check_interrupt();
    bool too_long = false;
    if (!primary.next(line, too_long)) return 0;
    if (!line.empty() && line[0] == '#' && take_marker(line)) continue;
    lex_cursor.line_no++;
    token.lines++;
    if (too_long) error_at_line(lex_cursor.line_no, "Source line too long");
    return 1;
  }
}

void reset_lexer(const std::string& name) {
  pushed.clear();
  // Copied before the token is reset, so name may even refer to token.file_name. The modes and
  // masks are not reset.
  std::string keep_name = name.substr(0, kFileNameMax);
  token = Token();
  token.file_name = keep_name;
  lex_cursor = LexCursor();
  lex_cursor.source = read_primary;
}

}  // namespace

LineReader::~LineReader() { close(); }

int LineReader::open_file(const std::string& path) {
  close();
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  return fd_ < 0 ? -1 : 0;
}

void LineReader::open_text(const std::string& text) {
  close();
  text_mode_ = true;
  text_ = text;
}

void LineReader::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  text_mode_ = false;
  text_.clear();
  text_pos_ = have_ = pos_ = 0;
  end_ = false;
}

bool LineReader::fill() {
  if (end_) return false;
  std::size_t got = 0;
  if (text_mode_) {
    got = std::min(sizeof block_, text_.size() - text_pos_);
    text_.copy(block_, got, text_pos_);
    text_pos_ += got;
  } else if (fd_ >= 0) {
    ssize_t r;
    do r = ::read(fd_, block_, sizeof block_);
    while (r < 0 && errno == EINTR);
    got = r > 0 ? static_cast<std::size_t>(r) : 0;
  }
  have_ = got;
  pos_ = 0;
  // The end is remembered, so later calls do not read again.
  if (got == 0) end_ = true;
  return got > 0;
}

int LineReader::next(std::string& line, bool& too_long) {
  line.clear();
  too_long = false;
  bool any = false;
  for (;;) {
    if (pos_ >= have_ && !fill()) break;
    any = true;
    char c = block_[pos_++];
    if (c == '\n') break;
    if (line.size() < kLineMax + 1) line += c;  // one more, for a CR before the LF
    else too_long = true;
  }
  // any separates an empty line from the end: a lone LF returns 1 with an empty line, and a last
  // line without an LF is still delivered.
  if (!any) return 0;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // With 512 characters and a CR, 513 were kept and the CR is gone by now, so the line fits. With
  // 513 real characters the last is cut and too_long is set.
  if (line.size() > kLineMax) {
    line.resize(kLineMax);
    too_long = true;
  }
  return 1;
}

int lex_open(const std::string& path) {
  lex_close();
  reset_lexer(path);
  // Opened last, so that errno from a failed open reaches the caller unchanged.
  if (primary.open_file(path) < 0) return -1;
  return 0;
}

void lex_open_text(const std::string& text, const std::string& name) {
  lex_close();
  reset_lexer(name);
  primary.open_text(text);
}

void lex_close() { primary.close(); }

void lex_set_compiler_masks() {
  lex_masks.statement = VERB_CLASS_STATEMENT;
  lex_masks.clause = VERB_CLASS_CLAUSE;
  lex_masks.function = VERB_CLASS_BUILTIN;
}

int lex_next_line() {
  lex_cursor.buf.clear();
  lex_cursor.pos = 0;
  // Calling an empty std::function would throw, so a cursor without a source counts as the end of
  // the file.
  if (!lex_cursor.source) return 0;
  return lex_cursor.source(lex_cursor.buf);
}

void lex_push(LineSource source) {
  pushed.push_back({token.file_name, token.text, lex_cursor.buf, lex_cursor.pos,
                    lex_cursor.line_no, token.line, token.code, token.state,
                    std::move(lex_cursor.source)});
  // Clears a held bit or statement word; otherwise get_token would repeat the old token instead of
  // reading the new source. The emptied buffer makes the next scan ask that source for a line.
  token.state = 0;
  lex_cursor.buf.clear();
  lex_cursor.pos = 0;
  lex_cursor.source = std::move(source);
}

void lex_pop() {
  if (pushed.empty()) return;
  Pushed& p = pushed.back();
  token.file_name = p.file_name;
  token.text = p.text;
  token.prev_text = p.text;
  lex_cursor.buf = p.buf;
  lex_cursor.pos = p.pos;
  lex_cursor.line_no = p.line_no;
  token.line = p.line;
  token.code = p.code;
  token.state = p.state;
  lex_cursor.source = std::move(p.source);
  // Must come last, since p refers to the element removed here.
  pushed.pop_back();
}

}  // namespace kor
