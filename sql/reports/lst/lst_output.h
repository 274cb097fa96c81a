// The listing's three outputs behind one print line: the report window
// or a spool file through the report writer, or an HTML page through
// the page writer (preformatted lines with -h, a table with -H), with
// the page headings and the count of lines on the page.
#pragma once
#include <string>
#include <vector>

#include "runtime/base/report/report_records.h"
#include "sql/reports/html/html_page.h"
#include "sql/reports/lst/lst_layout.h"

namespace kor::reports {

// One line being built: its text and, for an HTML table, one cell per
// column where values start.
struct PrintLine {
  struct Cell {
    std::string value;
    bool used = false;
    bool numeric = false;
    bool bold = false;
  };
  std::string text;                     // kLineMax characters
  std::vector<drill_template *> links;  // per column
  std::vector<Cell> cells;
  bool bold_row = false;   // underline, subtotal and total rows
  bool span = false;       // one cell over every column
  bool span_left = false;  // the "Total " lines
  std::string span_text;

  void clear();
  // A value at a field's column (and in its cell).
  void put(const report_field *f, const std::string &value, bool numeric, bool bold = false);
  // A text at a column (no cell).
  void put_text(int column, const std::string &value);
  // The line as one spanning cell.
  void set_span(const std::string &value, bool left);
};

class LstOutput {
 public:
  // Opens the output named by the options for the title; failures end
  // the program with -1.
  void open(const std::string &title);
  // Prints the line (after a page heading when one is due) and clears it.
  void print(PrintLine &line);
  // The page is full: the next line starts a new one.
  void new_page() { line_ = page_length() + 1; }
  bool page_full() const { return line_ > page_length(); }
  // Keeps the next line on the current page (spool and HTML outputs).
  void hold_on_page();
  // A line started when the page heading was printed (0 before any).
  int page() const { return page_; }
  bool xml_report() const;
  bool screen() const { return screen_; }
  // The end of the listing: the last screen page acknowledged, the page
  // or report closed, the report window removed.
  void finish();
  void close();
  report_desc &report() { return report_; }
  html_format &html() { return html_; }
  // The column of a field's cell in an HTML table row.
  int cell_of(const report_field *f) const;
  int cell_count() const { return static_cast<int>(cell_columns_.size()); }

 private:
  int page_length() const;
  void heading();
  void text_line(const PrintLine &line);
  void html_text_line(const std::string &text);
  void html_row_line(const PrintLine &line);
  void html_headings();
  std::string cell_markup(const PrintLine::Cell &c, bool bold_row) const;

  report_desc report_;
  html_format html_;
  bool open_ = false;
  bool screen_ = false;
  char html_kind_ = 0;
  bool headings_ = true;
  int line_ = 0;
  int page_ = 0;
  int width_ = 0;  // of a printed line
  screen_window *window_ = nullptr;
  bool own_window_ = false;
  std::vector<int> cell_columns_;
};

LstOutput &lst_output();

}  // namespace kor::reports
