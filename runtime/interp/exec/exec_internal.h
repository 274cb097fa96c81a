// What the executor's files share: the outcome of one operation, the
// handlers of the operation families, and checked access to the current
// program's records.
#pragma once
#include <cstdint>

#include "runtime/interp/builtins/tmp_area.h"
#include "runtime/interp/exec/execute.h"
#include "runtime/optab/op_layout.h"
#include "runtime/interp/exec/exec_services.h"
#include "runtime/interp/exec/execute.h"
#include "runtime/interp/frames/prog_frame.h"
#include "runtime/interp/frames/screen_frame.h"

namespace kor {
struct FieldInfo;
}

namespace kor::exec {

namespace ot = optab;

// One operation either lets execution go on after a record (itself, or a
// jump's target), or ends the chain with a result for execute's caller.
struct Outcome {
  uint32_t after = 0;
  bool ends = false;
  int32_t result = 0;
};
inline Outcome go_on(uint32_t after) { return Outcome{after, false, 0}; }
inline Outcome end_with(int32_t result) { return Outcome{0, true, result}; }

// The current program's operations.
inline const ot::Table& table() { return current_program()->table; }
// A field of a record that op_record (or a checked read) has sized to
// hold it: read without a second check.
inline uint32_t raw(const ot::Rec& r, ot::Field f) { return ot::get_raw(r.bytes(), f); }
// The operation at offset, sized by its opcode; an opcode the executor
// does not know (above 92, or a CASE record) ends the run.
ot::Rec op_record(uint32_t offset);
// A jump target: a record that must exist.
uint32_t target(uint32_t offset);
// Bytes of a record of at least size bytes (nullptr for offset 0).
const unsigned char *bytes_at(uint32_t offset, uint32_t size);
// The top screen frame's proc_record (nullptr when none).
const unsigned char *proc_bytes();
// Run an expression that must leave exactly one value; its truth, the
// stack emptied.  what names the statement in the internal error.
bool condition_true(uint32_t chain, const char *error_text);
// A place where pending signals are acted on (every so many statements).
void signals_due();
inline void statement_boundary() {
  if (--exec_state().signal_countdown <= 0) signals_due();
}
// The opcodes at which a block stops for field entry.
inline bool field_entry_op(int code) {
  return code == oprec::ACCEPT || code == oprec::CHECK_BOX || code == oprec::RADIO_BUTTON;
}

// The bodies of one loop statement, run pass after pass.  Where the
// statement services run a block as execute does (and the body is not
// the unit's BEFORE section, which also shows the prompts), a pass runs
// the chain at once through chain; a stop at a field entry inside the
// body goes on through the services from that entry, as the block would
// have.
struct LoopBodies {
  bool direct = false;
  uint32_t before = 0;
  LoopBodies();
  template <class Chain>
  int32_t run(uint32_t body, Chain&& chain) const {
    if (!direct || !body || body == before) return run_block(body);
    int32_t r = chain(body);
    tmp_str_reset();
    if (r <= 0) return r;
    uint32_t op = static_cast<uint32_t>(r);
    if (op < body || !field_entry_op(opcode_at(op))) return r;
    return run_block(op);
  }
  // A body run as a statement block of the current screen.
  static int32_t run_block(uint32_t body);
};
// What a body's result does to its loop.
enum class Pass { next, leave, stop };
Pass after_body(int32_t result);

// Families (execute_flow.cpp, execute_fields.cpp, execute_db.cpp,
// execute_screen.cpp, execute_reports.cpp).
Outcome op_if(const ot::Rec& r);
Outcome op_while(const ot::Rec& r);
Outcome op_repeat(const ot::Rec& r);
Outcome op_do(const ot::Rec& r);
Outcome op_exit(const ot::Rec& r);
Outcome op_re_enter(const ot::Rec& r);
// A statement header: the debugger is asked only while it may stop here
// (debug_statement_stop); the header's offset is kept as the statement.
void debug_statement_stop(const ot::Rec& r, ScreenFrame *top);
inline Outcome op_statement_header(const ot::Rec& r) {
  ScreenFrame *top = screen_top();
  if (g_debug_armed || (top && top->step_over)) debug_statement_stop(r, top);
  exec_state().debug_statement = r.offset();
  return go_on(r.offset());
}
Outcome op_mode_test(const ot::Rec& r);

void op_push_field(const ot::Rec& r);
void op_push_field_part(const ot::Rec& r);
void op_push_literal(const ot::Rec& r, char letter);
void op_push_text(const ot::Rec& r);
void op_assign(const ot::Rec& r);
// The end of an assignment: the stack's one value stored into the element
// at dst of the field (its field_desc f), with the overflow report naming
// the field.
void store_assigned(unsigned char *dst, uint32_t field, const FieldInfo& f);

Outcome op_database(const ot::Rec& r);
Outcome op_record_statement(const ot::Rec& r);

Outcome op_screen(const ot::Rec& r);
Outcome op_report(const ot::Rec& r);
Outcome op_program(const ot::Rec& r);

}  // namespace kor::exec
