// Writing a text report to the current printer: the spool bytes decoded
// (attributes, fonts, repeat counts, line drawing), bold and underline
// emulated where the printer has no strings for them, lines and pages
// ended, a page range kept, and a forms overlay on every page.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/base/os/fd_write.h"
#include "runtime/base/print/print_internal.h"
#include "runtime/base/print/printcap.h"
#include "runtime/base/report/report_internal.h"
#include "runtime/base/report/report_records.h"
#include "runtime/base/services/screen.h"

namespace kor {

namespace {

// Turns text spool bytes into printer output. Bytes enter through printer_put and decode handles
// them one at a time; prefix codes leave their state in the printer entry, so a sequence may be
// split between two calls. Characters, line ends and control strings go through out_bytes into the
// entry's buffer, which flush_output writes to the descriptor. A result of -1 means failed input
// or output and makes printer_put abandon the job, while -2 means the page range is used up and
// leaves the printer open. The entry passed around must be the current one, because
// printer_attributes looks it up itself.
constexpr size_t kFlushReserve = 8;

// Drawing codes and the VT100 alternate-set letters that name them.
struct drawing_code {
  int code;
  char letter;
  char fallback;
};
constexpr drawing_code kDrawing[] = {
    {16, 'l', '+'}, {17, 'k', '+'}, {18, 'm', '+'}, {19, 'j', '+'}, {20, 'w', '+'},
    {21, 'v', '+'}, {22, 't', '+'}, {23, 'u', '+'}, {24, 'n', '+'}, {25, 'x', '|'},
    {26, 'q', '-'}, {28, 'q', '-'},
};

int line_end(printer_entry& e) {
  return e.lf ? out_cap(e, e.lf) : out_str(e, "\r\n");
}

// The emulation passes of a line: bold characters twice more, then the
// underlines, each after a carriage return.
int emulation_passes(printer_entry& e) {
  bool bold = e.line_marks.find_first_of("bx") != std::string::npos;
  bool und = e.line_marks.find_first_of("ux") != std::string::npos;
  // With bold present, passes 0 and 1 strike the bold characters again and pass 2 draws the
  // underlines; with underline alone, pass 0 draws them.
  for (int pass = 0; pass < (bold ? 2 : 0) + (und ? 1 : 0); ++pass) {
    bool underline = pass == (bold ? 2 : 0);
    std::string text;
    for (size_t i = 0; i < e.line_chars.size(); ++i) {
      char m = e.line_marks[i], c = e.line_chars[i];
      bool on = underline ? (m == 'u' || m == 'x') : (m == 'b' || m == 'x');
      // Tabs are repeated as tabs and other unmarked characters become blanks, so the overprinted
      // characters fall in the columns of the first pass.
      text += c == '\t' ? '\t' : on ? (underline ? '_' : c) : ' ';
    }
    if (out_str(e, "\r") < 0 || out_str(e, text) < 0) return -1;
  }
  e.line_chars.clear();
  e.line_marks.clear();
  return 0;
}

int end_line(printer_entry& e) {
  if (emulation_passes(e) < 0 || line_end(e) < 0) return -1;
  if (!e.sysname && !e.dev && flush_output(e) < 0) return -1;
  ++e.lines;
  // A negative length is a line count that ends the page without a form feed: at -60 the 60th line
  // end calls end_page.
  if (e.page_length < 0 && e.lines >= -e.page_length) return end_page(e, false);
  return 0;
}

int put_char(printer_entry& e, char c, int times) {
  char mark = e.emulate_bold ? (e.emulate_und ? 'x' : 'b') : e.emulate_und ? 'u' : ' ';
  for (int i = 0; i < times; ++i) {
    if (out_bytes(e, &c, 1) < 0) return -1;
    e.line_chars += c;
    e.line_marks += c == '\t' ? ' ' : mark;
  }
  return 0;
}

int attributes_from_spool(int bits, int font) {
  int a = font & RA_FONT;
  if (bits & SA_UNDERLINE) a |= RA_UNDERLINE;
  if (bits & SA_BOLD) a |= RA_BOLD;
  if (bits & SA_ITALIC) a |= RA_ITALIC;
  if (bits & SA_DIM) a |= RA_DIM;
  if (bits & SA_SUBSCRIPT) a |= RA_SUBSCRIPT;
  if (bits & SA_SUPERSCRIPT) a |= RA_SUPERSCRIPT;
  if (bits & SA_ALTCHAR) a |= RA_ALTCHAR;
  return a;
}

int send_attributes(printer_entry& e, int word) {
  int emulate = printer_attributes(word);
  if (emulate < 0) return -1;
  e.emulate_bold = emulate & RA_BOLD;
  e.emulate_und = emulate & RA_UNDERLINE;
  return 0;
}

// One byte of the spool; -1 write error, -2 range exhausted.
int decode(printer_entry& e, unsigned char b) {
  if (e.next_font) {
    e.next_font = false;
    e.font_next = b & 0x0F;
    return 0;
  }
  if (e.next_attr) {
    e.next_attr = false;
    return send_attributes(e, attributes_from_spool(b, e.font_next));
  }
  if (e.next_04) {
    e.next_04 = false;
    e.value04 = b;
    return 0;
  }
  // 0x85 followed by a dash prints five dashes; a count of zero (0x80) still prints the character
  // once.
  int times = e.repeat_pending && e.repeat > 0 ? e.repeat : 1;
  bool literal = e.next_literal;
  e.next_literal = false;
  // While a count is pending, a byte of 0x80 or more is a character to print, not a second count.
  if (!literal && b >= 0x80 && !e.repeat_pending) {
    e.repeat = b & 0x7F;
    e.repeat_pending = true;
    return 0;
  }
  e.repeat_pending = false;
  if (literal || b >= 0x20) return put_char(e, static_cast<char>(b), times);
  switch (b) {
    case 0x00: return send_attributes(e, 0);
    case SPOOL_ATTR: e.next_attr = true; return 0;
    case SPOOL_FONT: e.next_font = true; return 0;
    case SPOOL_LITERAL: e.next_literal = true; return 0;
    case 0x04: e.next_04 = true; return 0;
    case '\t': return put_char(e, '\t', times);
    case '\r': return 0;
    case SPOOL_LF:
      for (int i = 0; i < times; ++i)
        if (int rc = end_line(e); rc < 0) return rc;
      return 0;
    case SPOOL_FF:
      for (int i = 0; i < times; ++i) {
        // The overprinting of an unfinished line has to go out before the paper moves to the next
        // page.
        if (emulation_passes(e) < 0) return -1;
        if (int rc = end_page(e); rc < 0) return rc;
      }
      return 0;
  }
  return put_char(e, e.drawing[b], times);
}

const cap_string *font_string(const printer_entry& e, int font) {
  // Falls back to lower fonts: with strings for fonts 0 and 3 only, font 5 gets the string of font
  // 3.
  for (int f = font & RA_FONT; f >= 0; --f)
    if (e.font[f]) return &e.font[f];
  return nullptr;
}

// An on or off string for one attribute bit that changed.
int switch_bit(printer_entry& e, int word, int changed, int bit, const cap_string& on,
               const cap_string& off) {
  if (!(changed & bit)) return 0;
  return out_cap(e, word & bit ? on : off);
}

}  // namespace

int out_bytes(printer_entry& e, const char *p, size_t n) {
  // Output of skipped pages is dropped here, while the callers go on counting lines and tracking
  // attributes.
  if (e.skip_pages > 0) return 0;
  size_t cap = static_cast<size_t>(e.buffer_size);
  for (size_t i = 0; i < n; ++i) {
    e.buffer.push_back(p[i]);
    // Flushes when fewer than 8 bytes are free: with a size of 512, at the 505th byte. std::min
    // keeps the unsigned subtraction from wrapping if the buffer ever held more than its nominal
    // size.
    if (cap - std::min(cap, e.buffer.size()) < kFlushReserve && flush_output(e) < 0) return -1;
  }
  return 0;
}

int out_str(printer_entry& e, const std::string& s) { return out_bytes(e, s.data(), s.size()); }

int out_cap(printer_entry& e, const cap_string& s, const int *p) {
  if (!s) return 0;
  char buf[PRINTER_BUFFER];
  expand_capability(buf, sizeof buf, *s, p);
  return out_bytes(e, buf, std::strlen(buf));
}

int flush_output(printer_entry& e) {
  if (e.buffer.empty()) return 0;
  if (e.skip_pages > 0) {
    e.buffer.clear();
    return 0;
  }
  int rc = e.out_fd >= 0 ? write_all(e.out_fd, e.buffer.data(), e.buffer.size()) : 0;
  // An open entry without a descriptor has lost its output, which counts as a write error; on an
  // entry that is not open the bytes are just dropped.
  if (e.out_fd < 0 && e.open) errno = EBADF, rc = -1;
  e.buffer.clear();
  return rc;
}

void reset_decoder(printer_entry& e) {
  e.font_next = 0;
  e.repeat = 0;
  e.repeat_pending = false;
  e.value04 = 0;
  e.next_font = e.next_attr = e.next_literal = e.next_04 = false;
  e.line_chars.clear();
  e.line_marks.clear();
}

void reset_drawing(printer_entry& e) {
  std::memset(e.drawing, '+', sizeof e.drawing);
  for (const drawing_code& d : kDrawing) e.drawing[d.code] = d.fallback;
}

void apply_acs(printer_entry& e) {
  if (!e.acs) return;
  const std::string& s = *e.acs;
  // The string is read in pairs, letter then replacement: "qDx3" makes codes 26 and 28 print D and
  // code 25 print 3. An odd last character is ignored.
  for (size_t i = 0; i + 1 < s.size(); i += 2) {
    if (s[i] < 'A') continue;
    for (const drawing_code& d : kDrawing)
      if (d.letter == s[i]) e.drawing[d.code] = s[i + 1];
  }
}

int printer_attributes(int word) {
  printer_entry *cur = current_printer();
  if (!cur) return 0;
  printer_entry& e = *cur;
  // -1 marks the printer's state as unknown, so each attribute bit counts as changed whatever the
  // new word holds.
  int changed = e.current_attr == -1 ? 0xFFFF : (e.current_attr ^ word);
  auto bit = [&](int b) { return (word & b) ? 1 : 0; };
  int p[9] = {word & RA_FONT, bit(RA_UNDERLINE), 0, bit(RA_ITALIC), bit(RA_DIM), bit(RA_BOLD),
              bit(RA_SUPERSCRIPT), bit(RA_SUBSCRIPT), bit(RA_ALTCHAR)};
  if (out_cap(e, e.sgr0) < 0) return -1;
  if ((changed & RA_FONT) || !e.sgr) {
    const cap_string *f = font_string(e, word);
    if (f && out_cap(e, *f, p) < 0) return -1;
  }
  if (switch_bit(e, word, changed, RA_UNDERLINE, e.und, e.und0) < 0) return -1;
  if (changed & RA_BOLD) {
    if (switch_bit(e, word, changed, RA_BOLD, e.bold, e.bold0) < 0) return -1;
  } else if (switch_bit(e, word, changed, RA_DIM, e.dim, e.dim0) < 0) {
    return -1;
  }
  if (switch_bit(e, word, changed, RA_ITALIC, e.italic, e.italic0) < 0 ||
      switch_bit(e, word, changed, RA_SUBSCRIPT, e.sub, e.sub0) < 0 ||
      switch_bit(e, word, changed, RA_SUPERSCRIPT, e.super, e.super0) < 0 ||
      switch_bit(e, word, changed, RA_ALTCHAR, e.altchar, e.altchar0) < 0)
    return -1;
  if (out_cap(e, e.sgr, p) < 0) return -1;
  e.current_attr = word;
  int emulate = 0;
  if ((word & RA_BOLD) && !e.bold && !e.sgr) emulate |= RA_BOLD;
  if ((word & RA_UNDERLINE) && !e.und && !e.sgr) emulate |= RA_UNDERLINE;
  return emulate;
}

int forms_overlay(printer_entry& e) {
  if (!e.form || e.form->empty() || e.skip_pages > 0) return 0;
  if (e.forms_fd < 0) e.forms_fd = ::open(e.form->c_str(), O_RDONLY | O_CLOEXEC);
  if (e.forms_fd < 0) {
    // A forms file that cannot be opened does not stop the job: the open is tried again at each
    // overlay, but the message appears once.
    if (!e.forms_warned)
      screen().display_message_now_fmt("PRINTERS: can't open forms file '%s' (errno=%d)",
                                       e.form->c_str(), errno);
    e.forms_warned = true;
    return 0;
  }
  e.forms_warned = false;
  int saved = e.current_attr;
  if (printer_attributes(0) < 0) return -1;
  if (lseek(e.forms_fd, 0, SEEK_SET) < 0) return -1;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(e.forms_fd, buf, sizeof buf)) > 0)
    if (out_bytes(e, buf, static_cast<size_t>(n)) < 0) return -1;
  if (n < 0) return -1;
  // The forms file may hold control strings of its own, so the printer's state is unknown after it
  // and the saved attributes are sent afresh.
  e.current_attr = -1;
  if (printer_attributes(saved < 0 ? 0 : saved) < 0) return -1;
  return out_cap(e, e.home);
}

