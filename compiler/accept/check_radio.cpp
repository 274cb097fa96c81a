// CHECK-BOX and RADIO-BUTTON: the other field entries of a FORM-ENTRY
// screen's DETAIL.  A check box enters one of two values; a radio-button
// group one of a list, one button (op 84) per value.
#include "compiler/accept/accept.h"
#include "compiler/accept/accept_internal.h"
#include "compiler/dispatch/compile.h"
#include "compiler/dispatch/statements.h"
#include "compiler/display/display.h"
#include "compiler/driver/diagnostics.h"
#include "compiler/flow/flow.h"
#include "compiler/flow/flow_internal.h"
#include "compiler/lexer/lexer.h"
#include "compiler/output/emit.h"
#include "compiler/output/ops_area.h"
#include "compiler/screen/screen.h"
#include "runtime/base/verbs.h"

namespace kor {

namespace {

namespace L = optab;
namespace R = oprec;
namespace A = oprec::accept_record;
namespace CB = oprec::check_box_record;
namespace RG = oprec::radio_group_record;
namespace RI = oprec::radio_item_record;

// The placement checks both statements make first, in order.
void placement(bool radio) {
  // nest_depth is raised while compile_entry_body compiles a nested body, so error 20 marks an
  // entry statement placed inside such a body.
  if (accept_state.nest_depth > 0) error_num(20);
  max_opt_ver(5);
  // At most one of these four errors is given, the first that applies. None of them ends the
  // statement, which is still compiled.
  if (unit_has_confirm()) {
    error_num(36);
  } else if (radio && review_or_grid()) {
    error_num(142);
  } else if (!(in_screen() && compile_state.section == 1)) {
    error_num(54);
  } else if (!form_entry()) {
    error_num(143);
  }
  // The condition that is error 142 for radio buttons is only a warning for a check box, and it
  // can follow one of the errors above.
  if (!radio && review_or_grid()) warning_num(142);
}

// A body already given: 41, compiled and dropped.
std::uint32_t body(std::uint32_t rec, L::Field slot, std::uint32_t open, std::uint32_t close,
                   std::uint32_t inside_head) {
  // A repeated body is still compiled so that its words are consumed up to the closing word; the
  // slot keeps the first chain. A first body whose chain is 0 does not count as given.
  bool twice = rec_get(rec, slot) != 0;
  if (twice) error_num(41);
  std::uint32_t chain = compile_entry_body(open, close, inside_head, "END missing");
  if (!twice) rec_put(rec, slot, chain);
  return chain;
}

// Reports a repeated clause and moves past it. The result 1 is not negative, so the caller's
// clause loop goes on.
int refuse() {
  error_num(41);
  skip_to_clause();
  return 1;
}

// IS may be left out: another word is held, so the next get_token returns it again.
void optional_is() {
  if (get_token() != VERB_IS) hold_token();
}

// The field of the entry; false when the statement was skipped.
bool entry_field(EntryField& f) {
  if (get_token() != TOK_NAME) {
    error_num(13);
    skip_statement();
    return false;
  }
  return read_entry_field(f);
}

// The entry joins the list unless the body has a CONFIRM.
void join_list(std::uint32_t op) {
  // find_accept_from can start at this head, so the operation must already name its record or
  // group; read_entry treats a missing one as fatal.
  if (!unit_has_confirm()) flow_state.accept_chain = op;
}

// The DETAIL mark is set at the start, and READ-ONLY is later OR-ed in so that it survives.
std::uint32_t entry_flags() { return compile_state.section != 0 ? A::DETAIL : 0; }

// Handles one clause. A negative result ends compile_check_box, while 0 and 1 both let its loop
// read the next word.
int check_box_clause(std::uint32_t rec, std::uint32_t c, std::uint32_t field) {
  switch (c) {
    case VERB_OP_AT: {
      // A second AT is reported but its coordinate is still read, so that its words do not reach
      // the clause loop.
      if (rec_get(rec, CB::row)) error_num(41);
      if (put_coordinate(op_at(rec), true) < 0) return at_statement_word() ? -1 : 1;
      check_review_area(op_at(rec), false);
      return 0;
    }
    case VERB_TITLE:
      optional_is();
      if (std::uint32_t t = compile_text_chain('D', 51)) rec_put(rec, CB::title, t);
      return 0;
    case VERB_HELP:
      optional_is();
      if (std::uint32_t t = compile_text_chain('H', 51)) rec_put(rec, CB::help, t);
      return 0;
    case VERB_DEFAULT:
      // The slot itself tells whether the clause was given. A DEFAULT whose expression failed
      // stored 0, so a later one is accepted.
      if (rec_get(rec, CB::default_value)) return refuse();
      rec_put(rec, CB::default_value, read_entry_value(field, true, 35));
      return 0;
    case VERB_VALUES:
      if (rec_get(rec, CB::checked)) return refuse();
      // Two values are read back to back, and only the first may follow IS: VALUES IS "Y" "N"
      // stores the chain for "Y" as checked and the one for "N" as unchecked.
      rec_put(rec, CB::checked, read_entry_value(field, true, 35));
      rec_put(rec, CB::unchecked, read_entry_value(field, false, 35));
      return 0;
    case VERB_WHEN:
      if (rec_get(rec, CB::when)) return refuse();
      rec_put(rec, CB::when, condition_chain());
      return 0;
    case VERB_READ_ONLY:
      rec_put(rec, CB::flags, rec_get(rec, CB::flags) | A::READ_ONLY);
      return 0;
    case VERB_VALIDATIONS:
      body(rec, CB::validations, VERB_VALIDATIONS, VERB_END_VALIDATIONS, flow_state.accept_chain);
      return 0;
    case VERB_BEFORE_CHECK_BOX:
      // This body's list starts at the previous entry, so a walk from inside it does not meet the
      // check box itself. VALIDATIONS passes the current head, which is this entry once it has
      // joined.
      body(rec, CB::before_check_box, VERB_BEFORE_CHECK_BOX, VERB_END_BEFORE_CHECK_BOX,
           rec_get(rec, CB::previous));
      return 0;
    default:
      error_num(5);
      return skip_statement();
  }
}

int compile_check_box() {
  placement(false);
  put_stmt_header(VERB_CHECK_BOX);
  add_op(R::CHECK_BOX);
  std::uint32_t op = last_op();
  EntryField f;
  // The operation has not joined the list yet, so giving up here leaves no entry without a record
  // for the walk to meet.
  if (!entry_field(f)) return -1;
  std::uint32_t rec = op_offset(op_alloc(CB::size));
  rec_put(op, R::op_check_box::record, rec);
  // Must be taken before join_list moves the head. Taken afterwards it would link the entry to
  // itself, and find_accept_from gives up on a link that does not lead to an earlier operation.
  rec_put(rec, CB::previous, flow_state.accept_chain);
  rec_put(rec, CB::field, f.field);
  rec_put(rec, CB::object, f.object);
  rec_put(rec, CB::subscript, f.subscript);
  rec_put(rec, CB::flags, entry_flags());
  join_list(op);
  for (;;) {
    std::uint32_t c = get_token();
    if (c == TOK_EOF || is_statement(c)) {
      // The word that ends the clauses is held and read again after the loop, where END-CHECK-BOX
      // is consumed and another word is left for the next statement.
      hold_token();
      break;
    }
    if (check_box_clause(rec, c, f.field) < 0) return -1;
  }
  if (!rec_get(rec, CB::row) || !rec_get(rec, CB::column)) error_num(65);
  if (get_token() == VERB_END_CHECK_BOX) consume_token();
  else hold_token();
  return 0;
}

// One button: its value, the pending position and its title.
void radio_button_item(std::uint32_t group, std::uint32_t& op, bool& first, unsigned char *pos,
                       std::uint32_t field) {
  std::uint32_t item = op_offset(op_alloc(RI::size));
  // The first button uses the operation compile_radio_button has already added; a later one gets
  // its own, tied to the same group. The position is required for the first button only.
  if (!first) {
    add_op(R::RADIO_BUTTON);
    op = last_op();
    rec_put(op, R::op_radio_button::group, group);
  } else if (!L::get_raw(pos, RI::row) || !L::get_raw(pos, RI::column)) {
    error_num(65);
  }
  first = false;
  rec_put(op, R::op_radio_button::item, item);
  rec_put(item, RI::row, L::get_raw(pos, RI::row));
  rec_put(item, RI::column, L::get_raw(pos, RI::column));
  // The position is spent on this button. With row 5 and column 10 given before the first value
  // only, the first item holds 5 and 10, the second 0 and 0.
  L::put(pos, RI::row, 0);
  L::put(pos, RI::column, 0);
  rec_put(item, RI::value, read_entry_value(field, false, 35));
  std::uint32_t c = get_token();
  if (c == VERB_TITLE || c == VERB_VALUE_TITLE) {
    optional_is();
    if (std::uint32_t t = compile_text_chain('D', 51)) rec_put(item, RI::title, t);
  } else {
    hold_token();
    error_str("TITLE expected", "");
  }
}

int radio_clause(std::uint32_t group, std::uint32_t c, std::uint32_t field, unsigned char *pos,
                 std::uint32_t& op, bool& first) {
  switch (c) {
    case VERB_READ_ONLY:
      rec_put(group, RG::flags, rec_get(group, RG::flags) | A::READ_ONLY);
      return 0;
    case VERB_HELP:
      optional_is();
      if (std::uint32_t t = compile_text_chain('H', 51)) rec_put(group, RG::help, t);
      return 0;
    case VERB_DEFAULT:
      if (rec_get(group, RG::default_value)) return refuse();
      rec_put(group, RG::default_value, read_entry_value(field, true, 35));
      return 0;
    case VERB_WHEN:
      if (rec_get(group, RG::when)) return refuse();
      rec_put(group, RG::when, condition_chain());
      return 0;
    case VERB_VALIDATIONS:
      body(group, RG::validations, VERB_VALIDATIONS, VERB_END_VALIDATIONS, flow_state.accept_chain);
      return 0;
    case VERB_BEFORE_RADIO_BUTTON:
      body(group, RG::before_radio_button, VERB_BEFORE_RADIO_BUTTON, VERB_END_BEFORE_RADIO_BUTTON,
           rec_get(group, RG::previous));
      return 0;
    case VERB_OP_AT:
      // No button is made from a coordinate that failed; the statement is given up only when the
      // reader already stands at a statement word.
      if (put_coordinate(pos, true) < 0) return at_statement_word() ? -1 : 1;
      check_review_area(pos, true);
      radio_button_item(group, op, first, pos, field);
      return 0;
    default:
      // A word that is no clause is taken as the start of a button's value, so it is held for the
      // expression reader.
      hold_token();
      radio_button_item(group, op, first, pos, field);
      return 0;
  }
}

int compile_radio_button() {
  placement(true);
  std::uint32_t group = op_offset(op_alloc(RG::size));
  put_stmt_header(VERB_RADIO_BUTTON);
  add_op(R::RADIO_BUTTON);
  std::uint32_t op = last_op();
  rec_put(op, R::op_radio_button::group, group);
  rec_put(group, RG::first_button, op);
  EntryField f;
  if (!entry_field(f)) return -1;
  rec_put(group, RG::previous, flow_state.accept_chain);
  rec_put(group, RG::field, f.field);
  rec_put(group, RG::object, f.object);
  rec_put(group, RG::subscript, f.subscript);
  rec_put(group, RG::flags, entry_flags());
  // Only the first button's operation joins the list. The group record it names carries the field
  // and the previous link, so the whole group counts as one entry.
  join_list(op);
  unsigned char pos[6] = {};
  bool first = true;
  for (;;) {
    std::uint32_t c = get_token();
    if (c == TOK_EOF || is_statement(c)) {
      hold_token();
      break;
    }
    if (radio_clause(group, c, f.field, pos, op, first) < 0) return -1;
  }
  // Only radio_button_item clears first, so it is still true when no button was compiled.
  if (first) error_str("No values specified for RADIO-BUTTON", "");
  if (get_token() == VERB_END_RADIO_BUTTON) consume_token();
  else hold_token();
  return 0;
}

const StatementRegistrar check_box_row("check_box", compile_check_box);
const StatementRegistrar radio_button_row("radio_button", compile_radio_button);

}  // namespace

}  // namespace kor
