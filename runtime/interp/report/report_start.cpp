// REPORT: the report's descriptor made and declared from its record, the
// output chosen and opened (with file handles released while the process
// has run out of them), the status message; the activation that every
// other report statement does first; the report slots.
#include <cerrno>
#include <cstdio>
#include <new>

#include "runtime/base/messages/fatal.h"
#include "runtime/base/messages/messages.h"
#include "runtime/base/install/tempfile.h"
#include "runtime/base/services/screen.h"
#include "runtime/interp/exec/operands.h"
#include "runtime/interp/frames/prog_frame.h"
#include "runtime/interp/report/report_internal.h"
#include "runtime/interp/report/report_statements.h"
#include "runtime/interp/run/fatal_reports.h"
#include "runtime/interp/text/text_values.h"
#include "runtime/optab/op_layout.h"

namespace kor {

namespace R = optab::report;
using namespace rstmt;

namespace {

// Brings a report to the point where it can be written to. start_report switches the program's
// active report, suspends the one active before, finds or makes the descriptor in the program's
// slot, evaluates the declaration's operands, picks the output and opens it. activate is the way
// in for statements that do not declare a report, and skips all this when the record is already
// the active one. The slot, p.active_report and p.default_report carry the state from one
// statement to the next.
constexpr int kLinesBound = 0, kColumnsBound = 300, kFontBound = 15;
constexpr size_t kTitleMax = 79, kFormMax = 29, kOutputMax = 259;
constexpr int32_t kDeclaredOutput = R::file | R::direct;
constexpr int kMsgPrinting = 10008, kMsgSpooling = 10009;

// The record's number indexes the program's slots from 0, so with 3 slots a number of 3 already
// aborts. The result points into report_slots and must not be kept across a resize of it.
void **slot_at(ProgFrame& p, uint32_t record) {
  uint32_t n = p.table.rec(record, R::size).get(R::number);
  if (n >= p.report_slots.size()) optab_error_abort();
  return &p.report_slots[n];
}

// A descriptor in a slot is not enough: it is stored before it is opened, so one whose opening
// failed can be there and still count as not open.
bool is_open(const report_desc *r) {
  return r->state != spool_state::none || r->printer_job || r->screen_report;
}

[[noreturn]] void not_started(const ProgFrame& p, uint32_t record) {
  uint32_t name = p.table.rec(record, R::size).get(R::name);
  if (!name) misc_error("There is no active unnamed report");
  misc_error("Report '%s' is not active", p.table.name(name).c_str());
}

int16_t bounded(uint32_t operand, int32_t bound) {
  return static_cast<int16_t>(operand_int(operand, bound));
}

// Step 4: a new descriptor with the declared geometry.
report_desc *new_report(const ot::Rec& rec, bool no_exit) {
  report_desc *r = new (std::nothrow) report_desc;
  if (!r) {
    if (no_exit) {
      errno = ENOMEM;
      return nullptr;
    }
    misc_error("Can't allocate memory (errno=%d)", ENOMEM);
  }
  r->flags = static_cast<int32_t>(rec.get(R::flags) & ~(kDeclaredOutput | R::only_referenced));
  r->body_depth = bounded(rec.get(R::depth), kLinesBound);
  r->page_length = bounded(rec.get(R::length), kLinesBound);
  r->width = bounded(rec.get(R::width), kColumnsBound);
  r->left_margin = bounded(rec.get(R::margin), kColumnsBound);
  // -1 stands for unlimited from here on. The constant is narrowed the same way as bounded narrows
  // the operand, so that the two compare equal.
  if (r->body_depth == static_cast<int16_t>(R::unlimited)) r->body_depth = -1;
  // The body may not be deeper than a page: length 60 and depth 66 give depth 60. An unlimited
  // depth stays -1, and a length of 0 or -1 limits nothing.
  if (r->page_length == static_cast<int16_t>(R::unlimited))
    r->page_length = -1;
  else if (r->page_length >= 1 && r->page_length < r->body_depth)
    r->body_depth = r->page_length;
  return r;
}

// Step 6: fonts, scales, colours, title and form type.
void declare(report_desc *r, const ot::Rec& rec) {
  r->default_font = bounded(rec.get(R::font), kFontBound);
  r->scale[0] = static_cast<float>(operand_num(rec.get(R::pitch)));
  r->scale[1] = static_cast<float>(operand_num(rec.get(R::point)));
  r->foreground = static_cast<uint32_t>(operand_int(rec.get(R::foreground), -1));
  r->background = static_cast<uint32_t>(operand_int(rec.get(R::background), -1));
  if (uint32_t t = rec.get(R::title)) r->title = expr_text(t, kTitleMax, true);
  if (uint32_t f = rec.get(R::form_type)) r->form_type = expr_text(f, kFormMax);
}

// Step 7: where the output goes; whether a message is due.
bool choose_output(report_desc *r, const ot::Rec& rec, bool declaration) {
  if (r->flags & RF_SCREEN) {
    report_globals().report_window = screen().state().current_window;
    return false;
  }
  // The output is already settled, as when a suspended report becomes active again: the
  // destination is not evaluated a second time and no message is due.
  if ((r->state != spool_state::none && !r->spool_name.empty()) || r->printer_job) return false;
  uint32_t dest = rec.get(R::destination);
  if (!dest || !declaration) {
    if (r->state == spool_state::none) r->spool_name.clear();
    return true;
  }
  // A destination that evaluates to blanks counts as none: neither the flags nor the names change.
  std::string name = expr_text(dest, kOutputMax);
  if (!name.empty()) {
    uint32_t declared = rec.get(R::flags) & kDeclaredOutput;
    r->flags |= static_cast<int32_t>(declared);
    if (declared & R::direct)
      r->printer_name = name;
    else
      r->spool_name = name;
  }
  return true;
}

// Step 8: report_open, releasing file handles while they run out.
int open_report(report_desc *r, bool no_exit) {
  int rc;
  while ((rc = report_open(r, r->title.c_str())) < 0 && errno == EMFILE && release_file_handle()) {
  }
  if (rc == 0) return 0;
  if (no_exit) return -1;
  // Kept now, because building the name below may change errno.
  int e = errno;
  std::string name = r->spool_name.empty() ? report_directory() : r->spool_name;
  misc_error("CAN'T CREATE SPOOL FILE '%s' (errno=%d)", name.c_str(), e);
}

// Step 9.
void show_started(const report_desc *r) {
  ScreenServices& s = screen();
  const char *title = r->title.empty() ? "<no title>" : r->title.c_str();
  if (r->flags & RF_DIRECT)
    s.message_line_fmt("%s: %s - %s", get_msg(kMsgPrinting), title, r->printer_name.c_str());
  else
    s.message_line_fmt("%s: %s - %s", get_msg(kMsgSpooling), r->spool_name.c_str(), title);
  s.state().status_message_shown = true;
}

}  // namespace

namespace rstmt {

uint32_t resolve_record(uint32_t record) {
  return record ? record : current_program()->default_report;
}

int start_report(uint32_t record, bool messages, bool no_exit, bool declaration) {
  ProgFrame& p = *current_program();
  ReportGlobals& g = report_globals();
  if (g.report_window && record != p.active_report) g.report_window = nullptr;
  // The old report is found through active_report, so it has to be suspended before that is
  // overwritten.
  if (p.active_report && p.active_report != record)
    if (report_desc *old = report_of_record(p.active_report)) report_suspend(old);
  p.active_report = record;
  if (!record) misc_error("No active report for report operation");
  ot::Rec rec = p.table.rec(record, R::size);
  if (!rec.get(R::name)) p.default_report = record;
  void **slot = slot_at(p, record);
  report_desc *r = static_cast<report_desc *>(*slot);
  if (!r) {
    if (!declaration) not_started(p, record);
    r = new_report(rec, no_exit);
    if (!r) return -1;
    *slot = r;
  }
  if (!declaration && !is_open(r)) misc_error("Report is not active");
  // Comes before the opening, which takes the title. A repeated REPORT passes through here too,
  // whereas the geometry is set just once, in new_report.
  if (declaration) declare(r, rec);
  // Asked before the opening, because afterwards the output could look settled and no message
  // would be due.
  bool message = choose_output(r, rec, declaration);
  // A suspended report passes is_open, since its state is not none, so it needs its own test to be
  // opened again.
  if (!is_open(r) || r->state == spool_state::suspended) {
    if (open_report(r, no_exit) < 0) return -1;
  }
  if (messages && message) show_started(r);
  return 0;
}

report_desc *activate(uint32_t record) {
  record = resolve_record(record);
  ProgFrame& p = *current_program();
  // With no_exit false a failure to open ends the run in misc_error, so the -1 result needs no
  // check here.
  if (!record || record != p.active_report) start_report(record, true, false, false);
  return report_of_record(record);
}

std::string expr_text(uint32_t chain, size_t max, bool controls) {
  char buf[1100];
  eval_to_text(chain, buf, sizeof buf);
  std::string s(buf);
  // Cut first, then trimmed, so a blank that the cut leaves at the end goes too: with max 29 and a
  // single blank in place 29, 28 characters remain.
  if (s.size() > max) s.resize(max);
  while (!s.empty() && (s.back() == ' ' || (controls && static_cast<unsigned char>(s.back()) < ' ')))
    s.pop_back();
  return s;
}

}  // namespace rstmt

report_desc *report_of_record(uint32_t record) {
  ProgFrame *p = current_program();
  if (!p || !record) return nullptr;
  return static_cast<report_desc *>(*slot_at(*p, record));
}

int ReportServices::report_start(uint32_t op) {
  ot::Rec r = current_program()->table.rec(op, 12);
  bool messages = r.get(oprec::op_report::no_message) == 0;
  // A nonzero on_error makes a failure to allocate or open come back as -1 instead of ending the
  // run.
  bool no_exit = r.get(oprec::op_report::on_error) != 0;
  return start_report(r.get(oprec::op_report::record), messages, no_exit, true);
}

bool ReportServices::report_started(uint32_t report) {
  report_desc *r = report_of_record(report);
  return r && is_open(r);
}

void ReportServices::set_report_property(uint32_t report, int code, double value) {
  report_desc *r = report_of_record(report);
  if (!r) return;
  switch (code) {
    case oprec::op_report_setting::FONT:
      r->default_font = static_cast<int16_t>(value);
      if (r->attr_reset < 0) r->attr_reset = 1;
      break;
    case oprec::op_report_setting::PITCH: r->scale[0] = static_cast<float>(value); break;
    case oprec::op_report_setting::POINT: r->scale[1] = static_cast<float>(value); break;
    case oprec::op_report_setting::PAGE_NUMBER: r->page_number = static_cast<int32_t>(value); break;
    default: break;
  }
}

}  // namespace kor
