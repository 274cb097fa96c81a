// korlst's calculations: the operand stages the parse compiles with and
// the evaluator's work on report fields, totals and title items.
#include "sql/reports/lst/lst_calc.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "compiler/driver/diagnostics.h"
#include "compiler/driver/hooks.h"
#include "compiler/expressions/expr.h"
#include "compiler/lexer/lexer.h"
#include "runtime/base/edit/edit.h"
#include "runtime/base/messages/messages.h"
#include "runtime/base/verbs.h"
#include "sql/reports/calc/calc_builtins.h"
#include "sql/reports/lst/lst_fields.h"
#include "sql/reports/lst/lst_messages.h"
#include "sql/runner/query/query_ops.h"

namespace kor::reports {

namespace {

using sql::op_ptr;
using sql::op_word;
using sql::query_output;

// Connects the shared calculation compiler and evaluator to this report's fields. While parsing,
// the operand stages installed by install_lst_calc turn names and TOTAL references into operations
// that hold a report field's address. While running, LstRunner resolves these operations against
// the current record buffer, the running totals and the subtotal levels. The target field and the
// record pointer are shared state: the parser sets the first around one SET, and the second must
// be set before a chain touches fields of the record.
report_field *set_target = nullptr;
unsigned char *record = nullptr;

// Reads past the rest of the statement, so that one mistake does not cause further messages from
// the same expression.
int skip_error() {
  skip_statement();
  return -1;
}

// A name as an operand: opcode 10 holding the report field.
int field_operand(const std::string &name) {
  report_field *f = find_report_field(name, false);
  // Names are looked up without creating them; a subscript may give back another field than the
  // one found.
  if (f) f = check_report_subscript(f);
  if (!f) return skip_error();
  query_output().add(sql::QOP_FIELD, f->rf_type)->q_second = op_word(f);
  return 0;
}

// TOTAL [OF] f and SUB_TOTAL [OF] f: the field's running total or its
// current subtotal.
int total_reference(std::uint32_t word) {
  // OF may be left out; any other token is held for read_report_field.
  if (get_token() != VERB_OF) hold_token();
  report_field *f = read_report_field();
  if (!f) return skip_error();
  bool total = word == VERB_TOTAL;
  // Either the field was named in a TOTAL or SUB_TOTAL clause, or it is a work field calculated at
  // that time. Without one of the two flags there is no value to read.
  std::uint16_t need = total ? (RF_TOTAL | RF_TOTAL_TIME) : (RF_SUBTOTAL | RF_SUBTOTAL_TIME);
  if (!(f->rf_flags & need)) {
    // at the field's line: the token after it has been read
    int line = (token.state & TOK_HELD) ? token.prev_line : token.line;
    int saved = token.line;
    // The line is changed for the message only and put back before skip_error reads on.
    token.line = line;
    error_str(get_msg(total ? LM_NOT_TOTALLED : LM_NOT_SUBTOTALLED), f->rf_name);
    token.line = saved;
    return skip_error();
  }
  query_output().add(total ? COP_TOTAL : COP_SUBTOTAL)->q_second = op_word(f);
  // Marks the field being SET as depending on totals. Outside a SET the target is null and nothing
  // is marked.
  if (set_target) set_target->rf_flags |= RF_READS_TOTALS;
  if (tw_numeric(f->rf_type)) {
    // The result type must have room for the largest operand: 5 digits with 2 decimals seen so far
    // and a total of 8 with 0 give 8 and 2.
    expr_type.digits = std::max(expr_type.digits, tw_int_digits(f->rf_type));
    expr_type.decimals = std::max(expr_type.decimals, tw_decimals(f->rf_type));
  }
  return 0;
}

int host_operand(std::uint32_t token_code, bool *taken) {
  // Returning 0 with taken left alone tells the compiler that the token is not one of these
  // references.
  if (token_code != VERB_TOTAL && token_code != VERB_SUB_TOTAL) return 0;
  *taken = true;
  consume_token();
  return total_reference(token_code);
}

// A field argument by reference: opcode 66 holding the report field.
int reference_argument(char kind, const std::string &name, type_word &type, char &letter) {
  // These two kinds of argument have no meaning here and are refused before the name is looked up.
  if (kind == 'o' || kind == 'r') {
    error_str_token("Function is invalid here");
    return skip_error();
  }
  report_field *f = find_report_field(name, false);
  if (!f) return skip_error();
  // The token is read only to see whether a subscript follows; any other one is held for the
  // caller.
  if (get_token() == VERB_OP_LBRACKET) {
    error_str_token("Subscripting not allowed here");
    return skip_error();
  }
  hold_token();
  // Kind 'g' takes numeric fields only, whichever type word the field has.
  if (kind == 'g' && !tw_numeric(f->rf_type)) {
    error_num(57);
    return skip_error();
  }
  query_output().add(COP_REPORT_REF)->q_second = op_word(f);
  type = f->rf_type;
  letter = f->rf_letter;
  return 0;
}

FieldOperand field_view(const void *field, bool with_address) {
  const auto *f = static_cast<const report_field *>(field);
  // At least one occurrence is reported, even for a field whose rf_occurs is 0.
  FieldOperand op{f->rf_type, static_cast<std::uint32_t>(f->rf_size), f->rf_letter,
                  std::max(f->rf_occurs, 1), nullptr};
  // The address stays null when it was not asked for or no record buffer is set.
  if (with_address && record) op.address = record + f->rf_offset;
  return op;
}

report_field *op_field(const query_op *op) { return op_ptr<report_field>(op->q_second); }

// Takes the top value as the result and empties the whole stack; an empty stack counts as 0.
double pop_number() {
  if (stack_depth() < 1) return 0;
  double v = entry_number(stack_top_item());
  stack_clear();
  return v;
}

// The evaluator's work on korlst's own records.
class LstRunner : public CalcRunner {
 public:
  void push_field(const query_op *op) override {
    // Fields calculated at total or subtotal time do not live in the record: their values are in
    // rf_total and in the subtotal level. They are tested first, so the record is read only for
    // the others.
    report_field *f = op_field(op);
    if (f->rf_flags & RF_TOTAL_TIME)
      push_number(f->rf_total);
    else if (f->rf_flags & RF_SUBTOTAL_TIME)
      push_number(f->rf_subtotal ? f->rf_subtotal->sl_value : 0);
    else
      push_fld(record + f->rf_offset, f->rf_type, f->rf_letter);
  }
  void assign(const query_op *op) override {
    report_field *f = op_field(op);
    if (f->rf_flags & RF_SUBTOTAL_TIME) {
      // The value is popped even when there is no level to keep it, so that nothing stays on the
      // stack.
      double v = pop_number();
      if (f->rf_subtotal) f->rf_subtotal->sl_value = v;
    } else if (f->rf_flags & RF_TOTAL_TIME) {
      f->rf_total = pop_number();
    } else {
      pop_fld(record + f->rf_offset, f->rf_type, f->rf_letter);
    }
  }
  // Runs the operations that belong to this report alone and returns the next one in the chain; an
  // opcode not listed ends in calc_broken_table.
  const query_op *own_op(const query_op *op) override {
    switch (op->q_opcode) {
      case COP_TOTAL: push_number(op_field(op)->rf_total); break;
      case COP_SUBTOTAL: {
        const subtotal_level *l = op_field(op)->rf_subtotal;
        push_number(l ? l->sl_value : 0);
        break;
      }
      case COP_TITLE_ITEM: title_item(op); break;
      case COP_FIELD_REF: push_reference(op); break;
      default: calc_broken_table();
    }
    return op->q_next;
  }
  void title_item(const query_op *op) {
    const auto *t = op_ptr<const reports::title_item>(op->q_first);
    // The item's own chain runs nested inside the block's chain, so the stack is cleared before it
    // and again after the value is edited.
    stack_clear();
    run_calc(t->ti_chain, *this);
    // A chain that leaves no value leaves the heading line as it was.
    if (stack_depth() < 1) return;
    std::string &line = lst_layout().headings[static_cast<std::size_t>(t->ti_line)];
    // Characters left from the item's position to the end of the line. An item of 8 characters
    // placed 5 before the end shows its first 5.
    int room = kLineMax - t->ti_position;
    int width = t->ti_has_picture ? t->ti_picture.width : display_width(t->ti_type, t->ti_letter);
    // The buffer starts as blanks, as wide as the item is shown; without a picture the width
    // follows from type and letter.
    std::string text(static_cast<std::size_t>(std::max(width, 0)), ' ');
    int n = edit_at(text.data(), width, stack_top_item(), t->ti_type, t->ti_letter,
                    t->ti_has_picture ? &t->ti_picture : nullptr);
    text.resize(static_cast<std::size_t>(std::min(n, room)));
    line.replace(static_cast<std::size_t>(t->ti_position), text.size(), text);
    stack_clear();
  }
  void push_reference(const query_op *op) override {
    // COP_REPORT_REF keeps its field in q_second, the other reference operation in q_first.
    const void *f = op->q_opcode == COP_REPORT_REF ? op_ptr<const void>(op->q_second)
                                                   : op_ptr<const void>(op->q_first);
    push_number(calc_reference(f));
  }
  void call(int code, int argc) override { calc_call_builtin(code, argc); }
};

LstRunner runner;

}  // namespace

// Belongs before the parse: expressions compiled earlier would not know these operands. It also
// drops a SET target left from before.
void install_lst_calc() {
  CalcStages s;
  s.field_operand = field_operand;
  s.host_operand = host_operand;
  s.reference_argument = reference_argument;
  s.aggregates = false;
  install_calc_expressions(s);
  install_calc_builtins(field_view);
  set_target = nullptr;
}

void set_calc_target(report_field *f) { set_target = f; }
void set_calc_record(unsigned char *r) { record = r; }
unsigned char *calc_record() { return record; }

void run_lst_chain(const query_op *chain) {
  // Clearing on both sides keeps a value left by one chain from being taken as a result by the
  // next.
  stack_clear();
  run_calc(chain, runner);
  stack_clear();
}

void run_record_blocks() {
  // Total and subtotal blocks are passed over here; their chains are reached through the rf_calc
  // of the field they set.
  for (const layout_block &b : lst_layout().blocks)
    if (b.lb_kind == BLOCK_RECORD && !b.lb_chain.empty()) run_lst_chain(b.lb_chain.first());
}

void run_title_blocks() {
  for (const layout_block &b : lst_layout().blocks)
    if (b.lb_kind == BLOCK_TITLES && !b.lb_chain.empty()) run_lst_chain(b.lb_chain.first());
}

}  // namespace kor::reports
