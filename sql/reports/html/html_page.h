// The HTML page writer both report runners use for -h and -H: the page's
// settings (built-in defaults, overridden by an html format file) and
// the operations that append one tag or one line at a time, opening the
// output file for appending and closing it again for each, so that the
// page on disk is complete up to the last operation.
#pragma once
#include <string>

namespace kor::reports {

inline constexpr int kHtmlLineMax = 2046;  // characters html_line writes of a line

struct html_format {
  std::string output_file;
  std::string format_file;
  int line_width = 0;
  bool font_open = false, pre_open = false, table_open = false;
  std::string page_color;
  std::string line;  // the line buffer, line_width blanks
  std::string heading_color, heading_font;
  int heading_size = 2;
  int table_border = 0;
  std::string table_color, table_font;
  int table_size = 0;
  std::string table_text_color;
  std::string footer_color, footer_font;
  int footer_size = 0;
};

void html_defaults(html_format &f);

// Reads the html format file: -1 when it cannot be opened, else 0.  A
// line whose key is none of the format's ends the program (through
// runner_end) with "Unsupported attribute format--" and the line.
int read_html_format(html_format &f, const std::string &path);

// A text of the runners' (a title, a line, a value) as the page shows
// it: '&', '<' and '>' written as entities.
std::string html_escape(const std::string &text);

// The page operations.  html_begin creates the file, -1 when it cannot
// (the runner reports it with the file's name, so that the failure is
// never silent); it escapes the title.
int html_begin(html_format &f, const std::string &title);
void html_body(html_format &f);
void html_heading(html_format &f, int size);
void html_heading_end(html_format &f, int size);
void html_break(html_format &f);
void html_center(html_format &f);
void html_center_end(html_format &f);
void html_font(html_format &f, const std::string &colour, const std::string &face, int size);
void html_font_end(html_format &f);
void html_pre(html_format &f);
void html_pre_end(html_format &f);
void html_table(html_format &f, int border, int spacing);
void html_table_end(html_format &f);
void html_row(html_format &f);
void html_row_end(html_format &f);
// The markup as it is (at most 2046 characters) and a newline; the line
// buffer is blanked.
void html_line(html_format &f, const std::string &markup);
void html_clear_line(html_format &f);
void html_end(html_format &f);

}  // namespace kor::reports
