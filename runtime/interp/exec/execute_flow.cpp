// The executor's control flow: IF, the loops with BREAK and CONTINUE,
// SWITCH, DO, EXIT, RE_ENTER, the mode test and the debugger's statement
// header.
#include "runtime/base/values/collate.h"
#include "runtime/base/values/compare.h"
#include "runtime/base/messages/fatal.h"
#include "runtime/base/services/screen.h"
#include "runtime/base/services/screen_statements.h"
#include "runtime/base/values/stack.h"
#include "runtime/base/values/storage.h"
#include "runtime/interp/exec/exec_internal.h"
#include "runtime/interp/exec/exec_services.h"
#include "runtime/interp/exec/execute.h"
#include "runtime/interp/run/fatal_reports.h"
#include "runtime/interp/exec/operands.h"
#include "runtime/interp/builtins/tmp_area.h"
#include "runtime/interp/frames/procedure.h"

namespace kor {

namespace rc = oprec;
using namespace exec;

namespace {

// Does a CASE value equal the switch value?
bool case_equal(const stack_item& v, const ot::Rec& entry, uint32_t flags) {
  type_word t = static_cast<type_word>(entry.get(rc::case_value::type));
  uint32_t size = static_cast<uint32_t>(value_size(t));
  const unsigned char *bytes = bytes_at(entry.get(rc::case_value::value), size);
  // A null address is accepted only for a value of size 0, which is compared as empty text below.
  if (!bytes && size) optab_error_abort();
  if (tw_numeric(t)) {
    double c = 0, s = entry_number(v);
    key_to_dbl(bytes, t, &c);
    return val_cmp(&s, &c, TW_COMPUTED, TW_COMPUTED) == 0;
  }
  static const unsigned char none[1] = {0};
  // Against a text CASE, a numeric switch value counts as empty text: a SWITCH on the number 5 is
  // compared with CASE "5" as length 0 against length 1.
  const unsigned char *text = !entry_is_number(v) && v.text ? v.text : none;
  int len = !entry_is_number(v) && v.text ? tw_alpha_len(v.type) : 0;
  if (!bytes) bytes = none;
  if ((flags & rc::op_switch::collate) && collation_on())
    return coll_cmp(text, static_cast<size_t>(len), bytes, size) == 0;
  return alpha_cmp(text, bytes, len, static_cast<int>(size)) == 0;
}

}  // namespace

// Evaluates the switch value once, then tries the cases in list order and gives the offset of the
// first op_case with an equal value, else no_match. For cases (1, 2) and (2, 3) a value of 2 picks
// the first.
uint32_t switch_target(uint32_t op) {
  ot::Rec r = op_record(op);
  execute(r.get(rc::op_switch::value));
  if (stack_depth() != 1) exec_error("Internal error in SWITCH procedure");
  // The value is copied out before the stack is cleared, as the entry is still needed for the
  // comparisons.
  stack_item v = stack_top_item();
  stack_clear();
  uint32_t flags = r.get(rc::op_switch::flags);
  const ot::Table& t = table();
  uint32_t found = 0;
  t.walk(r.get(rc::op_switch::first_case), rc::op_case::size, rc::op_case::next_case,
         [&](const ot::Rec& c) {
           if (found) return;
           t.walk(c.get(rc::op_case::values), rc::case_value::size, rc::case_value::next,
                  [&](const ot::Rec& e) {
                    if (!found && case_equal(v, e, flags)) found = c.offset();
                  });
         });
  return found ? found : r.get(rc::op_switch::no_match);
}

namespace exec {

LoopBodies::LoopBodies() {
  ScreenFrame *top = screen_top();
  const unsigned char *proc = top ? bytes_at(top->proc, ot::proc::size) : nullptr;
  before = proc ? ot::get_raw(proc, ot::proc::before) : 0;
  direct = screen_statements().blocks_run_by_execute();
}

int32_t LoopBodies::run_block(uint32_t body) {
  return screen_statements().run_screen_block(proc_bytes(), bytes_at(body, ot::op::min_size), 0);
}

// Reads what a body ended with: 0 for running to its end, -1 for a stop, otherwise the offset of
// the operation that ended it. An EXIT at offset 840 gives 840, which is neither BREAK nor
// CONTINUE, so each enclosing loop stops and hands 840 on.
Pass after_body(int32_t result) {
  if (result == 0) return Pass::next;
  if (result == -1) return Pass::stop;
  int code = opcode_at(static_cast<uint32_t>(result));
  if (code == rc::BREAK) return Pass::leave;
  if (code == rc::CONTINUE) return Pass::next;
  return Pass::stop;
}

Outcome op_if(const ot::Rec& r) {
  if (condition_true(r.get(rc::op_if::condition), "Internal error in op table for IF"))
    return go_on(r.offset());
  return go_on(target(r.get(rc::op_if::if_false)));
}

Outcome op_while(const ot::Rec& r) {
  uint32_t cond = raw(r, rc::op_loop::condition), body = raw(r, rc::op_loop::body);
  uint32_t step = raw(r, rc::op_loop::step);
  const LoopBodies bodies;
  for (;;) {
    statement_boundary();
    if (!condition_true(cond, "Internal op table error for WHILE")) break;
    int32_t result = bodies.run(body, execute);
    Pass pass = after_body(result);
    if (pass == Pass::leave) break;
    if (pass == Pass::stop) return end_with(result);
    // The step runs after CONTINUE as well as after a full pass, because after_body maps both to
    // Pass::next.
    if (step) execute(step);
  }
  return go_on(r.offset());
}

Outcome op_repeat(const ot::Rec& r) {
  uint32_t cond = r.get(rc::op_repeat::condition), body = r.get(rc::op_repeat::body);
  uint32_t after = r.get(rc::op_repeat::after);
  const LoopBodies bodies;
  for (;;) {
    statement_boundary();
    int32_t result = bodies.run(body, execute);
    // The UNTIL test and the after block run only when the body reached its end; CONTINUE skips
    // both and starts the next pass. The after block's result replaces the body's, so a BREAK
    // there leaves the loop too.
    if (result == 0) {
      if (condition_true(cond, "Internal op table error for UNTIL")) break;
      result = bodies.run(after, execute);
    }
    Pass pass = after_body(result);
    if (pass == Pass::leave) break;
    if (pass == Pass::stop) return end_with(result);
  }
  return go_on(r.offset());
}

Outcome op_do(const ot::Rec& r) {
  bool with_params = r.bytes()[3] == rc::DO_PARAMS;
  uint32_t flags = r.get(rc::op_do::flags);
  do_procedure(r.get(rc::op_do::proc), flags, r.get(rc::op_do::modes),
               r.get(rc::op_do::initial_mode), with_params ? r.get(rc::op_do::args) : 0,
               with_params ? r.get(rc::op_do::rets) : 0, nullptr);
  // 0 is also what a list that ran to its end gives, so stopped_by_do marks the difference; a DO
  // that comes back without this stop clears it again.
  if (screen().state().stop_request && (flags & rc::op_do::SUB_SCREEN)) {
    exec_state().stopped_by_do = 1;
    return end_with(0);
  }
  exec_state().stopped_by_do = 0;
  return go_on(r.offset());
}

Outcome op_exit(const ot::Rec& r) {
  uint32_t value = r.get(rc::op_exit::value);
  // The status is cut to 16 bits, so 65537 is kept as 1; without an operand it is -1.
  int16_t status = value ? static_cast<int16_t>(operand_int(value, -1)) : -1;
  if (ScreenFrame *top = screen_top()) top->exit_status = status;
  return end_with(static_cast<int32_t>(r.offset()));
}

Outcome op_re_enter(const ot::Rec& r) {
  ScreenFrame *top = screen_top();
  // Outside a mode loop the request is ignored and the resume target is not taken.
  if (!top || !top->current_mode) return go_on(r.offset());
  ScreenState& s = screen().state();
  uint32_t mode = r.get(rc::op_re_enter::mode);
  s.reentry_request = mode == 2 ? -2 : mode == 1 ? -1 : 1;
  // The finish flag and the field exit code are cleared along with the request, so that neither is
  // left standing from before it.
  top->flags &= ~SF_FINISH;
  s.field_exit_code = 0;
  return go_on(target(r.get(rc::op_re_enter::resume)));
}

Outcome op_mode_test(const ot::Rec& r) {
  ScreenFrame *top = screen_top();
  if (top && top->current_mode) {
    ot::Rec m = table().rec(top->current_mode, ot::mode::size);
    if (m.get(ot::mode::flags) & 0x0002) return end_with(static_cast<int32_t>(r.offset()));
  }
  return go_on(r.offset());
}

void debug_statement_stop(const ot::Rec& r, ScreenFrame *top) {
  ExecServices& svc = exec_services();
  uint32_t proc = top ? top->proc : 0;
  // Stops on a breakpoint, in step mode or when the top screen is stepping over; without a screen
  // the procedure is given as 0.
  if (svc.is_breakpoint(proc, r.offset(), 1) || svc.debug_step_mode() || (top && top->step_over))
    svc.debug_command_loop(r.offset(), 0);
}

}  // namespace exec

}  // namespace kor
