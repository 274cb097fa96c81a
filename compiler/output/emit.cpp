// The code emitter: emission levels, add_op, statement headers, condition
// links, numeric operands and the operation counts.
#include "compiler/output/emit.h"

#include "compiler/driver/diagnostics.h"
#include "compiler/expressions/expr.h"
#include "compiler/output/expr_output.h"
#include "compiler/output/ops_area.h"
#include "compiler/driver/options.h"
#include "runtime/optab/layout.h"

namespace kor {

EmitState emit;
OperatorStack op_stack;

namespace {

namespace L = optab;

// A 3-byte operand at the start of its destination.
constexpr L::Field Field3{0, 3};

}  // namespace

EmitLevel& cur_level() {
  if (emit.top < 0) fatal_str("Internal compiler error - no emission level", "");
  return emit.levels[emit.top];
}

int push_level() {
  // The highest index handed out is 198, so 199 levels can be open and the next one ends the
  // compile with error 28.
  if (emit.top + 1 >= kLevelMax - 1) fatal_num(28);
  EmitLevel& l = emit.levels[++emit.top];
  l = EmitLevel();
  l.op_base = op_stack.top;
  return emit.top;
}

// Operators pushed since the level opened are dropped with it. The finished chain stays in the
// operations area, so a caller that needs its offset copies the level first. With no level open
// nothing happens.
void pop_level() {
  if (emit.top < 0) return;
  op_stack.top = emit.levels[emit.top].op_base;
  emit.top--;
}

int add_op(int opcode) {
  EmitLevel& l = cur_level();
  // Nothing is appended in this case, and emit.last_op still names the operation made before.
  if (opcode == L::op::NOP_FIRST && l.first) return emit.top;
  std::size_t size = L::op::size_of(opcode, compiler_options.debug);
  unsigned char *op = op_alloc(size);
  L::put(op, L::op::opcode, static_cast<std::uint32_t>(opcode));
  std::uint32_t off = op_offset(op);
  // Offset 0 can mean an empty chain because the table's header occupies the start of the area.
  if (l.last)
    L::put(op_at(l.last), L::op::next, off);
  else
    l.first = off;
  l.last = off;
  emit.last_op = op;
  if (opcode >= 0 && opcode < kOpcodeCount) emit.counts[opcode]++;
  return emit.top;
}

std::uint32_t put_stmt_header(std::uint32_t verb) {
  if (!compiler_options.debug) return 0;
  add_op(L::op::STMT_HEADER);
  unsigned char *op = emit.last_op;
  std::uint32_t off = op_offset(op);
  unsigned char code[4] = {static_cast<unsigned char>(verb >> 24),
                           static_cast<unsigned char>(verb >> 16),
                           static_cast<unsigned char>(verb >> 8), static_cast<unsigned char>(verb)};
  std::uint32_t code_off = op_offset(op_store(code, 4));
  L::put(op, L::stmt_header::verb, code_off);
  // Headers are linked both ways; the first of a body keeps prev_header 0 from the zeroed
  // allocation.
  if (emit.last_header) {
    L::put(op, L::stmt_header::prev_header, emit.last_header);
    L::put(op_at(emit.last_header), L::stmt_header::next_header, off);
  }
  emit.last_header = off;
  return off;
}

void start_body() { emit.last_header = 0; }

void toggle_level_flag(unsigned bits) { cur_level().flags ^= bits; }

// Goes to the table's output even when another one is installed, since op is an address in the
// operations area.
void link_condition(unsigned char *op) {
  int opcode = static_cast<int>(L::get_raw(op, L::op::opcode));
  bool logical = opcode == L::op::AND || opcode == L::op::OR;
  join_condition(table_output(), op_offset(op), logical, opcode == L::op::OR);
}

void end_conditions() { table_output().end_conditions(); }

int put_num_operand(unsigned char *dest, int bound, bool *was_literal, double *value) {
  if (was_literal) *was_literal = false;
  push_level();
  // Compiling the operand overwrites expr_type, which belongs to the expression around it; success
  // and failure both put it back.
  ExprType saved = expr_type;
  if (compile_expr() || end_expr()) {
    pop_level();
    expr_type = saved;
    return -1;
  }
  EmitLevel l = cur_level();
  ExprType t = expr_type;
  expr_type = saved;
  pop_level();
  L::put(dest, Field3, l.first);
  if (t.width > 0) {
    error_num(86);
    return -1;
  }
  double v = 0;
  // A single literal goes into the operand itself. With bound 255, 40 is stored as 40 and 300
  // gives error 10; 2.5 gives error 10 too unless the bound is -2. The limit 8388607 is the
  // largest value that leaves bit 23 clear.
  if (l.first && l.first == l.last && literal_number(op_at(l.first), &v)) {
    bool whole = v == static_cast<double>(static_cast<long long>(v));
    if (!whole && bound == -2) {
      // a decimal literal stays an expression
    } else if (!whole) {
      error_num(10);
      return -1;
    } else if ((v < 0 || v > 8388607) && bound < 0) {
      // stays an expression
    } else if (v < 0 || v > 8388607 || (bound > 0 && v > bound)) {
      error_num(10);
      return -1;
    } else {
      if (was_literal) *was_literal = true;
      if (value) *value = v;
      L::put(dest, Field3, static_cast<std::uint32_t>(v));
      // The literal's operation and the value stored behind it are no longer needed; taking the
      // break back to the operation gives up both, so l.first must not be used after this.
      setbss(op_at(l.first));
      return 0;
    }
  }
  L::put(dest, Field3, l.first | L::operand_expr_bit);
  return 0;
}

int num_operand(unsigned char *dest, int bound) {
  return put_num_operand(dest, bound, nullptr, nullptr);
}

void max_opt_ver(int level) {
  if (level > L::header::max_version) {
    warning_str("Internal compiler error in max_opt_ver", "");
    return;
  }
  if (op_break() < L::header::size) return;
  unsigned char *h = op_start();
  if (static_cast<int>(L::get_raw(h, L::header::version)) < level)
    L::put(h, L::header::version, static_cast<std::uint32_t>(level));
}

void reset_emitter() {
  emit.top = -1;
  emit.last_op = nullptr;
  emit.last_header = 0;
  op_stack.top = -1;
}

}  // namespace kor
