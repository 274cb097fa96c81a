// The outputs of a listing: opening, lines, page headings and the end.
#include "sql/reports/lst/lst_output.h"

#include <algorithm>
#include <cstdio>

#include "runtime/base/messages/messages.h"
#include "runtime/base/report/report.h"
#include "runtime/base/report/xml_report.h"
#include "runtime/base/services/screen.h"
#include "runtime/screen/model.h"
#include "sql/reports/lst/lst_calc.h"
#include "sql/reports/lst/lst_columns.h"
#include "sql/reports/lst/lst_messages.h"
#include "sql/reports/lst/lst_state.h"

namespace kor::reports {

namespace {

// The HTML line widths are fixed by the kind of page; REPORT WIDTH sets the width only for the
// other outputs.
constexpr int kPreLine = 256;         // -h
constexpr int kTableLine = kLineMax;  // -H
constexpr int kPageMark = 11;         // " Page      " and the number

std::string trimmed_end(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string trimmed(const std::string &s) {
  std::size_t from = s.find_first_not_of(' ');
  return from == std::string::npos ? "" : trimmed_end(s.substr(from));
}

// The table font's face, colour and size in their fixed widths.
std::string font_attributes(const html_format &f) {
  char text[96];
  // The widths are minimums, filled with blanks on the left. A face of up to 29 characters and a
  // colour of up to 7 give 55 characters; a longer result is cut at 95.
  std::snprintf(text, sizeof text, "FACE=%29s COLOR=%7s SIZE=%1d", f.table_font.c_str(),
                f.table_text_color.c_str(), f.table_size);
  return text;
}

std::string aligned(const char *align) {
  char text[16];
  std::snprintf(text, sizeof text, "%5s", align);
  return text;
}

}  // namespace

// The number of cells comes from the output's column list, so a line must be cleared after
// LstOutput::open has built that list.
void PrintLine::clear() {
  text.assign(static_cast<std::size_t>(kLineMax), ' ');
  links.assign(static_cast<std::size_t>(kLineMax), nullptr);
  cells.assign(static_cast<std::size_t>(lst_output().cell_count()), Cell());
  bold_row = span = span_left = false;
  span_text.clear();
}

// A line never cleared is set up first. A column outside the line is ignored and a long value is
// cut: "abcd" at column 2046 leaves only "ab", as the line has 2048 characters.
void PrintLine::put_text(int column, const std::string &value) {
  if (text.size() != static_cast<std::size_t>(kLineMax)) clear();
  if (column < 0 || column >= kLineMax) return;
  std::size_t n = std::min(value.size(), static_cast<std::size_t>(kLineMax - column));
  text.replace(static_cast<std::size_t>(column), n, value.substr(0, n));
}

// The text keeps the value's blanks for alignment, while the cell holds it trimmed. Fields that
// start at the same column share one cell, and the last one put there stays.
void PrintLine::put(const report_field *f, const std::string &value, bool numeric, bool bold) {
  put_text(f->rf_column, value);
  int cell = lst_output().cell_of(f);
  if (cell < 0 || cell >= static_cast<int>(cells.size())) return;
  Cell &c = cells[static_cast<std::size_t>(cell)];
  c.value = trimmed(value);
  c.used = true;
  c.numeric = numeric;
  c.bold = bold;
}

void PrintLine::set_span(const std::string &value, bool left) {
  put_text(0, value);
  span = true;
  span_left = left;
  span_text = value;
}

LstOutput &lst_output() {
  static LstOutput out;
  return out;
}

int LstOutput::page_length() const { return lst_layout().page_length; }

bool LstOutput::xml_report() const {
  return open_ && !html_kind_ && !report_.screen_report && !(report_.flags & RF_TEXT);
}

// Matches by start column, not by field. The result is -1 when no printed column starts there.
int LstOutput::cell_of(const report_field *f) const {
  auto it = std::find(cell_columns_.begin(), cell_columns_.end(), f->rf_column);
  return it == cell_columns_.end() ? -1 : static_cast<int>(it - cell_columns_.begin());
}

void LstOutput::open(const std::string &title) {
  LstRun &r = lst_run();
  LstLayout &l = lst_layout();
  headings_ = !(l.flags & LF_NO_HEADINGS);
  html_kind_ = r.options.html;
  screen_ = r.screen;
  width_ = html_kind_ == 'h' ? kPreLine : html_kind_ == 'H' ? kTableLine : l.report_width;
  // Every distinct start column becomes one table cell, from left to right. Fields at columns 10,
  // 0 and 10 give the list 0, 10, so both fields at 10 use cell 1.
  cell_columns_.clear();
  for (const report_field *f : printed_columns()) cell_columns_.push_back(f->rf_column);
  std::sort(cell_columns_.begin(), cell_columns_.end());
  cell_columns_.erase(std::unique(cell_columns_.begin(), cell_columns_.end()), cell_columns_.end());
  // One past the page length counts as full, so the first printed line brings out the first
  // heading.
  line_ = page_length() + 1;
  std::string shown = headings_ ? title : "";
  if (html_kind_) {
    html_.output_file = r.options.output;
    html_.line_width = width_;
    // open_ is still false on this failure, so the close made by lst_exit does not try to end a
    // page that never began.
    if (html_begin(html_, shown) < 0) {
      lst_message(std::string(get_msg(LM_NO_SPOOL)) + " '" + r.options.output + "'");
      lst_exit(-1);
    }
    open_ = true;
    return;
  }
  report_.width = static_cast<int16_t>(l.report_width);
  if (screen_) {
    // Only a run outside the XML mode gets a report window; in that mode the report writer is told
    // of the screen by a flag instead.
    if (xml_report_mode() == 0) {
      window_ = open_report_window(title, l.report_width, kScreenWidthMax, own_window_);
      if (!window_) lst_fail(LM_NO_WINDOW);
    } else {
      report_.flags |= RF_SCREEN;
    }
  } else {
    report_.spool_name = r.options.output;
    report_.page_length = static_cast<int16_t>(page_length());
  }
  if (report_open(&report_, screen_ ? title.c_str() : shown.c_str()) != 0) {
    if (screen_) lst_fail(LM_NO_WINDOW);
    lst_message(std::string(get_msg(LM_NO_SPOOL)) + " '" + r.options.output + "'");
    lst_exit(-1);
  }
  open_ = true;
}

void LstOutput::hold_on_page() {
  // Leaves room for exactly two lines. With a page length of 60, line_ becomes 59, the first print
  // makes it 60, the second 61, and only then is the page full. Before the first heading nothing
  // is changed, or that heading would be lost.
  if (!screen_ && page_ > 0 && page_full()) line_ = page_length() - 1;
}

void LstOutput::heading() {
  LstLayout &l = lst_layout();
  if (!html_kind_ && report_page(&report_, 0) == 1) lst_exit(0);  // refused on the screen
  line_ = 1;
  ++page_;
  std::string &first = l.headings[0];
  // The mark fills the last 11 columns and the number ends one column before the edge. With a
  // width of 132 the mark starts at column 121, and page 7 has its digit at column 130. A narrower
  // report than the mark gets none.
  if (!html_kind_ && l.report_width >= kPageMark) {
    std::size_t at = static_cast<std::size_t>(l.report_width - kPageMark);
    std::string mark = std::string(get_msg(LM_PAGE)).substr(0, kPageMark);
    mark.resize(kPageMark, ' ');
    first.replace(at, kPageMark, mark);
    std::string number = std::to_string(page_);
    std::size_t end = static_cast<std::size_t>(l.report_width - 1);
    if (number.size() <= kPageMark - 1) first.replace(end - number.size(), number.size(), number);
  }
  // The title blocks run before the heading lines are copied out, so what they write into the
  // headings shows on this very page.
  run_title_blocks();
  if (html_kind_ == 'H') {
    html_headings();
    return;
  }
  // Set only while the heading lines go out; it is cleared below so that the detail lines are not
  // taken for a page header.
  report_.flags |= RF_PAGE_HEADER;
  PrintLine line;
  line.clear();
  for (int k = 0; k < l.heading_lines; ++k) {
    line.put_text(0, l.headings[static_cast<std::size_t>(k)].substr(
                         0, static_cast<std::size_t>(l.report_width)));
    if (html_kind_) {
      html_text_line(line.text);
      html_break(html_);
    } else {
      text_line(line);
    }
    ++line_;
    line.clear();
  }
  if (html_kind_)
    html_text_line("");
  else
    text_line(line);
  // The blank line counts too. With two heading lines line_ goes from 1 to 4, which leaves 57
  // lines on a page of 60.
  ++line_;
  report_.flags &= ~RF_PAGE_HEADER;
}

void LstOutput::html_headings() {
  LstLayout &l = lst_layout();
  for (int k = 0; k < l.title_lines && k < l.heading_lines; ++k) {
    html_center(html_);
    html_font(html_, html_.heading_color, html_.heading_font, html_.heading_size);
    html_heading(html_, html_.heading_size);
    html_line(html_, html_escape(trimmed(l.headings[static_cast<std::size_t>(k)])));
    html_heading_end(html_, html_.heading_size);
    html_font_end(html_);
    html_center_end(html_);
    ++line_;
  }
  for (int k = l.title_lines; k < l.heading_lines; ++k) {
    if (!html_.table_open) {
      html_center(html_);
      html_table(html_, 1, 1);
    }
    std::vector<std::string> titles(cell_columns_.size());
    std::vector<bool> given(cell_columns_.size(), false);
    for (const report_field *f : printed_columns()) {
      int cell = cell_of(f);
      // Where several fields share a cell, the first in printed_columns gives the title.
      if (cell < 0 || given[static_cast<std::size_t>(cell)]) continue;
      given[static_cast<std::size_t>(cell)] = true;
      titles[static_cast<std::size_t>(cell)] =
          trimmed(f->rf_titles[static_cast<std::size_t>(k - l.title_lines)]);
    }
    std::string row;
    for (const std::string &t : titles)
      row += "<TD><FONT " + font_attributes(html_) + "><B>" + html_escape(t) + "</B></FONT></TD>";
    html_row(html_);
    html_line(html_, row);
    html_row_end(html_);
    ++line_;
  }
}

void LstOutput::print(PrintLine &line) {
  // The heading is printed before the line that no longer fits. With headings off no page is ever
  // started here, and line_ just goes on counting.
  if (headings_ && page_full()) heading();
  if (html_kind_ == 'H')
    html_row_line(line);
  else if (html_kind_)
    html_text_line(line.text);
  else
    text_line(line);
  ++line_;
  // Clearing also drops bold_row and the span, so a caller that reuses the line must set them
  // again.
  line.clear();
}

void LstOutput::text_line(const PrintLine &line) {
  int n = std::min<int>(report_.width, static_cast<int>(line.text.size()));
  std::copy_n(line.text.begin(), n, report_.line_chars);
  // Links are copied for every column, null ones included, so none remains from the line before.
  for (int i = 0; i < n; ++i) report_.line_fields[i] = line.links[static_cast<std::size_t>(i)];
  if (report_line_out(&report_) < 0 || report_newlines(&report_, 1) < 0) {
    lst_message(std::string(get_msg(LM_NO_SPOOL)) + " '" + report_.spool_name + "'");
    lst_exit(-1);
  }
}

void LstOutput::html_text_line(const std::string &text) {
  html_clear_line(html_);
  // The text is cut to the length of the page writer's line. Escaping comes last, so the cut
  // cannot fall inside an escaped character.
  html_.line.replace(0, std::min(text.size(), html_.line.size()),
                     text.substr(0, html_.line.size()));
  if (!html_.pre_open) html_pre(html_);
  if (!html_.font_open)
    html_font(html_, html_.heading_color, html_.heading_font, html_.heading_size);
  html_line(html_, html_escape(trimmed_end(html_.line)));
}

std::string LstOutput::cell_markup(const PrintLine::Cell &c, bool bold_row) const {
  std::string font = font_attributes(html_);
  // An unused cell still gets a blank, to keep the later cells in their columns. In bold rows
  // every cell is aligned right; elsewhere only numbers and unused cells are.
  if (!c.used || c.bold || bold_row) {
    std::string value = c.used ? html_escape(c.value) : " ";
    const char *align = c.used && !bold_row && !c.numeric ? " LEFT" : "RIGHT";
    return "<TD><P ALIGN=" + aligned(align) + "><FONT " + font + "><B>" + value +
           "</B></FONT></P></TD>";
  }
  return "<TD><P ALIGN=" + aligned(c.numeric ? "RIGHT" : " LEFT") + "><FONT " + font + "   >" +
         html_escape(c.value) + "    </FONT></P></TD>";
}

void LstOutput::html_row_line(const PrintLine &line) {
  if (!html_.table_open) {
    html_center(html_);
    html_table(html_, 1, 1);
  }
  std::string row;
  if (line.span) {
    row = "<TD COLSPAN=" + std::to_string(lst_layout().fields.size()) +
          "><P ALIGN=" + aligned(line.span_left ? "LEFT " : " RIGHT") + "><FONT " +
          font_attributes(html_) + "><B>" + html_escape(trimmed(line.span_text)) +
          "</B></FONT></P></TD>";
  } else {
    for (const PrintLine::Cell &c : line.cells) row += cell_markup(c, line.bold_row);
  }
  html_row(html_);
  html_line(html_, row);
  html_row_end(html_);
}

void LstOutput::finish() {
  // Asks for the page only if something has been written on it since its start.
  if (open_ && screen_ && !html_kind_ && report_.line > 1) report_page(&report_, 0);
}

void LstOutput::close() {
  if (!open_) return;
  // Cleared before the closing work, so a second call made during it, for example through
  // lst_exit, returns at once.
  open_ = false;
  close_report_output(html_kind_, html_, report_, window_, own_window_);
}

}  // namespace kor::reports
