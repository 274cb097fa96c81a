// Built-ins over the services of the runtime library: mail, DDE, the
// directory scan, the report functions (line, page, drill-down level,
// XML), and the OLE functions, which drop their arguments and answer the
// empty result.  Failures of a service come back as its 0, -1 or empty
// result, never as an error of the run.
#include "runtime/base/os/dde.h"
#include "runtime/base/os/dir_scan.h"
#include "runtime/base/os/mail.h"
#include "runtime/base/os/small_services.h"
#include "runtime/base/install/user.h"
#include "runtime/base/report/report.h"
#include "runtime/base/report/xml_report.h"
#include "runtime/interp/builtins/builtin_call.h"
#include "runtime/interp/frames/prog_frame.h"
#include "runtime/interp/run/fatal_reports.h"
#include "runtime/interp/run/run_options.h"

namespace kor::builtin {

namespace {

namespace ot = optab;

// The type word for answers that are a success flag or a small service number.
constexpr type_word kFlagWord = 0x2080;
// Turns the services' convention round: 0 means success there, 1 means success to the program. A
// result of -1 or 5 both give 0, so the error number is lost.
double ok_when_zero(int r) { return r == 0 ? 1 : 0; }

// Mail.
void do_mail(BuiltinCall& c) { set_number(c, has_mail() ? 1 : 0); }

// The length travels with the text, so the service needn't look for its end.
void do_mail_start(BuiltinCall& c) {
  CText<511> subject(c, 0, true, kKeep);
  set_number(c, ok_when_zero(mail_start(subject.s, subject.n)), kFlagWord);
}
void do_mail_add_line(BuiltinCall& c) {
  CText<8000> line(c, 0, true, kKeep);
  set_number(c, ok_when_zero(mail_add_line(line.s, line.n)), kFlagWord);
}
// Arguments 2 and 4 are switches, where a nonzero number means on; argument 3 is passed on as a
// number.
void do_mail_attach(BuiltinCall& c) {
  CText<259> path(c, 0);
  CText<259> shown(c, 1);
  int r = mail_attach(path.s, path.n, shown.s, shown.n, lng(c, 2) != 0, lng(c, 3), lng(c, 4) != 0);
  set_number(c, ok_when_zero(r), kFlagWord);
}
void do_mail_send(BuiltinCall& c) {
  CText<259> to(c, 0);
  set_number(c, ok_when_zero(mail_send(to.s, to.n, lng(c, 1) != 0, lng(c, 2) != 0)), kFlagWord);
}
// Answers 1 in each case, as nothing is taken back from mail_cancel.
void do_mail_cancel(BuiltinCall& c) {
  mail_cancel();
  set_number(c, 1);
}
void do_mail_logon(BuiltinCall& c) {
  CText<259> profile(c, 0);
  CText<259> password(c, 1);
  set_number(c, ok_when_zero(mail_logon(profile.s, profile.n, password.s, password.n)), kFlagWord);
}
// The service's own number is the answer here, not turned round by ok_when_zero; do_mail_at_end
// does the same.
void do_mail_logoff(BuiltinCall& c) { set_number(c, mail_logoff()); }
void do_mail_read(BuiltinCall& c) { set_number(c, ok_when_zero(mail_read()), kFlagWord); }
void do_mail_read_line(BuiltinCall& c) { set_c_text(c, mail_read_line()); }
void do_mail_at_end(BuiltinCall& c) { set_number(c, mail_at_end()); }

// DDE.
void do_can_dde(BuiltinCall& c) { set_number(c, stub_true()); }

// The conversation number is the answer, and later DDE calls take such a number as argument 0.
void do_dde_initiate(BuiltinCall& c) {
  CText<99> service(c, 0);
  CText<99> topic(c, 1);
  int conversation = dde_initiate(service.s, service.n, topic.s, topic.n);
  set_number(c, conversation, kFlagWord);
  // Checked last, after the conversation has been asked for and the answer set, so a batch run
  // still makes the DDE call before misc_error.
  if (run_settings().batch) misc_error("DDE-INIT() in batched program");
}
// A failed request gives the empty text, the same as an empty answer.
void do_dde_request(BuiltinCall& c) {
  CText<79> item(c, 1);
  char answer[512];
  if (!dde_request(lng(c, 0), item.s, item.n, answer, sizeof answer)) return set_c_text(c, "", TL_STRING);
  // The count stops at 511, so an answer that fills the buffer without a NUL isn't read past its
  // end.
  int n = 0;
  while (n < 511 && answer[n]) ++n;
  set_copied_text(c, answer, n, TL_STRING);
}
void do_dde_poke(BuiltinCall& c) {
  CText<79> item(c, 1);
  CText<511> data(c, 2);
  set_number(c, dde_poke(lng(c, 0), item.s, item.n, data.s, data.n), kFlagWord);
}
void do_dde_execute(BuiltinCall& c) {
  CText<511> command(c, 1);
  set_number(c, dde_execute(lng(c, 0), command.s, command.n), kFlagWord);
}
// Answers 1 whatever number was given, as dde_terminate's outcome isn't looked at.
void do_dde_terminate(BuiltinCall& c) {
  dde_terminate(lng(c, 0));
  set_number(c, 1, kFlagWord);
}
void do_dde_error(BuiltinCall& c) { set_number(c, dde_last_error(), 0x2500); }

// The directory scan that start_dir_search opened.
void do_finish_dir_search(BuiltinCall& c) {
  dir_close();
  set_number(c, 1);
}
// The empty text marks the end of the scan, so a caller can loop until it gets one. A name is cut
// at 259 characters.
void do_next_dir_entry(BuiltinCall& c) {
  const char *name = dir_next();
  if (!name) return set_c_text(c, "");
  int n = 0;
  while (n < 259 && name[n]) ++n;
  set_copied_text(c, name, n);
}

// The report of a report argument, or of the active report without one;
// nullptr when there is none.
report_desc *report_of(const BuiltinCall& c) {
  ProgFrame *p = current_program();
  if (!p) return nullptr;
  uint32_t record = 0;
  // An argument, even a bad one, rules out the active report: passing 0 yields no report, not the
  // active one.
  if (c.argc > 0) {
    double v = num(c, 0);
    // The range is tested before the cast, since converting a negative or too large double to
    // uint32_t is undefined. 16777215 passes and 16777216 becomes 0. A fraction such as 0.5 also
    // turns into 0 and is caught by the test below.
    record = v > 0 && v < 16777216.0 ? static_cast<uint32_t>(v) : 0;
  } else {
    record = p->active_report;
  }
  if (!record) return nullptr;
  // Two steps: the record's offset leads to the report's number, and that number indexes the
  // program's report_slots.
  uint32_t number = p->table.rec(record, ot::report::size).get(ot::report::number);
  if (number >= p->report_slots.size()) return nullptr;
  // The slot itself may hold nullptr, so callers test the result even when the record was good.
  return static_cast<report_desc *>(p->report_slots[number]);
}

// spool_file_name: the printer of a report printed directly, else the
// spool file's name after its directory; not copied.
void do_spool_file_name(BuiltinCall& c) {
  report_desc *r = report_of(c);
  if (!r) return set_c_text(c, "");
  if (r->flags & 0x1000)
    return set_text(c, r->printer_name.data(), static_cast<int>(r->printer_name.size()));
  const std::string& s = r->spool_name;
  // Either kind of slash ends the directory. In "/tmp/rep1" the last one is at 4, so the name
  // starts at 5 and has 9 - 5 = 4 characters. A name without a slash is given whole.
  size_t slash = s.find_last_of("/\\");
  size_t start = slash == std::string::npos ? 0 : slash + 1;
  // The answer points into the report's spool_name, so it holds only while that string is left
  // unchanged.
  set_text(c, s.data() + start, static_cast<int>(s.size() - start));
}

// A missing report answers 0, as it does in do_page_no.
void do_line_no(BuiltinCall& c) {
  report_desc *r = report_of(c);
  set_number(c, r ? r->line : 0);
}
void do_page_no(BuiltinCall& c) {
  report_desc *r = report_of(c);
  set_number(c, r ? r->page_number : 0);
}
void do_drill_down_level(BuiltinCall& c) { set_number(c, 0); }
void do_report_is_xml(BuiltinCall& c) {
  report_desc *r = report_of(c);
  // Without a report the mode alone decides. A report whose flag bit 1 is set answers 0 even when
  // the XML mode is on.
  set_number(c, xml_report_mode() != 0 && !(r && (r->flags & 0x1)) ? 1 : 0);
}

// OLE: no effect; the arguments go and the row's empty result comes.
void do_ole(BuiltinCall& c) {
  // One handler serves codes 162 to 177, and 168 is the one whose empty result is a text; the
  // others answer 0.
  if (c.code == 168) return set_c_text(c, "");
  set_number(c, 0);
}
void do_can_ole(BuiltinCall& c) { set_number(c, 0); }

}  // namespace

// The OLE codes have rows of their own although they share do_ole, which tells them apart by
// c.code.
const BuiltinHandlerRow kServiceBuiltins[] = {
    {27, do_finish_dir_search}, {46, do_line_no},         {51, do_mail},
    {60, do_next_dir_entry},    {63, do_page_no},         {81, do_spool_file_name},
    {135, do_can_dde},
    {136, do_mail_add_line},    {137, do_mail_cancel},    {138, do_mail_send},
    {139, do_mail_start},       {140, do_dde_initiate},   {141, do_dde_request},
    {142, do_dde_poke},         {143, do_dde_execute},    {144, do_dde_terminate},
    {151, do_mail_logon},       {152, do_mail_logoff},    {153, do_mail_read},
    {154, do_mail_read_line},   {155, do_mail_at_end},    {156, do_dde_error},
    {160, do_drill_down_level}, {161, do_can_ole},        {162, do_ole},
    {163, do_ole},              {164, do_ole},            {165, do_ole},
    {166, do_ole},              {167, do_ole},            {168, do_ole},
    {169, do_ole},              {170, do_ole},            {171, do_ole},
    {172, do_ole},              {173, do_ole},            {174, do_ole},
    {175, do_ole},              {176, do_ole},            {177, do_ole},
    {184, do_mail_attach},      {188, do_report_is_xml},
};
const int kServiceBuiltinCount = sizeof kServiceBuiltins / sizeof kServiceBuiltins[0];

}  // namespace kor::builtin
