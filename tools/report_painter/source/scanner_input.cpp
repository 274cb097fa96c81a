// The painter's scanner input: the source file opened for a scan, and its
// own reader of quoted literals (words are read by the kit's reader).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "tools/paintkit/kit_hooks.h"
#include "tools/paintkit/scanner.h"
#include "tools/report_painter/source/line_store.h"
#include "tools/report_painter/run/messages.h"
#include "tools/report_painter/run/painter.h"
#include "tools/report_painter/source/scanner_input.h"

namespace kor::rpaint {

namespace {

// Sets the paint kit's scanner on the source file or on the line store, and reads quoted literals
// for it. install_scanner_input hands the kit the literal reader and the two functions that reach
// the store. The descriptor kept here is -1 while no file is open.
int scan_fd = -1;

bool line_end(const paint::ScanState& s, std::size_t i) {
  return i >= s.buffer.size() || s.buffer[i] == '\n' || s.buffer[i] == 0;
}

bool comment_start(const paint::ScanState& s, std::size_t i) {
  // The bound is tested first, so a single slash at the buffer's end reads nothing beyond it.
  return i + 1 < s.buffer.size() && s.buffer[i] == '/' && s.buffer[i + 1] == '/';
}

bool may_follow_literal(char c) {
  switch (c) {
    case ' ': case '\t': case '\r': case ',': case ';':
    case '(': case ')': case '[': case ']': case '@': case '{': case '}':
      return true;
    default:
      return false;
  }
}

}  // namespace

void open_scan_file() {
  // Closes a file left from an earlier scan, whose descriptor would otherwise be lost.
  close_scan_file();
  const std::string& path = painter().source_path;
  // Opened for writing as well, so a source that can only be read fails here.
  scan_fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (scan_fd < 0) {
    // Saved at once, since the calls that build and show the message may change errno.
    int error = errno;
    show(msg(M_CANT_OPEN) + " '" + path + "' (errno=" + std::to_string(error) + ")");
    painter_exit(-1);
  }
  paint::start_file_pass(scan_fd);
}

void close_scan_file() {
  if (scan_fd >= 0) close(scan_fd);
  scan_fd = -1;
  // The kit holds its own copy of the descriptor, which must not outlive the closed file.
  paint::scan_state().fd = -1;
}

void scan_from_store() { paint::start_store_pass(); }

void scan_string() {
  paint::ScanState& s = paint::scan_state();
  char quote = s.buffer[s.pos++];
  s.quote = quote;
  std::string body;
  bool closed = false;
  // The comment test comes before the quote is looked for, so "a//b" ends with the body a,
  // unclosed, and the position stays on the slashes.
  while (!line_end(s, s.pos) && !comment_start(s, s.pos)) {
    char c = s.buffer[s.pos++];
    if (c == quote) {
      closed = true;
      break;
    }
    // The cast keeps bytes from 128 up from counting as negative, and so as control characters.
    if (static_cast<unsigned char>(c) < 32 && c != '\t') {
      paint::paint_error(paint::kErrInvalidCharacter, std::string(1, c));
      continue;
    }
    // Characters past the limit are dropped, but reading goes on so that the closing quote is
    // still found.
    if (body.size() < paint::kTokenMax) body += c;
  }
  // For a literal, this field carries the length of the body.
  s.number_type = static_cast<int16_t>(body.size());
  s.text = body;
  if (!closed) {
    paint::paint_error(paint::kErrInvalidLiteral, body);
  } else if (body.empty()) {
    paint::paint_error(paint::kErrInvalidCharacter, body);
  } else if (!line_end(s, s.pos) && !comment_start(s, s.pos) &&
             !may_follow_literal(s.buffer[s.pos])) {
    paint::paint_error(paint::kErrInvalidCharacter, body);
  }
}

void install_scanner_input() {
  paint::kit_hooks().read_literal = scan_string;
  // Both functions look at the store when called, so later changes to its lines are seen. The
  // index is not checked and has to be below the count.
  paint::scan_settings().store.count = [] { return line_store().line_count(); };
  paint::scan_settings().store.line = [](int i) -> const std::string& {
    return line_store().lines[static_cast<std::size_t>(i)];
  };
}

}  // namespace kor::rpaint
