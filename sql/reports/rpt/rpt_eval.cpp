// korrpt's calculations: compile stages, the evaluator and aggregates.
#include "sql/reports/rpt/rpt_eval.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "compiler/driver/diagnostics.h"
#include "compiler/driver/hooks.h"
#include "compiler/expressions/expr.h"
#include "compiler/lexer/lexer.h"
#include "runtime/base/messages/messages.h"
#include "runtime/base/values/collate.h"
#include "runtime/base/values/compare.h"
#include "runtime/base/values/stack.h"
#include "runtime/base/verbs.h"
#include "sql/reports/calc/calc_builtins.h"
#include "sql/reports/rpt/rpt_compile.h"
#include "sql/reports/rpt/rpt_main.h"
#include "sql/reports/rpt/rpt_messages.h"
#include "sql/reports/rpt/rpt_output.h"
#include "sql/runner/query/query_ops.h"
#include "sql/runner/run/error_reports.h"

namespace kor::reports {

namespace {

using sql::op_ptr;
using sql::op_word;
using sql::query_output;

// Compiles the report's expressions into chains of ops and runs those chains over the records.
// During the compile the stages installed by install_rpt_calc turn field names, field arguments
// and aggregates into ops and list entries. During the run one shared RptRunner walks a group's
// chain, reading and writing fields through the record pointer, so set_rpt_records must come
// before run_group, feed_aggregates and edited_field. Values pass between the steps on the one
// evaluation stack, which each step either clears or puts back to the depth it found.
unsigned char *record = nullptr;
unsigned char *previous = nullptr;

constexpr int kBuiltinLineNo = 46, kBuiltinPageNo = 63;

int skip_error() {
  skip_statement();
  return -1;
}

// A field operand, its subscript an expression of its own.
int field_operand(const std::string &name) {
  // The lookup folds the field's type into expr_type, so it has to come before expr_type is saved
  // below.
  spec_field *f = find_report_field(name);
  if (!f) return skip_error();
  query_op *subscript = nullptr;
  if (get_token() == VERB_OP_LBRACKET) {
    consume_token();
    // Compiling the subscript works on the same expr_type; without the restore the subscript's
    // type would leak into the expression around it.
    ExprType saved = expr_type;
    int rc = compile_calc(false, &subscript);
    expr_type = saved;
    if (rc) return -1;
    if (get_token() != VERB_OP_RBRACKET) {
      error_num(0);
      return skip_error();
    }
    consume_token();
  } else {
    // The token is not a bracket and belongs to the enclosing expression, so it goes back.
    hold_token();
  }
  // The subscript is not part of the main chain: it hangs on q_third as a chain of its own, null
  // when there is none, and element() runs it when the field is addressed.
  query_op *op = query_output().add(sql::QOP_FIELD, f->type);
  op->q_second = op_word(f);
  op->q_third = op_word(subscript);
  return 0;
}

// Takes a bare field as a built-in's argument. Kinds 'o' and 'r' are refused, 'g' needs a numeric
// field, and the field's type and letter go back to the caller only on success.
int reference_argument(char kind, const std::string &name, type_word &type, char &letter) {
  if (kind == 'o' || kind == 'r') {
    error_str_token("Function is invalid here");
    return skip_error();
  }
  spec_field *f = find_report_field(name);
  if (!f) return skip_error();
  if (get_token() == VERB_OP_LBRACKET) {
    error_str_token("Subscripting not allowed here");
    return skip_error();
  }
  hold_token();
  if (kind == 'g' && !tw_numeric(f->type)) {
    error_num(57);
    return skip_error();
  }
  query_output().add(COP_REPORT_REF)->q_second = op_word(f);
  type = f->type;
  letter = f->letter;
  return 0;
}

// Only the low 16 bits of a verb are kept in an aggregate's function, so the verb is cut the same
// way before comparing.
bool is(std::uint32_t function, std::uint32_t verb) { return function == (verb & 0xFFFF); }

// put_aggr: an entry at the front of the list of the AFTER, FOOTER or
// REPORT FOOTER group opened last.
void *put_aggr(std::uint32_t verb, type_word type, query_op *argument, bool distinct) {
  RptSpec &s = rpt_spec();
  // owner is the address of a list's head pointer; without one there is no group to hang the entry
  // on, and the program ends.
  if (!s.owner) rpt_fail(RM_PUT_AGGR);
  auto *a = new rpt_aggregate;
  a->function = verb & 0xFFFF;
  a->distinct = distinct;
  a->declared = type;
  a->chain = argument;
  // SUM, MAX and MIN of a number field show in the field's decimals, AVG
  // with two more
  if (argument && !argument->q_next && argument->q_opcode == sql::QOP_FIELD &&
      tw_numeric(argument->q_operand) && argument->q_operand != TW_DATE &&
      argument->q_operand != TW_SECONDS) {
    // For a field of 6 integer digits and 2 decimals, SUM is declared with 10 and 2, MAX and MIN
    // with 6 and 2, AVG with 6 and 4. Dates, seconds and longer expressions keep the type passed
    // in.
    type_word f = argument->q_operand;
    bool sum = is(a->function, VERB_SUM);
    if (sum || is(a->function, VERB_MAX) || is(a->function, VERB_MAXIMUM) ||
        is(a->function, VERB_MIN) || is(a->function, VERB_MINIMUM))
      a->declared =
          make_type_word(TW_FLOAT, true, tw_int_digits(f) + (sum ? 4 : 0), tw_decimals(f));
    if (is(a->function, VERB_AVG) || is(a->function, VERB_AVERAGE))
      a->declared = make_type_word(TW_FLOAT, true, tw_int_digits(f), tw_decimals(f) + 2);
  }
  a->next = *s.owner;
  *s.owner = a;
  return a;
}

// Describes a field to the built-ins. The address is that of the first element and stays null
// while no record is set, as during the compile.
FieldOperand field_view(const void *field, bool with_address) {
  const auto *f = static_cast<const spec_field *>(field);
  FieldOperand op{f->type, static_cast<std::uint32_t>(f->size), f->letter, std::max(f->occurs, 1),
                  nullptr};
  if (with_address && record) op.address = record + f->offset;
  return op;
}

const spec_field *op_field(const query_op *op) { return op_ptr<const spec_field>(op->q_second); }

class RptRunner;
void read_aggregate(const rpt_aggregate *a);

// Supplies what the general evaluator leaves to the report: where fields live, what LINE-NO and
// PAGE-NO give, and the report's own ops. own_op returns the op to go on with, which is how loops
// and switches branch.
class RptRunner : public CalcRunner {
 public:
  // The element a subscript chain chooses, counted from 0.
  int element(const spec_field *f, const query_op *subscript) {
    if (!subscript) return 0;
    int depth = stack_depth();
    run_calc(subscript, *this);
    double v = stack_depth() > depth ? entry_number(stack_top_item()) : 0;
    // Drops whatever the subscript left: top is the index of the last item, so a depth of 2 is
    // restored as top 1.
    eval_stack().top = depth - 1;
    // Rounded to the nearest whole number, so 2.6 chooses element 3, returned as 2. With 12
    // occurrences, 0 and 13 both go to rpt_subscript_error.
    long n = std::lround(v);
    if (n < 1 || n > f->occurs) {
      rpt_subscript_error(f->name, n);
    }
    return static_cast<int>(n - 1);
  }
  unsigned char *address(const query_op *op) {
    const spec_field *f = op_field(op);
    // A field at offset 20 of size 8 with subscript 3 lies at 20 + 2 * 8 = 36.
    return record + f->offset + element(f, op_ptr<const query_op>(op->q_third)) * f->size;
  }
  void push_field(const query_op *op) override {
    const spec_field *f = op_field(op);
    push_fld(address(op), f->type, f->letter);
  }
  void assign(const query_op *op) override {
    const spec_field *f = op_field(op);
    // Worked out before the pop: a subscript runs on the same stack, and element() leaves the
    // value to be stored on top again.
    unsigned char *at = address(op);
    pop_fld(at, f->type, f->letter);
  }
  void push_reference(const query_op *op) override {
    push_number(calc_reference(op_ptr<const void>(op->q_second)));
  }
  void call(int code, int argc) override {
    if (code == kBuiltinLineNo || code == kBuiltinPageNo) {
      // The arguments are dropped first so that the result takes their place.
      eval_stack().top -= argc;
      push_number(code == kBuiltinLineNo ? rpt_output().line_number() : rpt_output().page_number());
      stack_top_item().letter = TL_NUMBER;
      return;
    }
    calc_call_builtin(code, argc);
  }
  const query_op *own_op(const query_op *op) override {
    switch (op->q_opcode) {
      case ROP_LOOP_START: break;
      case ROP_LOOP: {
        // A finished loop goes on at q_second; otherwise the chain in q_third runs and control
        // passes to q_next.
        if (!loop_goes_on(op)) return op_ptr<const query_op>(op->q_second);
        run_calc(op_ptr<const query_op>(op->q_third), *this);
        break;
      }
      case ROP_SWITCH: return switch_to(op);
      case ROP_AGGREGATE: read_aggregate(op_ptr<const rpt_aggregate>(op->q_first)); break;
      case ROP_NEED: rpt_output().need(op->q_operand); break;
      case ROP_SKIP: rpt_output().skip(op->q_operand); break;
      case ROP_SKIP_TO: rpt_output().skip_to(op->q_operand); break;
      case ROP_PAGE: rpt_output().page(op->q_operand & 1, op->q_operand & 2); break;
      case ROP_PRINT: print(op_ptr<const print_item>(op->q_first)); break;
      default: calc_broken_table();
    }
    return op->q_next;
  }

