// The runners' output of the expression compiler: query_op records taken
// from the static work area and linked into the level's chain, literal
// values saved beside them, aggregate entries in the current query.
#include "sql/runner/query/query_ops.h"

#include <cstring>

#include "compiler/driver/diagnostics.h"
#include "compiler/expressions/expr.h"
#include "compiler/output/emit.h"
#include "runtime/base/values/numeric.h"
#include "sql/runner/run/bss.h"
#include "sql/runner/query/query_expr.h"

namespace kor::sql {

namespace {

// Operands only the compiler makes never reach this output.
[[noreturn]] void not_here(const char *what) {
  fatal_str("Internal compiler error - operand not allowed here", what);
}

}  // namespace

// Appends to the current level's chain, so the order of calls is the order of the operations. The
// record arrives zero-filled: q_next ends the chain and operands not set here stay 0.
query_op *QueryOutput::add(std::uint8_t opcode, std::uint16_t operand) {
  EmitLevel& l = cur_level();
  auto *op = static_cast<query_op *>(bss_alloc(sizeof(query_op)));
  op->q_opcode = opcode;
  op->q_operand = operand;
  ops_.push_back(op);
  // Taken after the push, so the first operation gets handle 1 and sits in ops_[0]; 0 is left free
  // to mean none.
  auto handle = static_cast<std::uint32_t>(ops_.size());
  // Links between records are addresses, and this map turns them back into handles for
  // condition_link.
  handles_[op] = handle;
  if (l.last)
    this->op(l.last)->q_next = op;
  else
    l.first = handle;
  l.last = handle;
  return op;
}

query_op *QueryOutput::op(std::uint32_t handle) const {
  // Handle 0 and handles past the end both give null, which op_word then stores as an empty link.
  return handle && handle <= ops_.size() ? ops_[handle - 1] : nullptr;
}

std::uint32_t QueryOutput::handle_of(const query_op *op) const {
  auto it = op ? handles_.find(op) : handles_.end();
  return it == handles_.end() ? 0 : it->second;
}

void QueryOutput::reset() {
  // Only the numbering is dropped; the records stay in the work area and chains already linked by
  // address still hold.
  ops_.clear();
  handles_.clear();
}

void QueryOutput::arith(int opcode) { add(static_cast<std::uint8_t>(opcode)); }

void QueryOutput::field(std::uint32_t, type_word, std::uint32_t, std::uint32_t) {
  not_here("field");
}

void QueryOutput::alpha_literal(const std::string& text, bool) {
  // The operand is the length without the terminator, while the saved bytes include it: "abc"
  // gives operand 3 and four bytes.
  query_op *op = add(QOP_LITERAL, static_cast<std::uint16_t>(text.size()));
  op->q_first = op_word(bss_savemem(text.c_str(), text.size() + 1));
  op->q_second = 'A';
}

void QueryOutput::number_literal(std::int64_t scaled, type_word type) {
  query_op *op = add(QOP_LITERAL, type);
  int n = value_size(type);
  // Eight bytes is the limit, so value_size of the type must not exceed it; only the first n are
  // saved.
  unsigned char bytes[8] = {};
  put_be_n(bytes, static_cast<std::uint64_t>(scaled), n);
  op->q_first = op_word(bss_savemem(bytes, static_cast<std::size_t>(n)));
  op->q_second = 'N';
}

void QueryOutput::datetime_literal(std::uint32_t value, type_word type, char letter) {
  query_op *op = add(QOP_LITERAL, type);
  int n = value_size(type);
  unsigned char bytes[8] = {};
  put_be_n(bytes, value, n);
  op->q_first = op_word(bss_savemem(bytes, static_cast<std::size_t>(n)));
  // The letter takes the place of 'N', which is how query_literal_number tells dates and times
  // from plain numbers.
  op->q_second = static_cast<unsigned char>(letter);
}

void QueryOutput::argument(std::uint32_t chain) {
  // The argument's chain hangs from q_first and is not spliced into the current chain; one
  // operation stands for the whole argument.
  add(QOP_ARGUMENT)->q_first = op_word(op(chain));
}

void QueryOutput::call(int code, int argc, std::uint32_t) {
  add(QOP_CALL, static_cast<std::uint16_t>(argc))->q_first = static_cast<std::uintptr_t>(code);
}

void *QueryOutput::make_aggregate(std::uint32_t verb, type_word type, query_op *argument,
                                  bool distinct) {
  // With a maker set, neither h_aggregates nor column_aggregate is touched here, so the maker must
  // do its own bookkeeping.
  if (aggregate_maker) return aggregate_maker(verb, type, argument, distinct);
  auto *e = bss_new<aggregate_entry>();
  e->ag_token = verb;
  e->ag_type = type;
  e->ag_distinct = distinct ? 1 : 0;
  e->ag_arg = argument;
  // Entries go in at the head, so the list runs from the newest to the oldest.
  e->ag_next = current_header->h_aggregates;
  current_header->h_aggregates = e;
  expr_state().column_aggregate = true;
  return e;
}

void QueryOutput::aggregate(std::uint32_t verb, type_word type, std::uint32_t argument,
                            bool distinct) {
  // Argument handle 0 becomes a null ag_arg, the form COUNT(*) uses.
  void *entry = make_aggregate(verb, type, op(argument), distinct);
  add(QOP_AGGREGATE)->q_first = op_word(entry);
}

void QueryOutput::ident(int, std::uint32_t) { not_here("name"); }
void QueryOutput::mode_value(std::int32_t) { not_here("mode"); }
std::uint32_t QueryOutput::if_then_else() { not_here("if_then_else"); }
void QueryOutput::set_if_then_else(std::uint32_t, const std::uint32_t[3]) { not_here("if_then_else"); }

bool query_literal_number(const query_op *op, double *value) {
  // On false, *value is left unchanged.
  if (!op || op->q_opcode != QOP_LITERAL || op->q_second != 'N') return false;
  *value = literal_bytes_value(op_ptr<unsigned char>(op->q_first), op->q_operand);
  return true;
}

bool QueryOutput::literal_value(std::uint32_t chain, double *value) {
  const query_op *o = op(chain);
  // The literal must be the whole chain: a 2 followed by further operations, as in 2 + 3, gives
  // false.
  return o && !o->q_next && query_literal_number(o, value);
}

int QueryOutput::single_field(std::uint32_t chain) {
  const query_op *o = op(chain);
  // Returns 0 for a lone field, 2 for a lone field with a subscript and 1 for anything else,
  // including an empty chain.
  if (!o || o->q_next || o->q_opcode != QOP_FIELD) return 1;
  return o->q_third ? 2 : 0;
}

std::uint32_t QueryOutput::condition_link(std::uint32_t h) {
  // h must be a live handle, since its record is read without a test; an unset link comes back as
  // 0.
  return handle_of(op_ptr<query_op>(op(h)->q_first));
}

void QueryOutput::set_condition_link(std::uint32_t h, std::uint32_t to) {
  op(h)->q_first = op_word(op(to));
}

// Adds the bit and keeps the rest of the operand, such as a compare code.
void QueryOutput::mark_or_link(std::uint32_t h) { op(h)->q_operand |= kOrLink; }

std::uint32_t QueryOutput::condition_op(int opcode, std::uint16_t code) {
  add(static_cast<std::uint8_t>(opcode), code);
  // add has just made this the level's last operation; the caller keeps the handle to set the link
  // once its target exists.
  return cur_level().last;
}

QueryOutput& query_output() {
  static QueryOutput out;
  return out;
}

}  // namespace kor::sql
