// korrpt's outputs behind one pending line: the report window or a spool
// file through the report writer (margin, width, depth, length, form
// type and font from the specification, attributes per column), or an
// HTML page (preformatted lines with -h, table rows of cells with -H,
// centred headings in heading mode); page breaks with the page FOOTER
// and HEADER groups, and the line and page numbers.
#pragma once
#include <string>
#include <vector>

#include "runtime/base/report/report_records.h"
#include "runtime/base/values/stack.h"
#include "sql/reports/html/html_page.h"
#include "sql/reports/rpt/rpt_spec.h"

namespace kor::reports {

class RptOutput {
 public:
  // Opens the output the options name; failures end the program with -1.
  void open(const std::string &title);
  // Before a PRINT item's value is taken: the first page's header, or
  // the break of a page past its depth.
  void before_item() {
    start_page();
    break_if_due();
  }
  // The edited value at the column (1-based), with the item's attributes.
  void print_item(const print_item &it, const stack_item &value, int column);
  void skip(int n);
  void skip_to(int n);
  void need(int n);
  void page(bool no_footer, bool no_header);
  // The report header's lines are headings (HTML).
  void set_report_header(bool on) {
    report_header_ = on;
    if (!on) heading_ = false;
  }
  // The first record's BEFORE groups have run.
  void before_groups_done() { before_done_ = true; }
  int line_number() const { return line_; }
  int page_number() const { return page_; }
  // The end of the run: a pending line written, the last screen page
  // acknowledged.
  void finish();
  void close();
  html_format &html() { return html_; }

 private:
  struct Cell {
    int column = 0;
    std::string value;
    bool numeric = false;
    bool filler = false;  // a registered column without an item
  };
  void start_page();
  void page_header();
  bool xml_report() const;
  void mark_link(const reports::print_item &it, const std::string &text, int at, int limit);
  void end_line();
  void write_line();
  void text_line();
  void html_pre_line(bool heading);
  void html_row_line();
  void html_heading_line(const std::string &text);
  void new_line();
  void break_if_due();
  void page_break(bool no_footer, bool no_header);
  std::string cell_markup(const Cell &c) const;

  report_desc report_;
  html_format html_;
  char html_kind_ = 0;
  bool open_ = false, screen_ = false;
  screen_window *window_ = nullptr;
  bool own_window_ = false;
  int width_ = 0;
  std::string line_text_;
  std::vector<int16_t> attrs_;
  std::vector<drill_template *> links_;
  std::vector<Cell> cells_;
  bool pending_ = false;
  bool unregistered_ = false;  // an item at a column that is no cell
  int column_ = 1;
  int line_ = 1;
  int page_ = 1;
  bool started_ = false;  // the first page's header has run
  bool in_page_ = false;  // page header or footer running
  bool heading_ = true;   // HTML heading mode
  bool report_header_ = false;
  bool before_done_ = false;
  bool break_due_ = false;  // the page passed its depth
};

RptOutput &rpt_output();

}  // namespace kor::reports
