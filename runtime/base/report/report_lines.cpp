// Lines and pages of a report: the line buffer written out as a text
// spool line, a screen line or an XML line element, line ends and page
// breaks, and the page lines of a FULL-PAGE report.
#include <algorithm>

#include "runtime/base/report/report_internal.h"
#include "runtime/base/report/xml_report.h"
#include "runtime/base/services/screen.h"

namespace kor {

// Moves text from the line buffer to the output in the form the report's kind needs.
// report_line_out writes and clears the current line but not its end; report_newlines adds the
// ends and counts lines. In a FULL-PAGE report the line pointers move through a page buffer
// instead, and report_write_page puts it out at a page break or at close. Each buffer line has two
// cells more than the report's width, and all offsets here depend on that.
static size_t columns(const report_desc *r) { return static_cast<size_t>(r->width) + 2; }

void report_select_page_line(report_desc *r, int line) {
  if (!(r->flags & RF_FULL_PAGE) || r->page_chars.empty()) return;
  size_t lines = r->page_chars.size() / columns(r);
  if (line < 1 || static_cast<size_t>(line) > lines) line = 1;
  size_t at = static_cast<size_t>(line - 1) * columns(r);
  r->line_chars = r->page_chars.data() + at;
  r->line_attrs = r->page_attrs.data() + at;
  r->line_fields = r->page_fields.data() + at;
}

void report_clear_line(report_desc *r) {
  if (r->line_chars) {
    std::fill_n(r->line_chars, columns(r), ' ');
    std::fill_n(r->line_attrs, columns(r), r->default_font);
    std::fill_n(r->line_fields, columns(r), nullptr);
  }
  // Clearing a line also ends the "nothing yet" state, so the next report_page makes a real break.
  r->flags &= ~(RF_NOTHING_YET | RF_LINE_TEXT);
}

// The columns up to the last one that is not a blank with the default font.
static int used_columns(const report_desc *r) {
  // A blank in another font still counts: "ab" followed by default blanks gives 2, but an
  // underlined blank in column 5 gives 5.
  int n = r->width;
  while (n > 0 && r->line_chars[n - 1] == ' ' && r->line_attrs[n - 1] == r->default_font) n--;
  return n;
}

int report_line_out(report_desc *r) {
  if (!r->line_chars) return -1;
  if (is_full_xml(r)) return -1;
  if (r->screen_report) return report_screen_line(r);
  if (is_xml(r)) return report_xml_line(r);
  // The margin goes out before any attribute change of this line, so it carries the attribute then
  // current.
  for (int i = 0; i < r->left_margin; i++)
    if (report_putc(r, ' ', true) < 0) return -1;
  int used = used_columns(r);
  for (int i = 0; i < used; i++) {
    int16_t a = r->line_attrs[i];
    // An attribute code is written only where the attribute changes, not for each character.
    if (a != r->current_attr && report_attr(r, a) < 0) return -1;
    if (report_putc(r, static_cast<unsigned char>(r->line_chars[i]), !(a & RA_ALTCHAR)) < 0)
      return -1;
  }
  // Returning to the default font here keeps the line end and the next margin out of this line's
  // last attribute.
  if (r->current_attr != r->default_font && report_attr(r, r->default_font) < 0) return -1;
  report_clear_line(r);
  return 0;
}

int report_screen_line(report_desc *r) {
  ScreenServices& s = screen();
  screen_window *w = r->window;
  if (!w) return -1;
  // On the window's last row the user must acknowledge before the window is cleared and writing
  // goes on at the top.
  if (w->cursor_row >= w->height - 1) {
    s.wait_acknowledge(w);
    s.set_window_cursor(w, 0, 0);
    s.clear_window(w);
    s.refresh_window(w);
  }
  std::string text;
  // One column less than the width is shown, so width 80 gives at most 79 characters. A zero byte
  // becomes a blank, and trailing blanks are dropped.
  for (int i = 0; i < r->width - 1; i++) {
    unsigned char c = static_cast<unsigned char>(r->line_chars[i]);
    text += static_cast<char>(c == 0 ? ' ' : map_control_byte(c));
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  s.print_at(w, 0, -1, -1, text.c_str());
  s.refresh_window(w);
  report_clear_line(r);
  return 0;
}

int report_line_end_out(report_desc *r) {
  if (r->screen_report) {
    // Only the cursor moves; a full window is dealt with when the next line is written.
    if (r->window) screen().set_window_cursor(r->window, r->window->cursor_row + 1, 0);
    return 0;
  }
  if (is_xml(r)) return report_xml_line_end(r);
  return report_putc(r, SPOOL_LF, false);
}

static void count_line(report_desc *r) {
  r->highest_line = std::max(r->highest_line, r->line);
  // The counter stops at INT16_MAX instead of overflowing.
  if (r->line < INT16_MAX) r->line++;
}

int report_newlines(report_desc *r, int n) {
  if (is_full_xml(r)) {
    r->flags &= ~RF_NOTHING_YET;
    return xml_newlines(r, n, false);
  }
  for (int i = 0; i < n; i++) {
    if (r->flags & RF_FULL_PAGE) {
      count_line(r);
      // Nothing is written yet. Past the end of the page the counter goes on, but the buffer line
      // falls back to the first.
      report_select_page_line(r, r->line);
      continue;
    }
    if (report_line_end_out(r) < 0) return -1;
    count_line(r);
  }
  r->flags &= ~RF_NOTHING_YET;
  return 0;
}

static bool line_is_empty(const report_desc *r, size_t line) {
  size_t at = line * columns(r);
  for (size_t i = 0; i < static_cast<size_t>(r->width); i++)
    if (r->page_chars[at + i] != ' ' || r->page_attrs[at + i] != r->default_font) return false;
  return true;
}

// A FULL-PAGE report writes the lines of its page up to the last one used.
int report_write_page(report_desc *r) {
  if (!(r->flags & RF_FULL_PAGE) || r->page_chars.empty()) return 0;
  size_t lines = r->page_chars.size() / columns(r);
  size_t last = lines;
  while (last > 0 && line_is_empty(r, last - 1)) last--;
  for (size_t l = 0; l < last; l++) {
    report_select_page_line(r, static_cast<int>(l + 1));
    // report_line_out clears each line it has written, which leaves the buffer ready for the next
    // page.
    if (report_line_out(r) < 0 || report_line_end_out(r) < 0) return -1;
  }
  report_select_page_line(r, 1);
  r->line = 1;
  return 0;
}

int report_page(report_desc *r, int soft) {
  // A break asked for straight after opening only drops the flag, so the report does not begin
  // with an empty page.
  if (r->flags & RF_NOTHING_YET) {
    r->flags &= ~RF_NOTHING_YET;
    return 0;
  }
  r->line = 1;
  if (report_write_page(r) < 0) return -1;
  r->page_number++;
  r->pages++;
  if (r->screen_report) {
    ScreenServices& s = screen();
    int answer = s.wait_acknowledge(r->window);
    s.set_window_cursor(r->window, 0, 0);
    s.clear_window(r->window);
    s.refresh_window(r->window);
    return answer == -1 ? 1 : 0;  // 1: the user refused the page
  }
  if (!is_xml(r)) return report_putc(r, SPOOL_FF, false);
  if (is_full_xml(r)) {
    if (xml_page_break(r, soft != 0) < 0) return -1;
    report_view_refresh(r, false);
    return 0;
  }
  // Other XML reports only note the break in a flag. If one is still pending, a line is written
  // first so that two breaks in a row do not become one.
  if (r->flags & RF_PAGE_PENDING) {
    if (report_xml_line(r) < 0 || report_xml_line_end(r) < 0) return -1;
  }
  r->flags |= RF_PAGE_PENDING;
  return 0;
}

}  // namespace kor
