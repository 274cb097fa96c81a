// The executor's screen statements (handed to the screen runtime), the
// report statements and the statements that start other programs.
#include <cerrno>

#include "runtime/base/messages/fatal.h"
#include "runtime/base/values/numeric.h"
#include "runtime/base/services/screen.h"
#include "runtime/base/services/screen_statements.h"
#include "runtime/base/values/stack.h"
#include "runtime/interp/exec/exec_internal.h"
#include "runtime/interp/exec/exec_services.h"
#include "runtime/interp/exec/execute.h"
#include "runtime/interp/run/fatal_reports.h"
#include "runtime/interp/exec/operands.h"

namespace kor {

namespace rc = oprec;
using namespace exec;

namespace {

screen_window *top_window() {
  ScreenFrame *top = screen_top();
  return top ? top->window : nullptr;
}

// ABORT: the text shown as a MESSAGE, then the application abort report.
[[noreturn]] void abort_statement(const ot::Rec& r) {
  ScreenStatements& ss = screen_statements();
  const unsigned char *text = bytes_at(r.get(rc::op_first), rc::message_item::size);
  // The message is shown and flushed before the text is evaluated again into the buffer, so it is
  // on the screen before abort_report ends the run.
  ss.message_statement(text, rc::op_message::PLAIN);
  screen().flush_message_line();
  char message[201];
  ss.eval_text_list(text, message, sizeof message);
  // Leaves room for at most 200 characters: the last byte is made the terminator whatever the
  // evaluation left there.
  message[sizeof message - 1] = 0;
  abort_report(message);
}

void box_statement(const ot::Rec& r) {
  uint32_t flags = r.get(rc::op_flags);
  uint32_t record = r.get(rc::op_first);
  // With no record the box frames a whole window, from 0, 0 to its height and width: the top
  // screen's window, else the current one, else nothing is drawn.
  if (!record) {
    screen_window *w = top_window();
    if (!w) w = screen().state().current_window;
    if (w) screen().draw_box(w, (flags & 1) ? 2 : 0, 0, 0, w->height, w->width);
    return;
  }
  namespace B = rc::box_record;
  // The flag also settles the record's length: without it only short_size bytes are checked, and
  // null is passed for the background because a short record does not reach that far.
  bool second = flags & rc::op_box::HAS_BACKGROUND;
  const unsigned char *b = bytes_at(record, second ? B::size : B::short_size);
  screen_statements().box_statement(b, b + B::foreground.at, b + B::title.at,
                                    second ? b + B::background.at : nullptr, flags);
}

// REFRESH, inside a screen's mode loop only.
void refresh_statement(const ot::Rec& r) {
  ScreenFrame *top = screen_top();
  if (!top || !top->current_mode) return;
  ScreenStatements& ss = screen_statements();
  const unsigned char *proc = proc_bytes();
  ot::Rec p = table().rec(top->proc, ot::proc::size);
  // An operand names one accept operation, and only that field is drawn again, or its whole group
  // for a radio button; the flag word is then not looked at.
  if (uint32_t accept = r.get(rc::op_first)) {
    ot::Rec a = op_record(accept);
    accept_desc d;
    ss.get_acc(a.bytes(), &d, 1);
    if (a.bytes()[3] == rc::RADIO_BUTTON) ss.display_radio_group(&d);
    else ss.display_accept_field(&d, 1);
    return;
  }
  switch (r.get(rc::op_flags)) {
    case 1:
      // For a screen with a query and no review flag, the query is restarted before the detail
      // list is displayed.
      if (top->query && !(p.get(ot::proc::review_flags) & ot::proc::review))
        exec_services().sel_restart_at_current(top->query, 0, 1, 1);
      ss.display_op_list(proc, bytes_at(p.get(ot::proc::detail), ot::op::min_size));
      break;
    case 2: ss.refresh_screen(proc, 0); break;
    // Nothing is drawn here: the object's entry in the program is marked and reread_request is
    // set. The object is the procedure's primary one, else the first of the query; with neither
    // the request is dropped.
    case 3: {
      uint32_t object = p.get(ot::proc::primary);
      if (!object && top->query) object = exec_services().query_first_object(top->query);
      if (!object) break;
      ProgFrame& prog = *current_program();
      uint32_t n = table().rec(object, ot::object::size).get(ot::object::number);
      if (n >= prog.objects.size()) optab_error_abort();
      prog.objects[n].obj_flags |= 0x1800;
      screen().state().reread_request = true;
      break;
    }
    default: ss.refresh_screen(proc, 1); break;
  }
}

// BOX_CHAR: its operands are evaluated; the screen's line hook that
// takes them draws nothing.
void box_char_statement(const ot::Rec& r) {
  operand_count(r.get(rc::op_box_char::row));
  operand_count(r.get(rc::op_box_char::column));
  operand_int(r.get(rc::op_box_char::kind), -1);
  screen().screen_line_hook();
}

// SET report property: only for a report that has been started.
void report_setting(const ot::Rec& r) {
  ExecServices& svc = exec_services();
  uint32_t report = r.get(rc::op_report_setting::report);
  if (!report) report = current_program()->default_report;
  // The value expression is evaluated only for a started report, so any side effects it has are
  // missing otherwise.
  if (svc.report_started(report)) {
    execute(r.get(rc::op_report_setting::value));
    if (stack_depth() < 1) optab_error_abort();
    double v = entry_number(stack_top_item());
    int code = static_cast<int>(r.get(rc::op_report_setting::setting));
    switch (code) {
      case rc::op_report_setting::FONT: {
        int32_t font = dbl_to_long(v);
        // Fonts outside 0 to 15 fall back to 0: 15 is kept, 16 and -1 become 0.
        svc.set_report_property(report, code, font < 0 || font > 15 ? 0 : font);
        break;
      }
      case rc::op_report_setting::PITCH: case rc::op_report_setting::POINT:
        // Passed as a float, so a value of 10.5 keeps its half; FONT and PAGE_NUMBER go through
        // dbl_to_long instead.
        svc.set_report_property(report, code, static_cast<float>(v));
        break;
      case rc::op_report_setting::PAGE_NUMBER:
        svc.set_report_property(report, code, dbl_to_long(v));
        break;
      default: break;
    }
  }
  stack_clear();
}

}  // namespace

namespace exec {

Outcome op_screen(const ot::Rec& r) {
  ScreenStatements& ss = screen_statements();
  int code = r.bytes()[3];
  if (code == rc::PAUSE) {  // 4 bytes: no operands
    // A message still waiting to be acknowledged is flushed in place of a second wait.
    if (screen().state().pending_acknowledge) screen().flush_message_line();
    else screen().wait_acknowledge(top_window());
    return go_on(r.offset());
  }
  uint32_t first = r.get(rc::op_first);
  // DISPLAY (7 bytes) has no flag word.
  uint32_t flags = code == rc::DISPLAY ? 0 : r.get(rc::op_flags);
  switch (code) {
    case rc::DISPLAY:
      ss.display_field(proc_bytes(), bytes_at(first, rc::display_element::size),
                       refresh_after(r.offset()), 0);
      break;
    case rc::CLEAR:
      if (!first) ss.clear_screen_data(proc_bytes(), refresh_after(r.offset()));
      else
        ss.clear_statement(bytes_at(first, ot::op::min_size),
                           bytes_at(r.get(rc::op_second), ot::op::min_size), flags & 3, flags & 4,
                           refresh_after(r.offset()));
      break;
    case rc::REFRESH: refresh_statement(r); break;
    case rc::BOX: box_statement(r); break;
    case rc::MESSAGE:
      ss.message_statement(bytes_at(first, rc::message_item::size), static_cast<int>(flags));
      break;
    // No break is needed: abort_statement does not return.
    case rc::ABORT: abort_statement(r);
    case rc::ACKNOWLEDGE:
      // Only a positive answer is an offset to go to; 0 and negative answers go on from this
      // record.
      if (int32_t to = ss.acknowledge_statement(r.bytes()); to > 0)
        return go_on(target(static_cast<uint32_t>(to)));
      break;
    case rc::BOX_CHAR: box_char_statement(r); break;
    default: ss.display_picture(r.bytes(), flags); break;
  }
  return go_on(r.offset());
}

Outcome op_report(const ot::Rec& r) {
  ExecServices& svc = exec_services();
  ProgFrame& p = *current_program();
  switch (r.bytes()[3]) {
    case rc::PRINT: svc.print_item(r.offset()); break;
    case rc::SECTION: svc.report_section(r.offset()); break;
    case rc::REPORT:
      if (svc.report_start(r.offset()) != 0) {
        // errno is saved at once, before later calls can change it, into the word on_error_match
        // reads first. The branch in op_second is left untaken, so a failure goes on from this
        // record.
        file_error_word() = errno;
        p.active_report = 0;
      } else if (uint32_t branch = r.get(rc::op_second)) {
        return go_on(branch);
      }
      break;
    case rc::PAGE: svc.report_page_break(r.offset()); break;
    case rc::SKIP: svc.report_skip(r.offset()); break;
    case rc::NEED: svc.report_need(r.offset()); break;
    case rc::REPORT_FINISHED:
      svc.report_finish(r.get(rc::op_first));
      p.active_report = 0;
      break;
    default: report_setting(r); break;
  }
  return go_on(r.offset());
}

Outcome op_program(const ot::Rec& r) {
  ExecServices& svc = exec_services();
  int code = r.bytes()[3];
  uint32_t record = r.get(ot::op_call_stmt::command), branch = r.get(ot::op_call_stmt::resume);
  int result = code == rc::CALL ? svc.call_program(record, branch) : svc.run_child(code, record, branch);
  // CALL: the record is read again (the table may have been mapped anew).
  if (code == rc::CALL) branch = op_record(r.offset()).get(ot::op_call_stmt::resume);
  // Only an answer of exactly 1 takes the resume branch; 0 and other answers go on from this
  // record.
  if (result == 1 && branch) return go_on(branch);
  return go_on(r.offset());
}

}  // namespace exec

}  // namespace kor