 private:
  // Operand 0 means q_first is a condition chain, anything else a for_loop. The stack is cleared
  // outright, so no value may be pending when a loop op is reached.
  bool loop_goes_on(const query_op *op) {
    stack_clear();
    if (op->q_operand == 0) {
      run_calc(op_ptr<const query_op>(op->q_first), *this);
      return calc_pop_truth();
    }
    const for_loop *l = op_ptr<const for_loop>(op->q_first);
    // The end value is worked out again on every pass, so a change to a field it uses takes
    // effect. Counting up to 3, the field at 3 still runs and 4 ends the loop.
    run_calc(l->end, *this);
    double end = stack_depth() > 0 ? entry_number(stack_top_item()) : 0;
    stack_clear();
    push_fld(record + l->field->offset, l->field->type, l->field->letter);
    double v = entry_number(stack_top_item());
    stack_clear();
    return l->down ? v >= end : v <= end;
  }
  // Finds the first case whose value equals the switch value and returns its statements, or
  // q_third when none does.
  const query_op *switch_to(const query_op *op) {
    stack_clear();
    run_calc(op_ptr<const query_op>(op->q_first), *this);
    if (stack_depth() < 1) calc_broken_table();
    stack_item value = stack_top_item();
    // The text is copied before the case chains run, so the comparison does not depend on what
    // they do to the memory behind it.
    std::string text;
    if (!entry_is_number(value) && value.text)
      text.assign(reinterpret_cast<const char *>(value.text), tw_alpha_len(value.type));
    for (const query_op *c = op_ptr<const query_op>(op->q_second); c; c = c->q_next) {
      // Keeps the switch value in slot 0 and drops the value of the case before.
      eval_stack().top = 0;
      run_calc(op_ptr<const query_op>(c->q_first), *this);
      const stack_item &v = stack_top_item();
      bool equal;
      if (entry_is_number(value)) {
        equal = entry_number(v) == value.num;
      } else {
        std::string b =
            v.text ? std::string(reinterpret_cast<const char *>(v.text), tw_alpha_len(v.type))
                   : std::string();
        // Trailing blanks do not count on either side, so "AB  " matches "AB". Bit 16 of the
        // operand then asks for an exact comparison instead of one by collation.
        std::string a = text;
        while (!a.empty() && a.back() == ' ') a.pop_back();
        while (!b.empty() && b.back() == ' ') b.pop_back();
        equal = (op->q_operand & 16)
                    ? a == b
                    : coll_cmp(reinterpret_cast<const unsigned char *>(a.data()), a.size(),
                               reinterpret_cast<const unsigned char *>(b.data()), b.size()) == 0;
      }
      if (equal) {
        stack_clear();
        return op_ptr<const query_op>(c->q_second);
      }
    }
    stack_clear();
    const query_op *otherwise = op_ptr<const query_op>(op->q_third);
    return otherwise;
  }
  void print(const print_item *it) {
    // Comes before the value is worked out, so a LINE-NO or PAGE-NO in the item sees any move it
    // makes.
    rpt_output().before_item();
    stack_clear();
    run_calc(it->chain, *this);
    if (stack_depth() < 1) return;
    stack_item value = stack_top_item();
    int column = it->column;
    // A computed column is rounded and forced into 1 to kRptColumns, so 0 prints at column 1. The
    // value was copied above because this chain uses the same stack.
    if (it->column_chain) {
      int depth = stack_depth();
      run_calc(it->column_chain, *this);
      column = static_cast<int>(std::lround(entry_number(stack_top_item())));
      eval_stack().top = depth - 1;
      column = std::clamp(column, 1, kRptColumns);
    }
    rpt_output().print_item(*it, value, column);
    stack_clear();
  }
};

RptRunner runner;

// Pushes the result so far. COUNT gives its count even at 0; the others give a blank or a zero
// when nothing has been fed, by the kind of value last seen. AVG divides only here: 10, 20 and 60
// are held as 90 and read as 30.
void read_aggregate(const rpt_aggregate *a) {
  if (is(a->function, VERB_COUNT)) {
    push_number(a->count);
    return;
  }
  if (a->count == 0) {
    if (a->alpha) {
      static const unsigned char blank = ' ';
      push_fld(&blank, 1, TL_ALPHA);
    } else {
      push_number(0);
    }
    return;
  }
  if (is(a->function, VERB_AVG) || is(a->function, VERB_AVERAGE)) {
    push_number(a->number / a->count);
    return;
  }
  if (a->alpha)
    push_fld(a->text.data(), static_cast<type_word>(a->text.size()), TL_ALPHA);
  else
    push_number(a->number);
}

// The argument's field when it is a field alone.
const spec_field *lone_field(const query_op *chain) {
  // A subscripted field does not qualify, since feed() compares at the field's plain offset.
  if (chain && !chain->q_next && chain->q_opcode == sql::QOP_FIELD && !chain->q_third)
    return op_field(chain);
  return nullptr;
}

void feed(rpt_aggregate *a) {
  // DISTINCT compares with the record before only, so equal values have to arrive one after the
  // other. The count test lets the first record after a reset in even when its value equals the
  // last one of the group before.
  if (a->distinct && a->count > 0) {
    if (const spec_field *f = lone_field(a->chain)) {
      if (key_cmp(record + f->offset, previous + f->offset, static_cast<std::size_t>(f->size),
                  f->type) == 0)
        return;
    }
  }
  // COUNT never runs its argument.
  if (is(a->function, VERB_COUNT)) {
    ++a->count;
    return;
  }
  stack_clear();
  run_calc(a->chain, runner);
  if (stack_depth() < 1) return;
  const stack_item &v = stack_top_item();
  bool alpha = !entry_is_number(v) && v.text;
  // Copied out before the stack is cleared below.
  std::string text = alpha
                         ? std::string(reinterpret_cast<const char *>(v.text), tw_alpha_len(v.type))
                         : std::string();
  double number = alpha ? 0 : entry_number(v);
  stack_clear();
  // The first value replaces whatever is left from before a reset, which clears nothing but the
  // count.
  if (a->count == 0) {
    a->alpha = alpha;
    a->type = alpha ? static_cast<type_word>(text.size()) : TW_COMPUTED;
    a->number = number;
    a->text = text;
  } else if (is(a->function, VERB_SUM) || is(a->function, VERB_AVG) ||
             is(a->function, VERB_AVERAGE)) {
    a->number += number;
  } else if (is(a->function, VERB_MAX) || is(a->function, VERB_MAXIMUM) ||
             is(a->function, VERB_MIN) || is(a->function, VERB_MINIMUM)) {
    bool max = is(a->function, VERB_MAX) || is(a->function, VERB_MAXIMUM);
    // The sign tells the order: 8 against a held 5 gives 1, which replaces it for MAX and not for
    // MIN. Ties keep the held value.
    int c = alpha
                ? coll_cmp(reinterpret_cast<const unsigned char *>(text.data()), text.size(),
                           reinterpret_cast<const unsigned char *>(a->text.data()), a->text.size())
                : (number > a->number) - (number < a->number);
    if (max ? c > 0 : c < 0) {
      a->number = number;
      a->text = text;
      a->type = alpha ? static_cast<type_word>(text.size()) : TW_COMPUTED;
    }
  } else {
    rpt_fail(RM_PROC_AGGR);
  }
  ++a->count;
}

}  // namespace

// Has to run before compile_spec, which depends on these stages for operands and aggregates.
void install_rpt_calc() {
  CalcStages s;
  s.field_operand = field_operand;
  s.reference_argument = reference_argument;
  s.aggregates = true;
  s.aggregate_entry = put_aggr;
  install_calc_expressions(s);
  install_calc_builtins(field_view);
}

// Keeps the pointers only; the buffers stay the caller's and must outlive their use here.
// run_report passes them swapped while AFTER groups run.
void set_rpt_records(unsigned char *current, unsigned char *before) {
  record = current;
  previous = before;
}

void run_group(const command_group &g) {
  stack_clear();
  run_calc(g.chain.first(), runner);
  stack_clear();
}

void feed_aggregates(rpt_aggregate *list) {
  for (rpt_aggregate *a = list; a; a = a->next) feed(a);
}

// Puts the stack back as it was, so it can be called while a calculation is under way. The
// picture's width wins over the type's display width, and a negative length from edit_at gives an
// empty text.
std::string edited_field(const spec_field *f) {
  int depth = stack_depth();
  push_fld(record + f->offset, f->type, f->letter);
  int width = f->has_picture ? f->picture.width : display_width(f->type, f->letter);
  std::string text(static_cast<std::size_t>(std::max(width, 0)), ' ');
  int n = edit_at(text.data(), width, stack_top_item(), f->type, f->letter,
                  f->has_picture ? &f->picture : nullptr);
  text.resize(static_cast<std::size_t>(std::max(n, 0)));
  eval_stack().top = depth - 1;
  return text;
}

// Zeroing the count is enough: feed() starts afresh at 0 and read_aggregate() then ignores the old
// sum and text.
void reset_aggregates(rpt_aggregate *list) {
  for (rpt_aggregate *a = list; a; a = a->next) a->count = 0;
}

}  // namespace kor::reports
