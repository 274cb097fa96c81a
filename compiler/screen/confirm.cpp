// CONFIRM: the closing question of a unit's data entry, with its BEFORE,
// CONFIRMED, NOT-CONFIRMED and AFTER sections.  After it no field entry
// may be compiled in the unit.
#include "compiler/accept/accept.h"
#include "compiler/dispatch/compile.h"
#include "compiler/dispatch/statements.h"
#include "compiler/driver/diagnostics.h"
#include "compiler/flow/flow.h"
#include "compiler/flow/flow_internal.h"
#include "compiler/lexer/lexer.h"
#include "compiler/output/emit.h"
#include "compiler/output/ops_area.h"
#include "compiler/screen/screen.h"
#include "runtime/base/verbs.h"
#include "runtime/optab/op_layout.h"

namespace kor {

namespace {

namespace L = optab;
namespace R = oprec;
namespace C = oprec::confirm_record;

// Compiles CONFIRM into a record of its clauses and up to four statement chains, linked from one
// operation. The operation is also entered in the current unit, where a later CONFIRM or OPTION
// finds it and reports an error. Clauses are read first, each checked against those already given,
// partly through the record's own fields and partly through two local marks. The sections follow,
// each compiled on its own level and its chain stored in the slot of its word. Sections are read
// even when a clause error skipped the statement, so the closing END-CONFIRM is still used up.
std::uint32_t flags_of(const unsigned char *rec) { return L::get_raw(rec, C::flags); }

// One clause; 0, 1 after a refusal (skipped to the next clause), -1
// when the statement was skipped.
int confirm_clause(unsigned char *rec, std::uint32_t c, bool& at_given, bool& when_given) {
  // Flags and prompt are read once at the start; each clause then stores f with its own bit added,
  // which keeps the bits set by earlier clauses.
  std::uint32_t f = flags_of(rec);
  bool automatic = f & C::AUTOMATIC, no_prompt = f & C::NO_PROMPT;
  bool prompt = L::get_raw(rec, C::prompt) != 0;
  auto refuse = [] {
    error_num(41);
    skip_to_clause();
    return 1;
  };
  if (c == VERB_OP_AT) {
    // AUTOMATIC asks nothing, so a position and AUTOMATIC refuse each other in either order.
    if (automatic || at_given) return refuse();
    at_given = true;
    // The coordinate goes to the very start of the record. A failure counts as a skipped statement
    // only when the input stands at a statement word.
    return put_coordinate(rec, false) < 0 && at_statement_word() ? -1 : 0;
  }
  if (c == VERB_AUTOMATIC) {
    if (at_given || prompt || automatic || no_prompt) return refuse();
    L::put(rec, C::flags, f | C::AUTOMATIC);
    return 0;
  }
  if (c == VERB_NO_PROMPT) {
    if (automatic || no_prompt || prompt) return refuse();
    L::put(rec, C::flags, f | C::NO_PROMPT);
    return 0;
  }
  if (c == VERB_PROMPT) {
    // AUTOMATIC, NO-PROMPT and PROMPT exclude one another and themselves: NO-PROMPT followed by
    // PROMPT is error 41, and reading goes on at the next clause.
    if (automatic || no_prompt || prompt) return refuse();
    if (get_token() != VERB_IS) hold_token();
    if (get_token() != TOK_ALPHA) {
      error_num(8);
      return skip_statement();
    }
    // A nonzero value in this field is what later clauses take as PROMPT having been given.
    L::put(rec, C::prompt, static_cast<std::uint32_t>(add_text(token.text, 'D')));
    return 0;
  }
  if (c == VERB_WINDOW || c == VERB_NO_WINDOW) {
    L::put(rec, C::flags, f | (c == VERB_WINDOW ? C::WINDOW : C::NO_WINDOW));
    return 0;
  }
  if (c == VERB_DEFAULT) {
    if (automatic) return refuse();
    std::uint32_t w = get_token();
    if (w == VERB_IS) w = get_token();
    // The local words are stored as the same letters, so the record holds 'Y' or 'N' whichever
    // form was written.
    if (w == VERB_YES || w == VERB_LOCAL_YES) {
      L::put(rec, C::default_answer, 'Y');
    } else if (w == VERB_NO || w == VERB_LOCAL_NO) {
      L::put(rec, C::default_answer, 'N');
    } else {
      error_num(0);
      return skip_statement();
    }
    return 0;
  }
  if (c == VERB_WHEN) {
    if (when_given) return refuse();
    when_given = true;
    L::put(rec, C::when, condition_chain());
    return 0;
  }
  error_num(5);
  return skip_statement();
}

// A unit word ends the sections as well, so a CONFIRM with no end does not take in the next unit's
// statements.
bool section_end(std::uint32_t c) {
  return c == TOK_EOF || is_unit_word(c) || c == VERB_END || c == VERB_END_CONFIRM;
}

// One section's statements on a level of their own.
std::uint32_t confirm_section(std::uint32_t word) {
  // The chain must be read before pop_level, while cur_level still means this section. path_ended
  // is cleared because an ABORT in one section ends only that section's path, not the code
  // compiled after it.
  reset_lock_blocks();
  push_level();
  put_stmt_header(word);
  compile_body({VERB_BEFORE, VERB_CONFIRMED, VERB_NOT_CONFIRMED, VERB_AFTER, VERB_END_CONFIRM});
  std::uint32_t chain = cur_level().first;
  pop_level();
  compile_state.path_ended = false;
  return chain;
}

void confirm_sections(unsigned char *rec_start, std::uint32_t rec) {
  (void)rec_start;
  bool any = false;
  for (;;) {
    // A token that is no section word is not consumed: it opens an implied CONFIRMED section.
    // CONFIRM followed directly by MESSAGE and END-CONFIRM thus stores the MESSAGE in the
    // confirmed slot.
    std::uint32_t c = get_token();
    if (section_end(c)) {
      if (c == VERB_END || c == VERB_END_CONFIRM) {
        consume_token();
      } else if (any) {
        error_num(25);
      } else {
        warning_str("END-CONFIRM missing from CONFIRM", "");
      }
      return;
    }
    L::Field slot = C::confirmed;
    std::uint32_t word = VERB_CONFIRMED;
    if (c == VERB_BEFORE || c == VERB_NOT_CONFIRMED || c == VERB_AFTER || c == VERB_CONFIRMED) {
      consume_token();
      word = c;
      slot = c == VERB_BEFORE ? C::before : c == VERB_AFTER ? C::after
             : c == VERB_NOT_CONFIRMED ? C::not_confirmed : C::confirmed;
    }
    // Tested before compiling. A repeated section is still compiled, so its statements are used
    // up, but the first chain keeps the slot.
    bool twice = L::get_raw(op_at(rec), slot) != 0;
    if (twice) error_num(41);
    std::uint32_t chain = confirm_section(word);
    if (!twice) L::put(op_at(rec), slot, chain);
    any = true;
  }
}

int compile_confirm() {
  std::uint32_t rec = op_offset(op_alloc(C::size));
  put_stmt_header(VERB_CONFIRM);
  add_op(R::CONFIRM);
  std::uint32_t op = last_op();
  rec_put(op, R::op_confirm::record, rec);
  // These errors do not stop the compile. After error 37 the unit points to the newer CONFIRM.
  if (accept_state.nest_depth > 0) error_num(20);
  std::uint32_t unit = compile_state.current_unit;
  if (rec_get(unit, L::proc::confirm)) error_num(37);
  rec_put(unit, L::proc::confirm, op);
  // Taken before the sections are compiled, so it holds the accept chain as it stood when CONFIRM
  // was reached.
  rec_put(rec, C::last_entry, flow_state.accept_chain);
  bool at_given = false, when_given = false;
  for (;;) {
    std::uint32_t c = get_token();
    if (c == TOK_EOF || is_statement(c)) {
      hold_token();
      break;
    }
    // Each clause works on the record in place; its bytes do not move.
    if (confirm_clause(op_at(rec), c, at_given, when_given) < 0) break;
  }
  confirm_sections(op_at(rec), rec);
  return 0;
}

const StatementRegistrar confirm_row("confirm", compile_confirm);

}  // namespace

}  // namespace kor
