// The report writer: opening a report on a spool file, an output file, a
// printer or the report window, writing its lines and pages, and closing
// it.  Text spools and XML reports share these calls; the XML side is in
// xml_report.h and the style sheets in style_sheet.h.
#pragma once
#include <cstdint>
#include <string>

#include "runtime/base/report/report_records.h"

namespace kor {

// Process-wide state of the writer.
struct ReportGlobals {
  screen_window *report_window = nullptr;  // where the next report writes
  report_desc *direct_report = nullptr;    // the report printing directly
  bool live_view_open = false;             // one live view at a time
  int default_depth = 0;                   // KORDEFDEPTH, 0 until read
  std::string last_spool;                  // the last spool file made
  int xml_mode = 0;                        // the mode read at the last open
  bool direct_printing = false;            // only the runtime engine prints directly
  int spool_numbers = SPOOL_NUMBERS;       // numbers tried for a spool name (tests shrink it)
};
ReportGlobals& report_globals();

// The runtime engine allows direct printing at start-up; every other
// program spools whatever the report asks for.
void set_report_direct_printing(bool on);

// 0, or -1 with errno set.
int report_open(report_desc *r, const char *title);
int report_header(report_desc *r, const char *title);
int report_line_out(report_desc *r);
int report_newlines(report_desc *r, int n);
// A page break; on the screen 1 when the user refused the acknowledgement.
int report_page(report_desc *r, int soft);
void report_clear_line(report_desc *r);
void report_close(report_desc *r);
int report_attr(report_desc *r, int attr);
int report_putc(report_desc *r, int c, bool compressible);
int report_puts(report_desc *r, const char *s);
int report_put_text(report_desc *r, const char *s);
int report_flush(report_desc *r);
int report_screen_line(report_desc *r);
// 0 to spool a report that cannot be printed, -1 not to (errno 2).
int spool_instead();

// A report that another one displaces: its file is closed, and the next
// report_open reopens it by name and appends.
int report_suspend(report_desc *r);

// FULL-PAGE reports: makes the page line `line` the current one (a line
// outside 1..page length gives 1).
void report_select_page_line(report_desc *r, int line);

// The numbered spool directory: REPORTDIR, else <data dir>/reports when it
// exists, else the data directory; it ends in '/'.
std::string report_directory();

// Creates the next free numbered spool file in dir ("#Pnnnnn", or
// "nnnnn.xml" when xml); the descriptor and its path, or -1 with errno.
int create_numbered_spool(const std::string& dir, bool xml, std::string& path);

// The body depth used when a report declares none.
int default_body_depth();

}  // namespace kor
