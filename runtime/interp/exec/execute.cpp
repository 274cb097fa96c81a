// execute: the main loop over a chain of operations, the dispatch on the
// opcode, the expression operations, and the condition walk.
#include "runtime/interp/exec/execute.h"

#include <cmath>

#include "runtime/base/messages/fatal.h"
#include "runtime/base/os/signals.h"
#include "runtime/base/services/screen.h"
#include "runtime/base/values/stack.h"
#include "runtime/interp/exec/exec_internal.h"
#include "runtime/interp/exec/exec_services.h"
#include "runtime/interp/exec/field_cache.h"
#include "runtime/interp/exec/field_values.h"
#include "runtime/interp/exec/hot_path.h"
#include "runtime/interp/run/fatal_reports.h"
#include "runtime/interp/exec/operands.h"

namespace kor {

namespace rc = oprec;
using namespace exec;

ExecState g_exec_state;

namespace exec {

namespace {

// Opcodes that are statements (signals are acted on before them).
bool is_statement(int code) {
  switch (code) {
    case rc::AGGREGATE: case rc::TYPED_LITERAL: case rc::FIELD_NAME: case rc::MODE_VALUE:
    case rc::OBJECT_NAME: case rc::QUERY_FIELD: case rc::FIELD_PART: case rc::TEXT:
    case rc::IF_THEN_ELSE:
      return false;
    default:
      return code >= rc::ASSIGN;
  }
}

// What the loop needs of each opcode, looked up once per operation: the
// size of its record without and with debugging, whether the executor
// runs it, and whether it is a statement.
struct OpInfo {
  unsigned char size[2];
  bool runs;
  bool statement;
};
struct OpTable {
  OpInfo op[256];
  OpTable() {
    for (int code = 0; code < 256; ++code) {
      OpInfo& i = op[code];
      for (int debug = 0; debug < 2; ++debug)
        i.size[debug] = static_cast<unsigned char>(ot::op::size_of(code, debug != 0));
      i.runs = code <= rc::max_executed && code != rc::CASE;
      i.statement = is_statement(code);
    }
  }
};
const OpTable op_table;

[[noreturn]] void unknown_op(unsigned code) { misc_error("Internal error - unknown op=%u", code); }

// The bytes of the record of size bytes at offset (which must not be 0).
inline const unsigned char *rec_at(const ot::Table& t, uint32_t offset, uint32_t size) {
  if (offset < ot::header::size || uint64_t(offset) + size > t.ops_length()) optab_error_abort();
  return t.ops() + offset;
}

// The operation at offset in t, sized by its opcode.
inline ot::Rec sized_op(const ot::Table& t, bool debug, uint32_t offset) {
  if (offset < ot::header::size || uint64_t(offset) + ot::op::min_size > t.ops_length())
    optab_error_abort();
  const unsigned char *p = t.ops() + offset;
  const OpInfo& info = op_table.op[p[3]];
  if (!info.runs) unknown_op(p[3]);
  uint32_t size = info.size[debug ? 1 : 0];
  if (uint64_t(offset) + size > t.ops_length()) optab_error_abort();
  return ot::Rec(p, offset, size);
}

}  // namespace

ot::Rec op_record(uint32_t offset) {
  const ot::Table& t = table();
  return sized_op(t, t.debug(), offset);
}

uint32_t target(uint32_t offset) {
  if (offset == 0) optab_error_abort();
  return offset;
}

const unsigned char *bytes_at(uint32_t offset, uint32_t size) {
  if (offset == 0) return nullptr;
  return table().rec(offset, size).bytes();
}

const unsigned char *proc_bytes() {
  ScreenFrame *top = screen_top();
  return top ? bytes_at(top->proc, ot::proc::size) : nullptr;
}

bool condition_true(uint32_t chain, const char *error_text) {
  bool truth;
  ProgFrame& prog = *current_program();
  if (chain && screen().state().pending_field == nullptr &&
      fast_condition(prog, Areas(prog), field_cache(), chain, field_cache().sound.has(chain),
                     truth)) {
    stack_clear();
    return truth;
  }
  execute(chain);
  if (stack_depth() != 1) exec_error("%s", error_text);
  truth = entry_number(stack_top_item()) != 0;
  stack_clear();
  return truth;
}

void signals_due() {
  exec_state().signal_countdown = 4096;
  dispatch_signals();
}

}  // namespace exec

int opcode_at(uint32_t offset) { return static_cast<int>(op_record(offset).bytes()[3]); }

uint32_t skip_chain(uint32_t offset, int truth) {
  const ot::Table& t = table();
  uint64_t steps = t.ops_length() / ot::op::min_size + 1;
  for (;;) {
    ot::Rec r = t.rec(offset, ot::op::size_of(rc::COMPARE, false));
    uint32_t flags = raw(r, rc::op_flags);
    bool decided_by_true = (flags & ot::op_compare::or_consumer) != 0;
    uint32_t next = raw(r, ot::op_compare::consumer);
    if (decided_by_true != (truth == 1) || next == 0) return offset;
    if (steps-- == 0) optab_error_abort();
    offset = next;
  }
}

int refresh_after(uint32_t op) {
  ScreenFrame *top = screen_top();
  if (top && !top->has_modes() && (top->flags & SF_OWN_LIST)) {
    ot::Rec p = table().rec(top->proc, ot::proc::size);
    if (p && (p.get(ot::proc::review_flags) & ot::proc::data_grid)) return 0;
  }
  uint32_t next = op_record(op).get(ot::op::next);
  if (next == 0) return 1;
  switch (table().rec(next, ot::op::min_size).bytes()[3]) {
    case rc::ACCEPT: case rc::DISPLAY: case rc::CLEAR: case rc::BOX: case rc::BOX_CHAR:
    case rc::CHECK_BOX: case rc::RADIO_BUTTON:
      return 0;
    default:
      return 1;
  }
}

namespace {

// Nested executions are counted: a runaway recursion ends the run.
struct Nesting {
  Nesting() {
    if (++exec_state().depth > kMaxExecDepth) {
      exec_state().depth = 0;
      stack_overflow_abort();
    }
  }
  ~Nesting() {
    if (exec_state().depth > 0) --exec_state().depth;
  }
};

Outcome dispatch(const ot::Rec& r) {
  int code = r.bytes()[3];
  uint32_t self = r.offset();
  switch (code) {
    case rc::NOP: case rc::ACCEPT_HEADER: case 89: case 90: case 91: case 92:
      break;
    case rc::COMPARE:
      return go_on(skip_chain(self, op_cmp(static_cast<int>(raw(r, rc::op_flags)))));
    case rc::AND: return go_on(skip_chain(self, 1));
    case rc::OR: return go_on(skip_chain(self, 0));
    case rc::MUL: op_mul(); break;
    case rc::DIV: op_div(); break;
    case rc::ADD: op_add(); break;
    case rc::SUB: op_sub(); break;
    case rc::REM: op_mod(); break;
    case rc::NEG: op_neg(); break;
    case rc::FIELD: op_push_field(r); break;
    case rc::LITERAL: case rc::FIELD_NAME: case rc::MODE_VALUE: case rc::OBJECT_NAME:
      op_push_literal(r, 0);
      break;
    case rc::TYPED_LITERAL:
      op_push_literal(r, static_cast<char>(r.get(ot::op_literal::letter) & 0xFF));
      break;
    case rc::ARG: execute(r.get(ot::op_arg::chain)); break;
    case rc::CALL_BUILTIN:
      exec_services().call_builtin(static_cast<int>(r.get(ot::op_call::code)),
                                   static_cast<int>(r.get(ot::op_call::argc)));
      break;
    case rc::ASSIGN: op_assign(r); break;
    case rc::ASSIGN_ALL:
      set_all_elements(r.get(rc::op_assign::field), r.get(rc::op_assign::value),
                       r.get(rc::op_assign::object));
      break;
    case rc::STRING:
      string_edit(r.get(rc::op_string::field), r.get(rc::op_string::subscript),
                  r.get(rc::op_string::parts), r.get(rc::op_string::object));
      break;
    case rc::FIELD_PART: op_push_field_part(r); break;
    case rc::TEXT: op_push_text(r); break;
    case rc::IF_THEN_ELSE:
      if_then_else(r.get(ot::op_if_else::condition), r.get(ot::op_if_else::if_true),
                   r.get(ot::op_if_else::if_false));
      break;
    case rc::IF: return op_if(r);
    case rc::LOOP: return op_while(r);
    case rc::REPEAT: return op_repeat(r);
    case rc::JUMP: return go_on(target(r.get(rc::op_jump::target)));
    case rc::SWITCH: return go_on(target(switch_target(self)));
    case rc::BREAK: case rc::CONTINUE: case rc::ACCEPT: case rc::OPTION: case rc::CONFIRM:
    case rc::BACK_TO_DETAIL: case rc::CHECK_BOX: case rc::RADIO_BUTTON:
      return end_with(static_cast<int32_t>(self));
    case rc::EXIT: return op_exit(r);
    case rc::DO: case rc::DO_PARAMS: return op_do(r);
    case rc::RE_ENTER: return op_re_enter(r);
    case rc::MODE_TEST: return op_mode_test(r);
    case rc::STMT_HEADER: return op_statement_header(r);
    case rc::LOCKING_METHOD:
      current_program()->locking_method = static_cast<int16_t>(r.get(rc::op_flags));
      break;
    case rc::OPEN: case rc::CLOSE: case rc::GET: case rc::INSERT: case rc::UPDATE:
    case rc::DELETE: case rc::BEGIN_TRANS: case rc::COMMIT_TRANS: case rc::ROLLBACK_TRANS:
      return op_database(r);
    case rc::POSITION: case rc::UNLOCK: case rc::EXTRACT: case rc::SERIAL: case rc::INITIALISE:
    case rc::PUSH: case rc::POP: case rc::AUDIT: case rc::OBJECT_COPY: case rc::SELECT:
    case rc::RESELECT: case rc::QUERY_FIELD: case rc::AGGREGATE:
      return op_record_statement(r);
    case rc::DISPLAY: case rc::CLEAR: case rc::REFRESH: case rc::BOX: case rc::MESSAGE:
    case rc::ABORT: case rc::ACKNOWLEDGE: case rc::PAUSE: case rc::BOX_CHAR:
    case rc::DISPLAY_PICTURE:
      return op_screen(r);
    case rc::PRINT: case rc::SECTION: case rc::REPORT: case rc::PAGE: case rc::SKIP:
    case rc::NEED: case rc::REPORT_FINISHED: case rc::REPORT_SETTING:
      return op_report(r);
    case rc::COMMAND: case rc::CALL: case rc::QUERY:
      return op_program(r);
    default:
      misc_error("Internal error - unknown op=%u", unsigned(code));
  }
  return go_on(self);
}

// The top two entries of a binary operator when both are numbers (the
// top lowered by one), else nullptr: the operator's general form then
// takes them (with its checks and the numbers of alpha entries).
inline stack_item *numeric_pair(EvalStack& s, double& right) {
  if (s.top < 1) return nullptr;
  const stack_item& r = s.items[s.top];
  stack_item& l = s.items[s.top - 1];
  if (!entry_is_number(l) || !entry_is_number(r)) return nullptr;
  right = r.num;
  --s.top;
  return &l;
}

// What the main loop keeps of the current program while a chain runs.
// Whatever runs other than the hot path's statements and expressions is
// followed by refresh.
struct Hot {
  ProgFrame& prog;
  FieldCache *cache;
  EvalStack& s;
  bool typed;  // typed text under validation: field pushes take the general path
  int debug;   // the table's records are of their debugging size
  // fast_statements ran a statement that may have worked out expressions
  // (and so used the temporary string area); cleared by its reader.
  bool evaluated = false;
  Areas areas;
  ExecServices *services;  // the file layer's statements
  ScreenState *screen_state;  // the screen's, which holds the typed text
  explicit Hot(ProgFrame& p)
      : prog(p), cache(&field_cache()), s(eval_stack()),
        typed(screen().state().pending_field != nullptr), debug(p.table.debug() ? 1 : 0),
        areas(p), services(&exec_services()), screen_state(&screen().state()) {}
  void refresh() {
    cache = &field_cache();
    typed = screen().state().pending_field != nullptr;
    areas.read(prog);
    services = &exec_services();
    screen_state = &screen().state();
  }
  // A statement's start: the signal check when it falls due.
  void boundary() {
    if (--exec_state().signal_countdown <= 0) {
      signals_due();
      refresh();
    }
  }
};

// The operation at offset of the current table, sized by its opcode;
// its place checked unless the loader's check passed it (sound).  A
// sound operation's opcode is one the executor knows: a CASE record
// among them ends the run in dispatch with the report for an opcode that
// does not run.
inline const unsigned char *op_at(const ot::Table& t, int debug, uint32_t offset, bool sound) {
  const unsigned char *p = t.ops() + offset;
  if (sound) return p;
  if (offset < ot::header::size || uint64_t(offset) + ot::op::min_size > t.ops_length())
    optab_error_abort();
  const OpInfo& info = op_table.op[p[3]];
  if (!info.runs) unknown_op(p[3]);
  if (uint64_t(offset) + info.size[debug] > t.ops_length()) optab_error_abort();
  return p;
}

// The record of the operation at p (offset), as op_at has placed it.
inline ot::Rec op_rec(const unsigned char *p, uint32_t offset, int debug) {
  return ot::Rec(p, offset, op_table.op[p[3]].size[debug]);
}

// Run the expression operation at p when it is one the hot path takes
// (a field push, a literal, an addition, subtraction or multiplication);
// false leaves it to the general dispatch.
[[gnu::always_inline]] inline bool hot_expression(Hot& h, const unsigned char *p, uint32_t offset) {
  double right;
  switch (p[3]) {
    case rc::FIELD:
      if (!h.typed && (be24(p + 4) | be24(p + 12)) == 0) hot_push_field(h.prog, *h.cache, be24(p + 9));
      else op_push_field(op_rec(p, offset, h.debug));
      return true;
    case rc::LITERAL: {
      const FieldCache::Operand& slot = h.cache->operands[FieldCache::slot(offset)];
      if (slot.op == offset && slot.kind == FieldCache::Operand::number)
        hot_push(h.s, slot.value, TL_NUMBER);
      else op_push_literal(op_rec(p, offset, h.debug), 0);
      return true;
    }
    case rc::ADD:
      if (stack_item *l = numeric_pair(h.s, right)) set_entry_number(*l, l->num + right);
      else op_add();
      return true;
    case rc::SUB:
      if (stack_item *l = numeric_pair(h.s, right)) set_entry_number(*l, l->num - right);
      else op_sub();
      return true;
    case rc::MUL:
      if (stack_item *l = numeric_pair(h.s, right)) set_entry_number(*l, l->num * right);
      else op_mul();
      return true;
    default:
      return false;
  }
}

// The value chain of an assignment: its hot operations here, the rest
// of the chain from the first other operation through execute.  The
// links of a sound operation lead only to sound ones.
void hot_value(Hot& h, uint32_t offset) {
  const ot::Table& t = h.prog.table;
  const int debug = h.debug;
  bool sound = h.cache->sound.has(offset);
  uint64_t steps = t.ops_length() / ot::op::min_size + 1;
  while (offset != 0) {
    if (steps-- == 0) optab_error_abort();  // the links run in a circle
    const unsigned char *p = op_at(t, debug, offset, sound);
    if (!hot_expression(h, p, offset)) {
      execute(offset);
      return;
    }
    offset = link_of(p);
  }
}

// An assignment to a numeric field with no object and no subscript, its
// value not a lone field push (that is a byte copy): done here as
// op_assign does it, true; false leaves it to op_assign.
inline bool hot_assign(Hot& h, const unsigned char *p) {
  uint32_t value = be24(p + 4);
  if (h.typed || value == 0 || (be24(p + 12) | be24(p + 15)) != 0) return false;
  uint32_t field = be24(p + 9);
  const FieldInfo *f = &hot_field(*h.cache, field);
  if (f->codec == FieldCodec::general) return false;
  const ot::Table& t = h.prog.table;
  const unsigned char *v = op_at(t, h.debug, value, h.cache->sound.has(value));
  if (v[3] == rc::FIELD && link_of(v) == 0) return false;
  unsigned char *dst = hot_element(h.prog, *f);
  bool joined = !f->local && f->joins;
  hot_value(h, value);
  // The value chain may have taken the field's slot.
  f = &hot_field(*h.cache, field);
  EvalStack& s = h.s;
  // A binary field stores a number that surely fits at once.
  if (s.top == 0 && f->codec == FieldCodec::binary && entry_is_number(s.items[0]) &&
      store_binary(dst, s.items[0].num, *f))
    s.top = -1;
  else
    store_assigned(dst, field, *f);
  exec_state().curr_sub = 0;
  if (joined) join_field(field, 0);
  return true;
}

// An assignment of a chain of plain numeric operations (fast_numbers)
// to a numeric field with no object and no subscript, stored at once
// when the number surely fits: true when done here; false leaves it to
// the paths below, nothing changed.  A whole sum whose operands' values
// are in bounds is worked out as integers.  The record at offset lies
// inside the area; sound: the loader's check passed it (and so its value
// chain).  No typed text may be pending, and the stack must be empty.
[[gnu::always_inline]] inline bool fast_assign(Hot& h, const Areas& a, const FieldCache::Target& t,
                                               bool sound) {
  if (!(t.whole && whole_sum(a, t))) {
    if (!t.plain) return false;
    unsigned char *dst = a.storage(t.local, t.f.storage, t.f.storage + t.f.extent);
    if (!dst) return false;
    double x;
    if (!fast_value(h.prog, a, *h.cache, t, sound, x)) return false;
    if (t.f.codec == FieldCodec::binary) {
      if (t.wide_mask ? !store_wide_binary(dst + t.f.bytes, x, t.f, t.wide_mask)
                      : !store_binary(dst, x, t.f))
        return false;
    } else {
      if (!(std::fabs(x) * t.f.limit_scale < t.f.store_limit)) return false;
      store_decimal(dst, x, t.f);
    }
  }
  exec_state().curr_sub = 0;
  if (t.joins) join_field(t.field, 0);
  return true;
}

// The truth of the condition of an IF or a loop, as condition_true
// gives it (sound: the statement is one the loader's check passed);
// general becomes true when it took the general path.
[[gnu::always_inline]] inline bool hot_condition(Hot& h, uint32_t chain, bool sound,
                                                const char *error_text, bool& general) {
  bool truth;
  if (chain && !h.typed && fast_condition(h.prog, h.areas, *h.cache, chain, sound, truth)) {
    h.s.top = -1;
    return truth;
  }
  general = true;
  truth = condition_true(chain, error_text);
  h.refresh();
  return truth;
}
[[gnu::always_inline]] inline bool hot_condition(Hot& h, uint32_t chain, bool sound,
                                                const char *error_text) {
  bool general = false;
  return hot_condition(h, chain, sound, error_text, general);
}

int32_t run_chain(Hot& h, uint32_t offset);

// A chain run from inside the running one (a loop's body or step),
// counted as a nested execution.
int32_t nested_chain(Hot& h, uint32_t offset) {
  if (offset == 0) return 0;
  Nesting nesting;
  return run_chain(h, offset);
}


// A nested execution run from fast_statements (a GET): its callers run
// below the nesting limit, so one level deeper never reaches it, and it
// is counted without the check.
struct Deeper {
  Deeper() { ++exec_state().depth; }
  ~Deeper() {
    if (exec_state().depth > 0) --exec_state().depth;
  }
};

// A counted loop's condition (k: the control field, a binary whole
// number read in one 8-byte access, against a number) worked out from
// its decoded entry, as fast_condition would; false when the field's
// storage is not at hand (nothing changed then).
[[gnu::always_inline]] inline bool counted_condition(Hot& h, const Areas& a,
                                                     const FieldCache::Condition& k, bool& truth) {
  if (k.left.end > a.size[k.left.local]) return false;
  double left = load_wide_integer(a.base[k.left.local] + k.left.wide_at, k.left.high, k.left.mask);
  exec_state().curr_sub = 0;
  truth = compare_numbers(left, k.right.value, k.flags);
  h.s.top = -1;
  return true;
}

// A WHILE loop whose passes fast_statements goes on with by itself: at
// the end of the body, when the pass ran only what it takes and no GET
// that worked out expressions, and the temporary string area needs no
// reset, the next pass's signal check and condition (k, a counted one)
// are made at once, as hot_loop would make them.  ended: the condition
// was found false.
struct Passes {
  const FieldCache::Condition& k;
  uint32_t body;
  bool ended = false;
};

// The statements of a chain from offset on that the hot path takes
// whole, run here: plain assignments (fast_assign), IFs of plain
// conditions and GETs (not LOOKUPs), in a chain the loader's check passed
// (the record at offset is one it passed).  The offset of the first
// statement left to the general loop, 0 at the chain's end.  Each counts
// towards the signal check as the general loop counts it; a statement at
// which the check falls due is left to the general loop.  A GET runs one
// execution deeper: its callers come here only below the nesting limit
// (after_plain_statements).
[[gnu::noinline]] uint32_t fast_statements(Hot& h, uint32_t offset, Passes *passes = nullptr) {
  if (h.typed || h.s.top != -1) return offset;
  FieldCache& c = *h.cache;
  const ot::Table& t = h.prog.table;
  const unsigned char *const ops = t.ops();
  ExecState& es = exec_state();
  // Kept here while the statements run (the stores into fields may touch
  // any byte, so that what is held in memory would be read again after
  // each), and put back before a GET and at the end.
  int countdown = es.signal_countdown;
  Areas a = h.areas;
  for (;;) {
    if (offset == 0) {
      // The body's end: the next pass here, or back to hot_loop.
      bool truth;
      if (!passes || h.evaluated || countdown <= 1 || !counted_condition(h, a, passes->k, truth))
        break;
      --countdown;
      if (!truth) {
        passes->ended = true;
        break;
      }
      offset = passes->body;
    }
    if (countdown <= 1) break;
    const unsigned char *p = ops + offset;
    uint32_t w = load_be32(p);
    int code = static_cast<int>(w & 0xFF);
    uint32_t after;
    if (code == rc::ASSIGN) {
      if (!fast_assign(h, a, target_at(c, offset), true)) break;
      --countdown;
      offset = w >> 8;
      continue;
    }
    if (code == rc::IF) {
      uint32_t chain = be24(p + 4);
      bool truth;
      if (chain == 0 || !fast_condition(h.prog, a, c, chain, true, truth)) break;
      --countdown;
      h.s.top = -1;
      if (truth) {
        offset = w >> 8;
        continue;
      }
      after = target(be24(p + 9));
    } else if (code == rc::GET) {
      // As op_database runs it, one nested execution deeper (where the
      // general loop would run it, inside the body's nested run).
      es.io_statement = "GET";
      const FieldCache::Get& g = get_at(c, offset);
      if (g.lookup) break;
      // The entry is copied first: what the GET runs may take its slot.
      const uint32_t branch = g.branch, resume = g.resume;
      const bool resume_sound = g.resume_sound, key_values = g.key_values;
      es.signal_countdown = countdown - 1;
      int status;
      {
        Deeper deeper;
        status = h.services->get_statement(g.access, branch, g.list);
      }
      countdown = es.signal_countdown;
      // What a GET may change: it neither loads nor unloads the running
      // program (its table, data area and cache stay) nor changes the
      // file layer or the screen services, but a wait for a locked record
      // may run other screens, which may leave another top frame or typed
      // text.
      h.typed = h.screen_state->pending_field != nullptr;
      a.read_local();
      // A status list after a failure, or key values, are expressions.
      if (status != 0 || key_values) h.evaluated = true;
      // On a failure the chain goes on at the GET's link (into the ON
      // ERROR branch), else after the success target.
      const bool jumps = status == 0 && branch;
      offset = !jumps ? w >> 8
               : resume_sound ? resume
                              : link_of(rec_at(t, branch, ot::op::min_size));
      if (h.typed || h.s.top != -1) break;
      if (jumps && !resume_sound && offset != 0 && !c.sound.has(offset)) break;
      continue;
    } else {
      break;
    }
    // As run_chain goes on after a jump (the links of a sound operation
    // lead only to sound ones).
    if (c.sound.has(after)) {
      offset = link_of(ops + after);
      continue;
    }
    offset = link_of(rec_at(t, after, ot::op::min_size));
    if (offset != 0 && !c.sound.has(offset)) break;
  }
  es.signal_countdown = countdown;
  h.areas = a;
  return offset;
}

// What is left of a chain run from inside the running one (a loop's
// body or step) after its leading plain statements ran at once: the rest
// runs as a nested execution.  plain: the chain is one the loader's check
// passed, and the nesting is below its limit (plain statements run
// nothing nested: at the limit the whole chain is left, and the general
// path ends the run there).
[[gnu::always_inline]] inline uint32_t after_plain_statements(Hot& h, uint32_t offset,
                                                              bool plain) {
  return plain ? fast_statements(h, offset) : offset;
}

// A FOR loop's step and condition, decoded once when the loop starts:
// the step a lone plain assignment of the control field plus or minus a
// number (a binary whole number read and stored in one access, no
// copies to follow), the condition the control field against a number.
// Each pass then works them out from here as fast_assign and
// fast_condition would from their slots (the same loads, operations and
// stores), with no look-up and no walk; anything else takes those paths.
struct CountedLoop {
  bool step = false, condition = false;
  FieldCache::Target t;
  FieldCache::Condition k;
  CountedLoop(Hot& h, uint32_t step_chain, bool step_plain, uint32_t cond, bool sound) {
    FieldCache& c = *h.cache;
    using T = FieldCache::Target;
    using O = FieldCache::Operand;
    if (step_chain && step_plain) {
      const unsigned char *p = h.prog.table.ops() + step_chain;
      if (p[3] == rc::ASSIGN && link_of(p) == 0) {
        t = target_at(c, step_chain);
        step = t.plain && t.shape == T::pair && !t.joins && t.wide_mask != 0 &&
               t.f.codec == FieldCodec::binary && t.a.kind == O::integer &&
               t.a.local == t.local && t.a.storage == t.f.storage && t.b.kind == O::number &&
               (t.o1 == oprec::ADD || t.o1 == oprec::SUB);
      }
    }
    if (cond && sound) {
      k = condition_at(c, cond);
      condition = k.plain && k.left.kind == O::integer && k.right.kind == O::number;
    }
  }
  // The step run here: false leaves it to fast_statements, nothing changed.
  [[gnu::always_inline]] bool run_step(Hot& h) const {
    int& countdown = exec_state().signal_countdown;
    if (!step || h.typed || h.s.top != -1 || countdown <= 1) return false;
    const Areas& a = h.areas;
    unsigned char *dst = a.storage(t.local, t.f.storage, t.f.storage + t.f.extent);
    if (!dst || t.a.end > a.size[t.a.local]) return false;
    double x = arithmetic(t.o1, load_wide_integer(a.base[t.a.local] + t.a.wide_at, t.a.high,
                                                  t.a.mask),
                          t.b.value);
    if (!store_wide_binary(dst + t.f.bytes, x, t.f, t.wide_mask)) return false;
    exec_state().curr_sub = 0;
    --countdown;
    return true;
  }
  // The condition worked out here: false leaves it to hot_condition.
  [[gnu::always_inline]] bool test(Hot& h, bool& truth) const {
    return condition && !h.typed && counted_condition(h, h.areas, k, truth);
  }
};

// A WHILE or FOR loop, as op_while runs it, with its condition, body and
// step run from here.  Plain statements, and a GET that works out no
// expression, leave the temporary string area alone: a pass that runs
// nothing else after the area's last reset needs no other reset
// (area_reset).
Outcome hot_loop(Hot& h, const unsigned char *p, uint32_t offset, bool sound) {
  uint32_t cond = be24(p + 4), body = be24(p + 9), step = be24(p + 12);
  const LoopBodies bodies;
  const bool inline_body = bodies.direct && body && body != bodies.before;
  // The nesting is the same at each pass.
  const bool below_limit = exec_state().depth < kMaxExecDepth;
  const bool body_plain = below_limit && h.cache->sound.has(body);
  const bool step_plain = below_limit && h.cache->sound.has(step);
  const CountedLoop counted(h, step, step_plain, cond, sound);
  // A WHILE loop of a counted condition whose body fast_statements runs
  // goes on there from pass to pass (Passes).
  const bool chained = inline_body && body_plain && !step && counted.condition;
  Passes passes{counted.k, body};
  bool area_reset = false;
  for (;;) {
    h.boundary();
    bool general = false;
    bool truth;
    if (!counted.test(h, truth)) {
      truth = hot_condition(h, cond, sound, "Internal op table error for WHILE", general);
      if (general) area_reset = false;
    }
    if (!truth) break;
    int32_t result = 0;
    uint32_t rest = !inline_body ? body
                    : chained && area_reset ? fast_statements(h, body, &passes)
                                            : after_plain_statements(h, body, body_plain);
    if (passes.ended) break;
    if (h.evaluated) {
      h.evaluated = false;
      area_reset = false;
    }
    if (rest != 0 || !area_reset) {
      result = bodies.run(body, [&h, rest](uint32_t) { return nested_chain(h, rest); });
      area_reset = inline_body && result == 0;
      if (result != 0 || !bodies.direct) h.refresh();
    }
    if (result != 0) {
      Pass pass = after_body(result);
      if (pass == Pass::leave) break;
      if (pass == Pass::stop) return end_with(result);
    }
    if (counted.run_step(h)) continue;
    uint32_t left = step ? after_plain_statements(h, step, step_plain) : 0;
    if (left) nested_chain(h, left);
    if (left || h.evaluated) {
      h.evaluated = false;
      area_reset = false;
    }
  }
  return go_on(offset);
}

int32_t run_chain(Hot& h, uint32_t offset) {
  const ot::Table& t = h.prog.table;
  const int debug = h.debug;
  // The links of a sound operation lead only to sound ones.
  bool sound = h.cache->sound.has(offset);
  uint64_t steps = t.ops_length() / ot::op::min_size + 1;
  while (offset != 0) {
    if (steps-- == 0) optab_error_abort();  // the links run in a circle
    const unsigned char *p = op_at(t, debug, offset, sound);
    uint32_t next = link_of(p);
    // The operations of expressions and assignments go on with their
    // link at once; the others through dispatch and its outcome.
    if (hot_expression(h, p, offset)) {
      offset = next;
      continue;
    }
    int code = p[3];
    if (code == rc::ASSIGN) {
      h.boundary();
      if (h.typed || h.s.top != -1 || !fast_assign(h, h.areas, target_at(*h.cache, offset), sound)) {
        if (!hot_assign(h, p)) op_assign(op_rec(p, offset, debug));
        h.refresh();
      }
      offset = next;
      continue;
    }
    if (op_table.op[code].statement) h.boundary();
    uint32_t after = offset;
    if (code == rc::IF) {
      if (!hot_condition(h, be24(p + 4), sound, "Internal error in op table for IF"))
        after = target(be24(p + 9));
    } else {
      Outcome o = code == rc::LOOP ? hot_loop(h, p, offset, sound)
                                   : dispatch(op_rec(p, offset, debug));
      if (o.ends) return o.result;
      h.refresh();
      after = o.after;
    }
    if (after == offset) {
      offset = next;
      continue;
    }
    // A jump's target may be a record that is never run itself (a CASE).
    sound = h.cache->sound.has(after);
    offset = link_of(sound ? t.ops() + after : rec_at(t, after, ot::op::min_size));
    sound = sound || h.cache->sound.has(offset);
  }
  return 0;
}

}  // namespace

int32_t execute(uint32_t offset) {
  if (offset == 0) return 0;
  Nesting nesting;
  try {
    Hot h(*current_program());
    return run_chain(h, offset);
  } catch (const ot::Error&) {
    optab_error_abort();
  }
}

void if_then_else(uint32_t condition, uint32_t then_chain, uint32_t else_chain) {
  EvalStack& s = eval_stack();
  int saved = s.top;
  execute(condition);
  if (s.top <= saved) optab_error_abort();
  bool truth = entry_number(s.items[s.top]) != 0;
  s.top = saved;
  execute(truth ? then_chain : else_chain);
}

}  // namespace kor
