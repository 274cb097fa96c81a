// The expression compiler's default output: operations appended to the
// operations table by add_op, their operands written in place, handles
// being offsets in the table.  Also the condition links every output
// shares.
#include "compiler/output/expr_output.h"

#include "compiler/driver/options.h"
#include "compiler/expressions/expr.h"
#include "compiler/output/emit.h"
#include "compiler/output/ops_area.h"
#include "runtime/base/values/numeric.h"
#include "runtime/optab/layout.h"

namespace kor {

namespace {

namespace L = optab;

// A stored value's offset in the table.
std::uint32_t stored(const void *bytes, std::size_t n) { return op_offset(op_store(bytes, n)); }

// A 4-byte big-endian value stored in the table.
std::uint32_t stored32(std::uint32_t v) {
  unsigned char bytes[4];
  put_be32(bytes, v);
  return stored(bytes, 4);
}

// The methods that make an operation append it with add_op and then fill in its operands through
// emit.last_op. A literal's value is stored after its operation, so moving the break back to the
// operation drops both, which put_num_operand relies on.
class TableOutput final : public ExprOutput {
 public:
  void arith(int opcode) override { add_op(opcode); }

  void field(std::uint32_t object, type_word type, std::uint32_t field,
             std::uint32_t subscript) override {
    add_op(L::op::FIELD);
    unsigned char *op = emit.last_op;
    L::put(op, L::op_literal::value, object);  // bytes 4-6: the object that holds it
    L::put(op, L::op_literal::type, type);
    L::put(op, L::op_field::field, field);
    L::put(op, L::op_field::subscript, subscript);
  }

  void alpha_literal(const std::string& text, bool translatable) override {
    add_op(L::op::LITERAL);
    unsigned char *op = emit.last_op;
    std::uint32_t at = op_offset(op_savetext(text));
    L::put(op, L::op_literal::value, at);
    L::put(op, L::op_literal::type, static_cast<std::uint32_t>(text.size()));
    // This comes last, since make_text_op takes the text's offset and length from the operation
    // and puts an item number in their place.
    if (translatable) make_text_op(op, 'G');
  }

  void number_literal(std::int64_t scaled, type_word type) override {
    add_op(L::op::LITERAL);
    unsigned char *op = emit.last_op;
    int n = value_size(type);
    unsigned char bytes[8] = {};
    put_be_n(bytes, static_cast<std::uint64_t>(scaled), n);
    L::put(op, L::op_literal::value, stored(bytes, static_cast<std::size_t>(n)));
    L::put(op, L::op_literal::type, type);
  }

  void datetime_literal(std::uint32_t value, type_word type, char letter) override {
    add_op(L::op::DATE_LITERAL);
    unsigned char *op = emit.last_op;
    int n = type == TW_DATE ? 2 : 4;
    unsigned char bytes[4];
    put_be_n(bytes, value, n);
    L::put(op, L::op_literal::value, stored(bytes, static_cast<std::size_t>(n)));
    L::put(op, L::op_literal::type, type);
    L::put(op, L::op_literal::letter, static_cast<unsigned char>(letter));
  }

  void argument(std::uint32_t chain) override {
    add_op(L::op::ARG);
    L::put(emit.last_op, L::op_arg::chain, chain);
  }

  void call(int code, int argc, std::uint32_t verb) override {
    add_op(L::op::CALL_BUILTIN);
    unsigned char *op = emit.last_op;
    L::put(op, L::op_call::code, static_cast<std::uint32_t>(code));
    L::put(op, L::op_call::argc, static_cast<std::uint32_t>(argc));
    if (compiler_options.debug) L::put(op, L::op_call::verb, stored32(verb));
  }

  void aggregate(std::uint32_t verb, type_word type, std::uint32_t argument,
                 bool distinct) override {
    // The entry is filled in before the hook is told of it, and the operation that points at it is
    // appended only afterwards.
    unsigned char *e = op_alloc(L::aggregate::size);
    L::put(e, L::aggregate::verb, verb);
    L::put(e, L::aggregate::type, type);
    L::put(e, L::aggregate::argument, argument);
    L::put(e, L::aggregate::distinct, distinct ? 1 : 0);
    std::uint32_t entry = op_offset(e);
    if (expr_hooks.aggregate_made) expr_hooks.aggregate_made(entry);
    add_op(L::op::AGGREGATE);
    L::put(emit.last_op, L::op_arg::chain, entry);
  }

  void ident(int opcode, std::uint32_t ident) override {
    add_op(opcode);
    unsigned char *op = emit.last_op;
    L::put(op, L::op_literal::value, stored32(ident));
    L::put(op, L::op_literal::type, TW_SECONDS);
  }

