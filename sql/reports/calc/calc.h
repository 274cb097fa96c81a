// The calculations of the report runners: conditions, SET statements,
// title items and totals compiled at run time by the expression compiler
// into chains of query_op records (the enquiry runner's output), with
// operand stages that name the runner's own report fields, and the small
// evaluator that runs them.  What differs between the runners (their
// field model, totals, title items, built-in codes) comes in through
// CalcStages when compiling and CalcRunner when running.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "runtime/base/edit/picture.h"
#include "runtime/base/values/stack.h"
#include "runtime/base/values/type_word.h"
#include "sql/runner/query/query_ops.h"

namespace kor::reports {

using sql::query_op;

// Opcodes the clause parsers put into chains beside the expression
// compiler's (1-13): the runners give them meanings of their own.
enum CalcOpcode : std::uint8_t {
  COP_NOP = 0,          // a place to jump to
  COP_ASSIGN = 14,      // first: expression chain; second: the runner's field
  COP_IF = 15,          // first: condition chain; second: where to go on when false
  COP_JUMP = 18,        // second: where to go on
  COP_TOTAL = 24,       // second: the runner's field (its running total)
  COP_SUBTOTAL = 25,    // second: the runner's field (its current subtotal)
  COP_TITLE_ITEM = 26,  // first: the runner's title item
  COP_FIELD_REF = 27,   // first: a field argument by reference
  COP_REPORT_REF = 66,  // second: a report field argument by reference
};

// The compile-time stages a runner supplies (see ExprHooks): a field
// operand (opcode 10 holding the runner's field in its second operand),
// words it takes as operands (TOTAL, SUB_TOTAL), and a field argument by
// reference (opcode 66).  Aggregates are refused unless allowed.
struct CalcStages {
  std::function<int(const std::string &name)> field_operand;
  std::function<int(std::uint32_t token, bool *taken)> host_operand;
  std::function<int(char kind, const std::string &name, type_word &type, char &letter)>
      reference_argument;
  bool aggregates = false;
  // Where aggregates are allowed: the runner's own entry for one
  // aggregate call (unset: the enquiry runner's).
  std::function<void *(std::uint32_t verb, type_word type, query_op *argument, bool distinct)>
      aggregate_entry;
};

// Puts the runners' dialect, the stages and the in-memory output in
// place, and takes them away again.
void install_calc_expressions(const CalcStages &stages);
void remove_calc_expressions();

// An expression or condition compiled on a level of its own: 0 and its
// chain, or non-zero after an error (the statement was skipped).  The
// first operand may be a name already read.
int compile_calc(bool condition, query_op **chain, const std::string *first_name = nullptr);

// The type word of the expression compiled last.
type_word calc_result_type();

// What the evaluator asks of the runner for the operations that hold
// the runner's own records.
class CalcRunner {
 public:
  virtual ~CalcRunner() = default;
  virtual void push_field(const query_op *op) = 0;      // 10
  virtual void assign(const query_op *op) = 0;          // 14, the value on the stack
  virtual void push_reference(const query_op *op) = 0;  // 66
  virtual void call(int code, int argc) = 0;            // 13
  // Any other opcode: the runner's own operation, run; the operation to
  // go on with (null ends the chain).  An opcode it does not know ends
  // the program through calc_broken_table.
  virtual const query_op *own_op(const query_op *op) = 0;
};

// "Internal error in operations table - aborting" and the end.
[[noreturn]] void calc_broken_table();

// Runs a chain on the evaluation stack.
void run_calc(const query_op *chain, CalcRunner &runner);

// The truth value a condition chain left, taken off the stack.
bool calc_pop_truth();

// A value on the stack edited into out (width characters at most): with
// a numeric picture through its mask, numbers by their type, alpha
// values by their length.  The count of characters written.
int edit_at(char *out, int width, const stack_item &value, type_word type, char letter,
            const Picture *picture);

}  // namespace kor::reports