int end_page(printer_entry& e, bool form_feed) {
  if (e.skip_pages > 0) {
    e.lines = 0;
    // With two pages to skip, the second page end brings the count to 0. Attributes changed during
    // the skip were recorded but not sent, so they are sent now, before the overlay of the first
    // printed page.
    if (--e.skip_pages == 0) {
      e.buffer.clear();
      int saved = e.current_attr;
      e.current_attr = -1;
      if (printer_attributes(saved < 0 ? 0 : saved) < 0) return -1;
      if (forms_overlay(e) < 0) return -1;
    }
    return 0;
  }
  bool last = e.print_pages > 0 && --e.print_pages == 0;
  if (form_feed) {
    int length = std::abs(e.page_length);
    if (e.form_length || e.page_length == 0 || e.sheet_feed) {
      // The feed is left out when the line count already equals the page length, unless the
      // printer feeds sheets.
      if (!(e.lines == e.page_length && !e.sheet_feed) &&
          (e.ff ? out_cap(e, e.ff) : out_str(e, "\f")) < 0)
        return -1;
    } else {
      // Without form feeds the page is filled with line ends: at length 66 with 60 lines printed,
      // six more go out.
      for (; e.lines < length; ++e.lines)
        if (line_end(e) < 0) return -1;
    }
  }
  e.lines = 0;
  if (flush_output(e) < 0 || forms_overlay(e) < 0) return -1;
  if (last) {
    e.print_pages = -1;
    return -2;
  }
  return 0;
}

int printer_put(const char *bytes, int length) {
  printer_entry *cur = current_printer();
  if (!cur || !cur->open) return -1;
  printer_entry& e = *cur;
  if (length <= 0) {
    reset_decoder(e);
    return flush_output(e) < 0 ? printer_abort(true) : 0;
  }
  if (e.print_pages < 0) return -2;
  for (int i = 0; i < length; ++i) {
    int rc = decode(e, static_cast<unsigned char>(bytes[i]));
    if (rc == -1) return printer_abort(true);
    if (rc == -2) return -2;
  }
  return 0;
}

}  // namespace kor
