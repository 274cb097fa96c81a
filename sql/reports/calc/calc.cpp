// The report runners' calculations: the expression compiler with their
// stages in place, and the evaluator of the chains it builds.
#include "sql/reports/calc/calc.h"

#include <algorithm>

#include "compiler/expressions/expr.h"
#include "compiler/output/emit.h"
#include "runtime/base/edit/edit.h"
#include "runtime/base/values/stack.h"
#include "runtime/interp/run/fatal_reports.h"
#include "sql/runner/query/query_expr.h"
#include "sql/runner/rows/record_loop.h"

namespace kor::reports {

using namespace sql;

// Compiles report expressions into linked query_op records and runs them on the evaluation stack.
// Installing comes first: it replaces the expression compiler's shared hooks and aggregate state
// and resets its output, so compile_calc then builds chains with this runner's stages. run_calc
// walks a chain, handing fields, assignments, calls and unfamiliar opcodes to the CalcRunner, and
// edit_at turns a resulting value into text.
void install_calc_expressions(const CalcStages &stages) {
  query_output().reset();
  set_expr_output(&query_output());
  expr_dialect.runner = true;
  expr_hooks = ExprHooks();
  expr_hooks.field_operand = stages.field_operand;
  expr_hooks.host_operand = stages.host_operand;
  expr_hooks.reference_argument = stages.reference_argument;
  aggregate_state = AggregateState();
  aggregate_state.allowed = stages.aggregates;
  query_output().aggregate_maker = stages.aggregate_entry;
  reset_emitter();
  reset_expr();
}

void remove_calc_expressions() {
  remove_query_expressions();
  query_output().aggregate_maker = nullptr;
  aggregate_state = AggregateState();
}

int compile_calc(bool condition, query_op **chain, const std::string *first_name) {
  return compile_query_chain(condition, false, chain, first_name);
}

type_word calc_result_type() { return expr_result_type(); }

void calc_broken_table() { exec_error("%s", "Internal error in operations table - aborting"); }

// Any non-zero number is true, so -2 holds and 0 does not. An empty stack means a malformed chain
// and ends the program.
bool calc_pop_truth() {
  if (stack_depth() < 1) calc_broken_table();
  bool truth = entry_number(stack_top_item()) != 0;
  --eval_stack().top;
  return truth;
}

// A case that breaks goes on to q_next; one that continues has already chosen the next operation,
// and stepping again would skip it. Nested chains run by recursion on the same stack.
void run_calc(const query_op *op, CalcRunner &runner) {
  while (op) {
    switch (op->q_opcode) {
      case COP_NOP: break;
      // The break still steps to q_next, so condition_walk must return an operation, not null, and
      // the one after it runs next.
      case QOP_COMPARE: op = condition_walk(op, op_cmp(op->q_operand) != 0); break;
      case QOP_AND: op = condition_walk(op, true); break;
      case QOP_OR: op = condition_walk(op, false); break;
      case QOP_MUL: op_mul(); break;
      case QOP_DIV: op_div(); break;
      case QOP_ADD: op_add(); break;
      case QOP_SUB: op_sub(); break;
      case QOP_REM: op_mod(); break;
      case QOP_NEG: op_neg(); break;
      case QOP_FIELD: runner.push_field(op); break;
      case QOP_LITERAL: {
        char letter = tw_numeric(op->q_operand) ? TL_NUMBER : TL_ALPHA;
        push_fld(op_ptr<unsigned char>(op->q_first), op->q_operand, letter);
        break;
      }
      case QOP_ARGUMENT: run_calc(op_ptr<query_op>(op->q_first), runner); break;
      // Here q_first holds the built-in's code itself, not a pointer, and q_operand the argument
      // count.
      case QOP_CALL: runner.call(static_cast<int>(op->q_first), op->q_operand); break;
      case COP_ASSIGN:
        // Leftovers from earlier operations are dropped, so assign finds only what its own
        // expression left.
        stack_clear();
        run_calc(op_ptr<query_op>(op->q_first), runner);
        runner.assign(op);
        break;
      case COP_IF:
        stack_clear();
        run_calc(op_ptr<query_op>(op->q_first), runner);
        if (!calc_pop_truth()) {
          // A null target is allowed: the loop test then ends the chain.
          op = op_ptr<query_op>(op->q_second);
          continue;
        }
        break;
      case COP_JUMP: op = op_ptr<query_op>(op->q_second); continue;
      case COP_REPORT_REF: runner.push_reference(op); break;
      default: op = runner.own_op(op); continue;
    }
    op = op->q_next;
  }
}

int edit_at(char *out, int width, const stack_item &value, type_word type, char letter,
            const Picture *picture) {
  // A negative width would become a huge capacity in the cast below.
  if (width <= 0) return 0;
  std::size_t cap = static_cast<std::size_t>(width);
  if (entry_is_number(value) || tw_numeric(type)) {
    double v = entry_number(value);
    if (picture && tw_numeric(picture->type))
      return static_cast<int>(edit_mask(out, cap, &v, picture->type, picture->mask(), letter));
    return static_cast<int>(edit_value(out, cap, &v, type, letter ? letter : TL_NUMBER, 0));
  }
  // Alpha text is cut to the field: a 30-character value in a width of 12 is passed on with length
  // 12. Null text counts as length 0.
  std::size_t count = value.text ? static_cast<std::size_t>(tw_alpha_len(value.type)) : 0;
  return static_cast<int>(edit_value(out, cap, value.text, type ? type : value.type,
                                     letter ? letter : TL_ALPHA, std::min(count, cap)));
}

}  // namespace kor::reports