  void mode_value(std::int32_t value) override {
    add_op(L::op::MODE_VALUE);
    unsigned char *op = emit.last_op;
    L::put(op, L::op_literal::value, stored32(static_cast<std::uint32_t>(value)));
    L::put(op, L::op_literal::type, value == -1 ? 0x2500u : TW_SECONDS);
  }

  // The operation is made before its three chains are compiled. By then emit.last_op can name
  // another operation, so set_if_then_else finds this one again by the offset returned here.
  std::uint32_t if_then_else() override {
    add_op(L::op::IF_THEN_ELSE);
    return op_offset(emit.last_op);
  }

  void set_if_then_else(std::uint32_t op, const std::uint32_t chains[3]) override {
    unsigned char *p = op_at(op);
    L::put(p, L::op_if_else::condition, chains[0]);
    L::put(p, L::op_if_else::if_true, chains[1]);
    L::put(p, L::op_if_else::if_false, chains[2]);
  }

  // An empty chain, or one of several operations, is no literal, and value is then left alone.
  bool literal_value(std::uint32_t chain, double *value) override {
    const unsigned char *op = chain ? op_at(chain) : nullptr;
    return op && L::get_raw(op, L::op::next) == 0 && literal_number(op, value);
  }

  int single_field(std::uint32_t chain) override {
    const unsigned char *op = chain ? op_at(chain) : nullptr;
    std::uint32_t opcode = op ? L::get_raw(op, L::op::opcode) : 0;
    bool field = opcode == static_cast<std::uint32_t>(L::op::FIELD) ||
                 opcode == static_cast<std::uint32_t>(L::op::QUERY_FIELD);  // inside a query
    if (!op || L::get_raw(op, L::op::next) != 0 || !field) return 1;
    return L::get_raw(op, L::op_field::subscript) != 0 ? 2 : 0;
  }

  // The consumer field serves two ends: while an operation waits in the pending list it holds the
  // next older pending operation, and once an AND or OR has taken it, the offset of that AND or
  // OR.
  std::uint32_t condition_link(std::uint32_t op) override {
    return L::get_raw(op_at(op), L::op_compare::consumer);
  }
  void set_condition_link(std::uint32_t op, std::uint32_t to) override {
    L::put(op_at(op), L::op_compare::consumer, to);
  }
  void mark_or_link(std::uint32_t op) override {
    unsigned char *o = op_at(op);
    // The bit is added to the compare code already there, which must survive.
    L::put(o, L::op_compare::code, L::get_raw(o, L::op_compare::code) | L::op_compare::or_consumer);
  }

 protected:
  std::uint32_t condition_op(int opcode, std::uint16_t code) override {
    add_op(opcode);
    unsigned char *op = emit.last_op;
    // An AND or OR has no compare code; its field stays 0 unless mark_or_link sets the bit.
    if (opcode == L::op::COMPARE) L::put(op, L::op_compare::code, code);
    return op_offset(op);
  }
};

TableOutput table;
ExprOutput *current = &table;

}  // namespace

void ExprOutput::compare(std::uint16_t code) {
  join_condition(*this, condition_op(optab::op::COMPARE, code), false, false);
}

void ExprOutput::logical(int opcode) {
  join_condition(*this, condition_op(opcode, 0), true, opcode == optab::op::OR);
}

// A link of 0 says that no further operation consumes the result. Clearing pending as well lets
// the level start another condition with an empty list.
void ExprOutput::end_conditions() {
  EmitLevel& l = cur_level();
  if (l.pending) set_condition_link(l.pending, 0);
  l.pending = 0;
}

// For A OR (B AND C) the operations come as A, B, C, AND, OR. The comparisons build the pending
// list C, B, A. AND takes C as right and B as left, points both at itself and keeps A as its own
// link, so the list is now AND, A. OR then takes AND and A, marks both links as made by an OR, and
// is left alone in the list with link 0.
void join_condition(ExprOutput& out, std::uint32_t op, bool logical, bool by_or) {
  EmitLevel& l = cur_level();
  if (logical) {
    // All three are read before a link is written, because the loop below overwrites the very
    // fields that hold the list.
    std::uint32_t right = l.pending;
    std::uint32_t left = right ? out.condition_link(right) : 0;
    std::uint32_t rest = left ? out.condition_link(left) : 0;
    for (std::uint32_t operand : {right, left}) {
      if (!operand) continue;
      out.set_condition_link(operand, op);
      if (by_or) out.mark_or_link(operand);
    }
    out.set_condition_link(op, rest);
  } else {
    out.set_condition_link(op, l.pending);
  }
  l.pending = op;
}

ExprOutput& table_output() { return table; }

ExprOutput& expr_output() { return *current; }

// The result is never null, as current starts at the table's output, so passing it back restores
// the former output. Only the pointer is kept: the caller's output must live as long as it is
// installed.
ExprOutput *set_expr_output(ExprOutput *output) {
  ExprOutput *was = current;
  current = output ? output : &table;
  return was;
}

}  // namespace kor
