// Moving down the page: the page break with its footer and header
// procedures, SKIP, SKIP TO and NEED; SECTION of a full XML report; REPORT
// FINISHED and the end of a program's reports.
#include <algorithm>

#include "runtime/base/services/screen.h"
#include "runtime/interp/exec/operands.h"
#include "runtime/interp/frames/prog_frame.h"
#include "runtime/interp/report/report_internal.h"
#include "runtime/interp/report/report_statements.h"
#include "runtime/interp/run/exit_hooks.h"
#include "runtime/interp/run/fatal_reports.h"
#include "runtime/interp/run/run_hooks.h"
#include "runtime/base/install/paths.h"
#include "runtime/base/report/xml_report.h"
#include "runtime/optab/op_layout.h"

namespace kor {

namespace R = optab::report;
using namespace rstmt;

namespace {

// Carries out the statements that move a report down or end it. Output passes through the pending
// line: text waiting in the buffer is written before a footer, a new page, a skip or the close.
// Headers and footers are ordinary program procedures run through a hook, and RF_HEAD_FOOT is set
// while they run so that their own printing and skipping does not start another page break or
// footer. In full XML the current section is saved around them and declared again afterwards.
constexpr int kCountBound = 999;
constexpr size_t kSectionMax = 198;
constexpr const char *kFooterPath = "/page_footer", *kHeaderPath = "/page_header";

uint32_t proc_of(uint32_t record, optab::Field f) {
  return current_program()->table.rec(record, R::size).get(f);
}

void run_procedure(uint32_t proc) {
  // With no hook installed the header or footer is passed over without a report.
  if (run_hooks().do_procedure) run_hooks().do_procedure(proc);
}

// One line ended.
void end_line(report_desc *r) { check_write(r, report_newlines(r, 1)); }

bool section_hidden(report_desc *r) {
  xml_section *s = xml_find_section(r, r->section_path, false);
  // A section that is not found counts as visible.
  return s && (s->flags & (XS_HIDDEN | XS_IN_HIDDEN));
}

void run_header(report_desc *r, uint32_t record) {
  uint32_t proc = proc_of(record, R::header_proc);
  if (!proc) return;
  r->flags |= RF_HEAD_FOOT | RF_PAGE_HEADER;
  // A copy, because declaring the header's section replaces the report's current one.
  std::string saved = r->section_path;
  if (full_xml(r)) declare_section(r, kHeaderPath, "page_header");
  run_procedure(proc);
  if (full_xml(r)) {
    declare_section(r, saved, "");
    xml_enter_section(r, r->section_path, false);
  }
  // Clearing RF_NOTHING_YET lets the next page break print its footer; run_footer leaves the
  // footer out while the flag is set.
  r->flags &= ~(RF_HEAD_FOOT | RF_PAGE_HEADER | RF_NOTHING_YET);
  print_column() = 1;
}

// The report's line count in the body, outside headers and footers.
bool beyond_depth(const report_desc *r) {
  return r->body_depth > 0 && !(r->flags & RF_HEAD_FOOT) && r->line > r->body_depth;
}

}  // namespace

namespace rstmt {

void write_failed(const report_desc *r) {
  misc_error("Error writing to spool file - %s", r->spool_name.c_str());
}

bool write_pending_line(report_desc *r) {
  // Writes the text but does not end the line; skip_lines relies on this, as the first line it
  // ends is the pending one.
  if (!(r->flags & RF_LINE_TEXT)) return false;
  check_write(r, report_line_out(r));
  return true;
}

void put_pending_line(report_desc *r) {
  if (write_pending_line(r)) end_line(r);
}

void declare_section(report_desc *r, const std::string& path, const std::string& label) {
  xml_define_section(r, path, 0, 0, 0, 0, label);
}

void run_footer(report_desc *r, uint32_t record, bool no_footer) {
  // The body's last line has to go out before the footer procedure prints into the same buffer.
  put_pending_line(r);
  uint32_t proc = proc_of(record, R::footer_proc);
  if (!no_footer && proc && !(r->flags & RF_NOTHING_YET)) {
    r->flags |= RF_HEAD_FOOT;
    std::string saved = r->section_path;
    if (full_xml(r)) declare_section(r, kFooterPath, "page_footer");
    run_procedure(proc);
    if (full_xml(r)) declare_section(r, saved, "");
    r->flags &= ~RF_HEAD_FOOT;
  }
  print_column() = 1;
}

void page_break(report_desc *r, uint32_t record, bool no_header, bool no_footer, bool soft) {
  if (full_xml(r)) {
    if (r->flags & RF_SUB_SECTION) declare_section(r, r->section_path, "");
    // An automatic break inside a hidden section is dropped before the footer runs; a break asked
    // for by statement passes soft as false and goes ahead.
    if (soft && section_hidden(r)) return;
  }
  run_footer(r, record, no_footer);
  // The footer procedure may have left text of its own in the line, which belongs to the page
  // being closed.
  put_pending_line(r);
  check_write(r, report_page(r, soft ? 1 : 0));
  if (!no_header) run_header(r, record);
  print_column() = 1;
}

void skip_lines(report_desc *r, uint32_t record, int n, bool to) {
  write_pending_line(r);
  bool head_foot = r->flags & RF_HEAD_FOOT;
  if (to) {
    // In the body of a report with a depth, a target below that depth is not skipped to: with
    // depth 60, SKIP TO 70 only runs the footer.
    if (head_foot || n <= r->body_depth || r->body_depth <= 0) {
      if (n < r->line && !head_foot) run_footer(r, record, false);
      if (r->flags & RF_FULL_PAGE) {
        r->line = static_cast<int16_t>(n);
        report_select_page_line(r, n);
      } else if (full_xml(r)) {
        check_write(r, xml_newlines(r, n, true));
      } else {
        while (r->line < n) end_line(r);
      }
    } else {
      run_footer(r, record, false);
    }
  } else {
    for (int i = 0; i < n; i++) {
      end_line(r);
      if (!full_xml(r) && beyond_depth(r)) break;
    }
  }
  print_column() = 1;
  r->attr_reset = -1;
}

}  // namespace rstmt

void ReportServices::report_page_break(uint32_t op) {
  optab::Rec o = current_program()->table.rec(op, 9);
  report_desc *r = activate(o.get(oprec::op_page::report));
  uint32_t flags = o.get(oprec::op_page::flags);
  page_break(r, current_program()->active_report, flags & oprec::op_page::NO_HEADER,
             flags & oprec::op_page::NO_FOOTER, false);
}

void ReportServices::report_skip(uint32_t op) {
  optab::Rec o = current_program()->table.rec(op, 12);
  report_desc *r = activate(o.get(oprec::op_skip::report));
  uint32_t count = o.get(oprec::op_skip::lines);
  // A SKIP without a count operand ends one line.
  int n = count ? operand_int(count, kCountBound) : 1;
  skip_lines(r, current_program()->active_report, n, o.get(oprec::op_skip::to) != 0);
}

// A report without a body depth never breaks its page for NEED.
void ReportServices::report_need(uint32_t op) {
  optab::Rec o = current_program()->table.rec(op, 12);
  report_desc *r = activate(o.get(oprec::op_need::report));
  int n = operand_int(o.get(oprec::op_need::lines), kCountBound);
  if (r->body_depth > 0 && r->line + n - 1 > r->body_depth)
    page_break(r, current_program()->active_report, false, false, true);
}

void ReportServices::report_section(uint32_t op) {
  optab::Rec o = current_program()->table.rec(op, 12);
  report_desc *r = activate(o.get(oprec::op_section::report));
  if (!full_xml(r)) return;
  uint32_t def = o.get(oprec::op_section::record);
  std::string path;
  optab::Rec d;
  if (def) {
    d = current_program()->table.rec(def, optab::section::size);
    // Read with far more room than a path may have, because expr_text cuts at its limit and an
    // overlong path would otherwise slip through shortened.
    path = expr_text(d.get(optab::section::name), 1100);
    if (path.size() > kSectionMax) misc_error("Report section path too long");
  } else {
    // SECTION without a record goes up one level. A path with a single separator, such as "/body",
    // is already at the top and stays; "/body/part" has two and moves up.
    if (std::count_if(r->section_path.begin(), r->section_path.end(),
                      [](char c) { return c == '/' || c == '\\'; }) <= 1)
      return;
    path = "..";
  }
  // A path without a leading separator is taken relative to the current section, which is why the
  // length is checked again once the two are joined.
  if (path.empty() || (path[0] != '/' && path[0] != '\\')) path = r->section_path + "/" + path;
  path = normalise_path(path);
  // The cast keeps bytes above 127 from reaching tolower as negative values, for which it is
  // undefined.
  for (char& c : path) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  while (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  if (path.size() > kSectionMax) misc_error("Report section path too long");
  int flags = 0;
  uint32_t fg = 0, bg = 0, third = 0;
  std::string label;
  if (def) {
    flags = static_cast<int>(d.get(optab::section::flags));
    fg = static_cast<uint32_t>(operand_int(d.get(optab::section::foreground), -1));
    bg = static_cast<uint32_t>(operand_int(d.get(optab::section::background), -1));
    third = static_cast<uint32_t>(operand_int(d.get(optab::section::scale), -1));
    if ((flags & optab::section::has_style_class) && d.get(optab::section::style_class))
      label = expr_text(d.get(optab::section::style_class), 39);
  }
  xml_define_section(r, path, flags & 3, fg, bg, third, label);
}

// REPORT FINISHED of one record: a line still holding text is written,
// the writer closes the report, its slot is emptied.
static void finish_report(ProgFrame& p, uint32_t record) {
  // Done even when the report was never started, so later statements do not fall back on a
  // finished record.
  if (record == p.default_report) p.default_report = 0;
  report_desc *r = report_of_record(record);
  if (r) {
    if (r->line_chars && (r->flags & RF_LINE_TEXT)) {
      // A suspended report has to be opened again before its waiting line can be written.
      if (r->state == spool_state::suspended) check_write(r, report_open(r, r->title.c_str()));
      put_pending_line(r);
    }
    // Copied now, since the descriptor is deleted before the screen is dealt with.
    bool screen_report = r->screen_report;
    report_close(r);
    // The slot is emptied before the delete, so the table of reports does not keep a dangling
    // pointer.
    p.report_slots[p.table.rec(record, R::size).get(R::number)] = nullptr;
    delete r;
    ReportGlobals& g = report_globals();
    if (screen_report && g.report_window) {
      g.report_window = nullptr;
      ScreenServices& s = screen();
      s.message_line("Report finished");
      s.state().status_message_shown = true;
      s.flush_message_line();
    }
  }
  p.active_report = 0;
}

void ReportServices::report_finish(uint32_t report) {
  ProgFrame& p = *current_program();
  if (uint32_t record = resolve_record(report)) finish_report(p, record);
  p.active_report = 0;
}

void finish_program_reports() {
  ProgFrame *p = current_program();
  // The report records are read from the program's table, so this has to run while the table is
  // still loaded.
  if (!p || !p->loaded()) return;
  p->table.walk(p->table.head(optab::header::first_report), R::size, R::next,
                [&](const optab::Rec& rec) {
                  // Records whose report was not started, or is already finished, have no
                  // descriptor and are passed over.
                  if (report_of_record(rec.offset())) finish_report(*p, rec.offset());
                });
  p->active_report = 0;
  p->default_report = 0;
}

void suspend_program_report() {
  ProgFrame *p = current_program();
  if (!p) return;
  if (report_desc *r = report_of_record(p->active_report)) report_suspend(r);
  p->active_report = 0;
}

void install_report_statements() {
  // Static because its address is registered and must stay valid after this function returns.
  static ReportServices services;
  set_report_services(&services);
  add_cleanup_hook(cleanup_program, finish_program_reports);
}

}  // namespace kor
