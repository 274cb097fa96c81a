// Opening a report: the XML mode and live view, the geometry, the output
// (report window, printer, a suspended or named file, a numbered spool
// file), the line buffers and the head.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "runtime/base/report/print_link.h"
#include "runtime/base/report/report_internal.h"
#include "runtime/base/report/style_sheet.h"
#include "runtime/base/report/xml_report.h"
#include "runtime/base/services/screen.h"

namespace kor {

// Text or XML, and whether the report is shown while it is written.
static void choose_kind(report_desc *r, int mode) {
  ReportGlobals& g = report_globals();
  // Mode 0 forces text even on a report that asked for XML, and text has no live view.
  if (mode == 0 || (r->flags & RF_TEXT)) {
    r->flags = (r->flags & ~(RF_LIVE_VIEW | RF_FULL_XML)) | RF_TEXT;
    return;
  }
  if (g.report_window || (r->flags & RF_SCREEN)) {
    // The window is given up here because choose_output would otherwise open the report on it
    // instead of on a spool file.
    g.report_window = nullptr;
    r->flags |= RF_LIVE_VIEW;
  } else if (!(r->flags & (RF_DIRECT | RF_NO_VIEW)) && (mode & 2)) {
    r->flags |= RF_LIVE_VIEW;
  }
  // Batch mode overrides both reasons for a view above.
  if (report_batch_mode()) r->flags &= ~RF_LIVE_VIEW;
  if (r->flags & RF_LIVE_VIEW) {
    // Whoever finds the view free claims it; a later report just loses its flag and is spooled.
    // The claim is released in report_close, or when the viewer fails to start.
    if (g.live_view_open)
      r->flags &= ~RF_LIVE_VIEW;
    else
      g.live_view_open = true;
  }
  // RF_SCREEN makes report_view_end delete the spool file and style sheet. Mode 2 alone therefore
  // shows the report and discards it, while mode 3 shows and keeps it.
  if ((r->flags & RF_LIVE_VIEW) && !(mode & 1)) r->flags |= RF_SCREEN;
  r->view_time = 0;
  r->view_started = false;
}

static void choose_geometry(report_desc *r) {
  screen_window *w = report_globals().report_window;
  // The page length must be settled before the body depth, which is derived from it. A window of
  // height 24 gives length 23 and depth 17; a length of 5 leaves nothing after taking off 6, so
  // the depth is 5 as well.
  if (r->page_length <= 0) r->page_length = static_cast<int16_t>(w ? w->height - 1 : 0);
  if (r->page_length < 0) r->page_length = 0;
  if (r->body_depth == 0) {
    if (r->page_length > 0)
      r->body_depth = static_cast<int16_t>(r->page_length - 6 > 0 ? r->page_length - 6
                                                                   : r->page_length);
    else
      r->body_depth = static_cast<int16_t>(default_body_depth());
  }
  if (r->width <= 0) r->width = static_cast<int16_t>(w && w->width > 0 ? w->width : 132);
}

static int open_screen(report_desc *r) {
  ScreenServices& s = screen();
  s.flush_message_line();
  r->window = report_globals().report_window;
  r->screen_report = true;
  r->fd = -1;
  // No descriptor is held, so report_close recognises this report by screen_report and not by its
  // state.
  r->state = spool_state::none;
  s.set_window_cursor(r->window, 0, 0);
  s.clear_window(r->window);
  s.refresh_window(r->window);
  return 0;
}

int spool_instead() {
  ScreenServices& s = screen();
  // In batch mode nobody can answer, so spooling goes ahead after a message. Otherwise only the
  // answer 1 spools.
  if (s.batch_mode()) {
    s.message_line("Spooling instead!");
    return 0;
  }
  if (s.confirm_box("Spool Confirmation", 0, "Spool instead?", false, false) == 1) return 0;
  errno = ENOENT;
  return -1;
}

// 1 when the report now prints directly, 0 to spool it, -1 on "no".
static int open_printer(report_desc *r) {
  ReportPrinting& p = report_printing();
  if (p.printer_open_report(r->printer_name, r->page_length, r->width, r->form_type) < 0) {
    if (spool_instead() < 0) return -1;
    // Without the flag write_head gives the spool file its head and report_close treats it as a
    // file.
    r->flags &= ~RF_DIRECT;
    return 0;
  }
  // The report owns the detached job from here on, until report_close or the destructor frees it.
  r->printer_job = p.printer_detach();
  r->fd = -1;
  r->state = spool_state::none;
  report_globals().direct_report = r;
  return 1;
}

static int take_fd(report_desc *r, int fd) {
  if (fd < 0) return -1;
  r->fd = fd;
  r->state = spool_state::open;
  return 0;
}

static int open_numbered(report_desc *r) {
  // Direct printing without a printer name becomes plain spooling. An XML report with a name keeps
  // the flag, so report_close can print the finished file.
  if ((r->flags & RF_DIRECT) && r->printer_name.empty()) r->flags &= ~RF_DIRECT;
  std::string path;
  if (take_fd(r, create_numbered_spool(report_directory(), is_xml(r), path)) < 0) return -1;
  r->spool_name = path;
  report_globals().last_spool = path;
  if (is_xml(r)) {
    // The new name ends in SPOOL_XML_EXT, which is exchanged for the other extension. A file left
    // under that name by an earlier report with the same number is removed.
    std::string acl = path.substr(0, path.size() - std::char_traits<char>::length(SPOOL_XML_EXT)) +
                      SPOOL_ACL_EXT;
    unlink(acl.c_str());
  }
  return 0;
}

// A suspended report: reopened by name and appended to.
static int reopen_suspended(report_desc *r) {
  // Opened without O_TRUNC, so the part already written survives; the seek then makes new output
  // follow it.
  if (take_fd(r, open_report_file(r->spool_name, O_RDWR)) < 0) return -1;
  if (lseek(r->fd, 0, SEEK_END) < 0) return -1;
  return 0;
}

static void allocate_lines(report_desc *r) {
  // Only a FULL-PAGE report buffers a whole page: 60 lines of width 80 take 60 * 82 = 4920 cells.
  // Others need one line.
  size_t lines = (r->flags & RF_FULL_PAGE) && r->page_length > 0
                     ? static_cast<size_t>(r->page_length) : 1;
  // Must stay equal to columns() in report_lines.cpp, which computes the line offsets.
  size_t cols = static_cast<size_t>(r->width) + 2;
  if (r->page_chars.size() != lines * cols) {
    r->page_chars.assign(lines * cols, ' ');
    r->page_attrs.assign(lines * cols, 0);
    r->page_fields.assign(lines * cols, nullptr);
  }
  r->line_chars = r->page_chars.data();
  r->line_attrs = r->page_attrs.data();
  r->line_fields = r->page_fields.data();
}

static void clear_all_lines(report_desc *r) {
  std::fill(r->page_chars.begin(), r->page_chars.end(), ' ');
  std::fill(r->page_attrs.begin(), r->page_attrs.end(), r->default_font);
  std::fill(r->page_fields.begin(), r->page_fields.end(), nullptr);
  // This drops RF_NOTHING_YET as well, so report_open sets it again further down.
  r->flags &= ~(RF_NOTHING_YET | RF_LINE_TEXT);
}

static int choose_output(report_desc *r) {
  ReportGlobals& g = report_globals();
  if (g.report_window) return open_screen(r);
  // A program that may not print directly loses the flag here, before the printer branch looks at
  // it.
  if (r->flags & RF_DIRECT && !g.direct_printing) r->flags &= ~RF_DIRECT;
  if (!is_xml(r) && (r->flags & RF_DIRECT)) {
    if (r->printer_job) return report_printing().printer_resume(r->printer_job);
    int rc = open_printer(r);
    // A result of 0 falls through to the spool file; only a refusal or a running print job returns
    // here.
    if (rc != 0) return rc > 0 ? 0 : -1;
  }
  if (!r->spool_name.empty())
    return take_fd(r, open_report_file(r->spool_name, O_RDWR | O_CREAT | O_TRUNC));
  return open_numbered(r);
}

static int write_head(report_desc *r, const char *title) {
  if (!is_xml(r)) {
    // Plain files, direct printing and the report window get no head.
    if (r->flags & (RF_PLAIN | RF_DIRECT) || r->screen_report) return 0;
    return report_header(r, title);
  }
  if (!(r->flags & RF_FULL_XML) && write_basic_xsl(r) < 0) return -1;
  if (report_header(r, title) < 0) return -1;
  std::string xsl = style_sheet_path(r->spool_name);
  bool found = false;
  // The form type is tried first, and the title only when that finds no style sheet.
  if (has_form_type(r))
    found = find_custom_xsl(r, xsl, r->form_type) > 0;
  if (!found && title && *title) find_custom_xsl(r, xsl, title);
  return 0;
}

int report_header(report_desc *r, const char *title) {
  // The title may be the report's own (r->title), so it is copied before
  // r->title is set from it.
  std::string given(title ? title : "");
  title = given.c_str();
  r->title = given.substr(0, REPORT_TITLE_MAX);
  r->highest_line = 0;
  r->widest_line = 0;
  if (is_xml(r)) return report_xml_head(r, title);
  char geometry[32];
  std::snprintf(geometry, sizeof geometry, "%d,%d\n", r->page_length, r->width);
  // The first byte marks the report as being written until patch_text_head replaces it. That
  // function finds the page digits right after the second LF, so title, geometry and digits must
  // keep this order.
  std::string head(1, SPOOL_WRITING);
  head += r->title;
  head += '\n';
  head += geometry;
  head += std::string(SPOOL_PAGE_DIGITS, '0') + "\n";
  if (has_form_type(r))
    head += r->form_type;
  head += '\n';
  head += std::string(SPOOL_RULE_BLANKS, ' ') + "\n";
  head += static_cast<char>(SPOOL_FF);
  return report_put_str(r, head);
}

int report_open(report_desc *r, const char *title_text) {
  // Copied, since the header sets r->title, which the text may be.
  std::string given(title_text ? title_text : "");
  const char *title = title_text ? given.c_str() : nullptr;
  r->write_buffer.clear();
  r->write_used = 0;
  r->run_count = 0;
  int mode = xml_report_mode();
  report_globals().xml_mode = mode;
  // A resumed report skips everything below, so its line and page counters, buffers and flags
  // carry on as they were.
  if (r->state == spool_state::suspended && !r->spool_name.empty()) return reopen_suspended(r);
  if (r->state == spool_state::none) choose_kind(r, mode);
  choose_geometry(r);
  if (choose_output(r) < 0) return -1;
  // The buffers are sized from the width and page length, so choose_geometry has to run first.
  allocate_lines(r);
  r->line = 1;
  r->page_number = 1;
  r->pages = 1;
  r->attr_reset = 0;
  r->current_attr = 0;
  clear_all_lines(r);
  if (write_head(r, title) < 0) return -1;
  // Set only after the buffers are cleared and the head is written, so that a first report_page
  // makes no break.
  r->flags = (r->flags & RF_KEPT_AT_OPEN) | RF_NOTHING_YET;
  if (is_full_xml(r)) xml_define_section(r, "/detail", 0, 0, 0, 0, "");
  // The current attribute starts at 0, so a different default font has to be written before any
  // text.
  if (r->default_font != 0 && report_attr(r, r->default_font) < 0) return -1;
  return 0;
}

}  // namespace kor
