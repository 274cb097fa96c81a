// korrpt's outputs: opening, PRINT items, lines, skips and page breaks.
#include "sql/reports/rpt/rpt_output.h"

#include <algorithm>
#include <cstdio>

#include "compiler/driver/hooks.h"
#include "runtime/base/messages/messages.h"
#include "runtime/base/report/report.h"
#include "runtime/base/services/screen.h"
#include "runtime/screen/model.h"
#include "sql/reports/calc/calc.h"
#include "sql/reports/common/runner.h"
#include "sql/reports/calc/report_links.h"
#include "sql/reports/rpt/rpt_eval.h"
#include "sql/reports/rpt/rpt_main.h"
#include "sql/reports/rpt/rpt_messages.h"

namespace kor::reports {

namespace {

// Builds a report one pending line at a time and sends it to a window, a spool file or an HTML
// page. PRINT items edit their values into the line buffers; ending the line writes it in the form
// the output needs and moves the line count on. A count past the page depth only marks a break as
// due, and the next print, skip or page command carries it out. The footer and header groups run
// during a break and print through this same object. The buffers get their size in open, so it
// comes first; finish and then close end the run.
constexpr int kPreLine = 512;     // -h
constexpr int kTableLine = 2048;  // -H
constexpr int kAlphaMax = 256;    // characters of an alpha value printed
constexpr int kScreenMax = 255;   // columns of a report window

std::string trimmed(const std::string &s) {
  std::size_t from = s.find_first_not_of(' ');
  if (from == std::string::npos) return "";
  return s.substr(from, s.find_last_not_of(' ') - from + 1);
}

std::string trimmed_end(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// A font number in the flags' low four bits replaces the specification's default: PF_BOLD with
// font 3 gives RA_BOLD and 3, while PF_BOLD alone gives RA_BOLD and the default font.
int16_t attributes(std::uint16_t flags, int default_font) {
  int16_t a = 0;
  if (flags & PF_BOLD) a |= RA_BOLD;
  if (flags & PF_UNDERLINE) a |= RA_UNDERLINE;
  if (flags & PF_DIM) a |= RA_DIM;
  if (flags & PF_SUB) a |= RA_SUBSCRIPT;
  if (flags & PF_SUPER) a |= RA_SUPERSCRIPT;
  if (flags & PF_ITALIC) a |= RA_ITALIC;
  int font = flags & PF_FONT;
  return static_cast<int16_t>(a | (font ? font : default_font));
}

// Returned untyped because the link functions pass it on as an opaque reference; mark_link's
// callback casts it back to spec_field, so nothing else may be returned here.
const void *spec_field_named(const std::string &name) {
  for (const spec_field &f : rpt_spec().fields)
    if (names_match(f.name, name)) return &f;
  return nullptr;
}

void run_kind(GroupKind kind) {
  if (command_group *g = rpt_spec().group(kind)) run_group(*g);
}

}  // namespace

RptOutput &rpt_output() {
  static RptOutput out;
  return out;
}

void RptOutput::open(const std::string &title) {
  const RptOptions &o = rpt_options();
  RptSpec &s = rpt_spec();
  html_kind_ = o.html;
  screen_ = rpt_screen();
  // HTML output ignores the specification's WIDTH. The three line buffers share this one length,
  // so an index below width_ is valid in each of them.
  width_ = html_kind_ == 'h' ? kPreLine : html_kind_ == 'H' ? kTableLine : s.width;
  line_text_.assign(static_cast<std::size_t>(width_), ' ');
  attrs_.assign(static_cast<std::size_t>(width_), static_cast<int16_t>(s.default_font));
  links_.assign(static_cast<std::size_t>(width_), nullptr);
  if (html_kind_) {
    html_.line_width = width_;
    if (html_begin(html_, title) < 0) {
      rpt_message(std::string(get_msg(RM_NO_HTML)) + " '" + o.output + "'");
      rpt_exit(-1);
    }
    open_ = true;
    // With no PRINT in the report header the title serves as the heading and heading mode ends at
    // once; otherwise the header's own lines become the headings.
    if (!s.header_prints) {
      html_heading_line(title);
      heading_ = false;
    }
    return;
  }
  report_.width = static_cast<int16_t>(s.width);
  report_.left_margin = static_cast<int16_t>(s.margin);
  report_.body_depth = static_cast<int16_t>(s.depth);
  report_.page_length = static_cast<int16_t>(s.length);
  report_.form_type = s.form_type;
  report_.default_font = static_cast<int16_t>(s.default_font);
  if (screen_) {
    window_ = open_report_window(title, s.margin + s.width, kScreenMax, own_window_);
    if (!window_) rpt_fail(RM_NO_WINDOW);
  } else {
    report_.spool_name = o.output;
  }
  if (report_open(&report_, title.c_str()) != 0) {
    if (screen_) rpt_fail(RM_NO_WINDOW);
    rpt_message(std::string(get_msg(RM_NO_SPOOL)) + " '" + o.output + "'");
    rpt_exit(-1);
  }
  // Set only after the writer has opened, so finish and close do nothing when opening failed.
  open_ = true;
}

// Every page, the first one included, begins with the page header.
void RptOutput::start_page() {
  if (started_ || in_page_) return;
  // Set before the header runs, because its PRINT items come back through start_page and must not
  // start the header again.
  started_ = true;
  in_page_ = true;
  page_header();
  in_page_ = false;
}

// The page header's lines belong to the report's page-header section.
void RptOutput::page_header() {
  report_.flags |= RF_PAGE_HEADER;
  run_kind(G_HEADER);
  // Writes a header line left unfinished while the page-header flag is still set.
  end_line();
  report_.flags &= ~RF_PAGE_HEADER;
}

void RptOutput::print_item(const reports::print_item &it, const stack_item &value, int column) {
  start_page();
  break_if_due();
  int width = it.has_picture ? it.picture.width : display_width(it.type, it.letter);
  bool numeric = entry_is_number(value) || tw_numeric(it.type);
  // A value that isn't numeric takes its own length, up to 256 characters, in place of the picture
  // or display width; one without text gets a single column.
  if (!numeric) width = std::min(value.text ? tw_alpha_len(value.type) : 1, kAlphaMax);
  std::string text(static_cast<std::size_t>(std::max(width, 0)), ' ');
  int n = edit_at(text.data(), width, value, it.type, it.letter,
                  it.has_picture ? &it.picture : nullptr);
  // A negative edit result counts as no characters: nothing is put in the line, but the next item
  // still moves on by one column.
  text.resize(static_cast<std::size_t>(std::max(n, 0)));
  RptSpec &s = rpt_spec();
  int at = column ? column : column_;
  bool registered = std::binary_search(s.cells.begin(), s.cells.end(), at);
  if (html_kind_ == 'H') {
    if (!registered) unregistered_ = true;
    // With -H an item is kept both as a cell and in the text line, since write_line decides only
    // later whether the line is a heading or a table row.
    cells_.push_back({at, trimmed(text), numeric});
  }
  int limit = html_kind_ ? width_ : s.width;
  // Columns count from 1 and the buffer from 0: at column 130 of 132, three characters land at
  // indexes 129 to 131 and the rest are dropped.
  for (int i = 0; i < static_cast<int>(text.size()) && at - 1 + i < limit; ++i)
    line_text_[static_cast<std::size_t>(at - 1 + i)] = text[static_cast<std::size_t>(i)];
  std::uint16_t flags = it.flags & ~(PF_END_LINE | PF_COLUMN_EXPR);
  if (!html_kind_ && flags) {
    int16_t a = attributes(flags, s.default_font);
    // Trailing blanks are not underlined. An all-blank text gives -1 here, so none of its columns
    // is.
    int last = static_cast<int>(text.find_last_not_of(' '));
    for (int i = 0; i < static_cast<int>(text.size()) && at - 1 + i < limit; ++i) {
      int16_t ai = a;
      if (i > last) ai = static_cast<int16_t>(ai & ~RA_UNDERLINE);
      attrs_[static_cast<std::size_t>(at - 1 + i)] = ai;
    }
  }
  mark_link(it, text, at, limit);
  pending_ = true;
  if (!(it.flags & PF_END_LINE)) {
    // Leaves one column between items: five characters at column 10 fill 10 to 14, and the next
    // item starts at 16.
    column_ = at + static_cast<int>(text.size()) + 1;
    return;
  }
  end_line();
}

bool RptOutput::xml_report() const {
  return open_ && !html_kind_ && !report_.screen_report && !(report_.flags & RF_TEXT);
}

// A field alone with a link text: in an XML report its link marks the
// item's non-blank columns; any other item's columns lose their marks.
void RptOutput::mark_link(const reports::print_item &it, const std::string &text, int at,
                          int limit) {
  if (html_kind_) return;
  drill_template *d = nullptr;
  if (xml_report() && it.field && !it.field->link.empty()) {
    d = report_link(report_, it.field, it.field->name, it.field->link, spec_field_named);
    report_link_value(d, spec_field_named, [](const void *ref) {
      return edited_field(static_cast<const spec_field *>(ref));
    });
  }
  for (int i = 0; i < static_cast<int>(text.size()) && at - 1 + i < limit; ++i)
    links_[static_cast<std::size_t>(at - 1 + i)] =
        d && text[static_cast<std::size_t>(i)] != ' ' ? d : nullptr;
}

void RptOutput::end_line() {
  // The column goes back to 1 even with nothing pending, but then no line is written or counted,
  // so callers may end a line without checking first.
  column_ = 1;
  if (!pending_) return;
  write_line();
  new_line();
}

// Writes the line without counting it: new_line must follow, except in page_break, which restarts
// the count itself.
void RptOutput::write_line() {
  pending_ = false;
  if (html_kind_ == 'H') {
    // Within a page header or footer, one item at an unregistered column turns the whole line into
    // a heading, as it has no place in the table.
    bool heading = report_header_ || heading_ || (in_page_ && unregistered_);
    if (heading)
      html_heading_line(trimmed(line_text_));
    else
      html_row_line();
    // Outside the report header, heading mode covers a single written line.
    if (heading && !report_header_) heading_ = false;
  } else if (html_kind_) {
    bool heading = report_header_ || heading_;
    html_pre_line(heading);
    if (heading && !report_header_) heading_ = false;
  } else {
    text_line();
  }
  // Everything gathered for the line is cleared, or a shorter next line would show the remains of
  // this one.
  line_text_.assign(static_cast<std::size_t>(width_), ' ');
  attrs_.assign(static_cast<std::size_t>(width_), static_cast<int16_t>(rpt_spec().default_font));
  links_.assign(static_cast<std::size_t>(width_), nullptr);
  cells_.clear();
  unregistered_ = false;
}

void RptOutput::text_line() {
  int n = std::min<int>(report_.width, static_cast<int>(line_text_.size()));
  std::copy_n(line_text_.begin(), n, report_.line_chars);
  std::copy_n(attrs_.begin(), n, report_.line_attrs);
  if (report_.line_fields) std::copy_n(links_.begin(), n, report_.line_fields);
  if (report_line_out(&report_) < 0) {
    rpt_message(std::string(get_msg(RM_NO_SPOOL)) + " '" + report_.spool_name + "'");
    rpt_exit(-1);
  }
}

// One line on: past the depth (outside the page header and footer) the
// page breaks.
void RptOutput::new_line() {
  if (!html_kind_ && report_newlines(&report_, 1) < 0) {
    rpt_message(std::string(get_msg(RM_NO_SPOOL)) + " '" + report_.spool_name + "'");
    rpt_exit(-1);
  }
  ++line_;
  int depth = rpt_spec().depth;
  if (!in_page_ && depth > 0 && line_ > depth) break_due_ = true;
}

// A page that passed its depth breaks before anything more is put on
// it, so that its footer sees every record whose lines it holds, and
// the last page gets no footer.
void RptOutput::break_if_due() {
  if (!break_due_ || in_page_) return;
  break_due_ = false;
  page_break(false, false);
}

void RptOutput::html_pre_line(bool heading) {
  if (!html_.pre_open) html_pre(html_);
  // A font already open is kept from line to line; only a heading ends its font, so that the line
  // after it can choose its own.
  if (!html_.font_open) {
    if (heading)
      html_font(html_, html_.heading_color, html_.heading_font, html_.heading_size);
    else
      html_font(html_, html_.table_text_color, html_.table_font, html_.table_size);
  }
  html_line(html_, html_escape(trimmed_end(line_text_)));
  if (heading) html_font_end(html_);
  if (!before_done_) html_break(html_);
}

void RptOutput::html_heading_line(const std::string &text) {
  // A heading stands outside the table, so an open one is ended first and the next row starts
  // another.
  if (html_.table_open) {
    html_table_end(html_);
    html_center_end(html_);
  }
  html_center(html_);
  html_font(html_, html_.heading_color, html_.heading_font, html_.heading_size);
  html_heading(html_, html_.heading_size);
  html_line(html_, html_escape(text));
  html_heading_end(html_, html_.heading_size);
  html_font_end(html_);
  html_center_end(html_);
}

std::string RptOutput::cell_markup(const Cell &c) const {
  bool filler = c.filler;
  char text[4096];
  std::string value = filler ? " " : html_escape(c.value);
  // Cells written before the first record's BEFORE groups are done are bold and carry no
  // alignment; after that, numbers go right and other values left. Fillers take the second form in
  // both cases.
  if (!before_done_ && !filler)
    std::snprintf(text, sizeof text, "<TD><FONT FACE=%29s COLOR=%7s SIZE=%1d><B>%s</B></FONT></TD>",
                  html_.table_font.c_str(), html_.table_text_color.c_str(), html_.table_size,
                  value.c_str());
  else
    std::snprintf(text, sizeof text,
                  "<TD><P ALIGN=%5s><FONT FACE=%29s COLOR=%7s SIZE=%1d>%s</FONT></P></TD>",
                  c.numeric && !filler ? "RIGHT" : "LEFT ", html_.table_font.c_str(),
                  html_.table_text_color.c_str(), html_.table_size, value.c_str());
  return text;
}

// A row: the items' cells in the order of their columns, a filler cell
// for every registered column without an item.
void RptOutput::html_row_line() {
  if (!html_.table_open) {
    html_center(html_);
    html_table(html_, 1, 1);
  }
  std::vector<Cell> row = cells_;
  // With columns 1, 20 and 40 registered and items at 1 and 40, a filler goes in at 20, which
  // keeps later cells under their own columns.
  for (int column : rpt_spec().cells) {
    bool used =
        std::any_of(row.begin(), row.end(), [&](const Cell &c) { return c.column == column; });
    if (!used) row.push_back({column, "", false, true});
  }
  // The sort is stable, so items printed at the same column keep their print order.
  std::stable_sort(row.begin(), row.end(),
                   [](const Cell &a, const Cell &b) { return a.column < b.column; });
  std::string markup;
  for (const Cell &c : row) markup += cell_markup(c);
  html_row(html_);
  html_line(html_, markup);
  html_row_end(html_);
}

void RptOutput::skip(int n) {
  start_page();
  break_if_due();
  end_line();
  for (int i = 0; i < n && !break_due_; ++i) new_line();
}

void RptOutput::skip_to(int n) {
  start_page();
  break_if_due();
  end_line();
  int depth = rpt_spec().depth;
  // No page reaches a line beyond the depth, so such a target only starts a new page.
  if (!in_page_ && depth > 0 && depth < n) {
    page_break(false, false);
    return;
  }
  // A line already passed can be reached only on the next page, below whatever its header prints.
  if (!in_page_ && n < line_) page_break(false, false);
  while (line_ < n && !break_due_) new_line();
}

void RptOutput::need(int n) {
  start_page();
  break_if_due();
  int depth = rpt_spec().depth;
  if (depth > 0 && depth - line_ + 1 < n) page_break(false, false);
}

void RptOutput::page(bool no_footer, bool no_header) {
  start_page();
  break_if_due();
  page_break(no_footer, no_header);
}

void RptOutput::page_break(bool no_footer, bool no_header) {
  break_due_ = false;
  if (pending_) write_line();
  bool at_top = line_ == 1;
  // Keeps the footer's and header's own PRINT items from setting off another break while this one
  // runs.
  in_page_ = true;
  if (!no_footer && !at_top) {
    run_kind(G_FOOTER);
    end_line();
    // Reset only after the footer has run, so its aggregates carry on over a page that ended
    // without one.
    if (command_group *g = rpt_spec().group(G_FOOTER)) reset_aggregates(g->aggregates);
  }
  if (!html_kind_ && report_page(&report_, 0) == 1) rpt_exit(0);  // refused on the screen
  // The numbers change between footer and header, so the footer sees those of the page it ends and
  // the header those of the new page.
  line_ = 1;
  ++page_;
  if (!no_header) page_header();
  end_line();
  in_page_ = false;
  column_ = 1;
}

void RptOutput::finish() {
  if (!open_) return;
  if (pending_) {
    write_line();
    new_line();
  }
  if (screen_ && !html_kind_ && line_ > 1) report_page(&report_, 0);
}

void RptOutput::close() {
  if (!open_) return;
  // Cleared before the output is closed, so a repeated call does nothing.
  open_ = false;
  close_report_output(html_kind_, html_, report_, window_, own_window_);
}

}  // namespace kor::reports
