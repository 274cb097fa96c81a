// The in-memory operations of expressions compiled at run time: the
// query_op records of the static work area that the expression compiler
// links when the runners' output is in place.  One chain per expression
// level, its first operation the level's result.  The runners' record
// loops evaluate them.
#pragma once
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "compiler/output/expr_output.h"
#include "sql/runner/query/query_model.h"

namespace kor::sql {

// Opcodes.  The operands are as wide as a pointer; those that hold a
// record or a chain hold its address.
enum QueryOpcode : std::uint8_t {
  QOP_COMPARE = 1,    // operand: compare code; first: short-circuit link
  QOP_AND = 2,        // operand: link mark; first: short-circuit link
  QOP_OR = 3,
  QOP_MUL = 4, QOP_DIV = 5, QOP_ADD = 6, QOP_SUB = 7, QOP_REM = 8, QOP_NEG = 9,
  QOP_FIELD = 10,     // operand: type word; second: query_field; third: subscript chain
  QOP_LITERAL = 11,   // operand: type word; first: the value's bytes; second: letter
  QOP_ARGUMENT = 12,  // first: argument chain
  QOP_CALL = 13,      // operand: argument count; first: built-in code
  QOP_ASSIGN = 14,    // operand: type word; first: expression; second: query_field; third: subscript
  QOP_AGGREGATE = 24, // first: aggregate_entry
  QOP_INPUT = 25,     // operand: kind letter; first: prompt; second: help; third: case * 256 + justify
  QOP_SUBQUERY = 26,  // operand: kind (below); first: the sub-query's query_header
  QOP_FIELD_REF = 27, // first: the query_field
};

// Bit 0x0002 of a condition's operand: its link was made by an OR.
inline constexpr std::uint16_t kOrLink = 0x0002;

// Sub-query kinds.
enum SubqueryKind : std::uint16_t { SQ_VALUE = 0, SQ_ALL = 1, SQ_ANY = 2, SQ_IN = 3, SQ_EXISTS = 4 };

struct query_op {
  query_op *q_next;
  std::uint8_t q_opcode;
  std::uint16_t q_operand;
  std::uintptr_t q_first;
  std::uintptr_t q_second;
  std::uintptr_t q_third;
};

template <class T>
T *op_ptr(std::uintptr_t operand) {
  return reinterpret_cast<T *>(operand);
}
inline std::uintptr_t op_word(const void *p) { return reinterpret_cast<std::uintptr_t>(p); }

// The runners' output of the expression compiler.  Handles are numbers
// of the operations it made (1, 2, ...), kept until reset.
class QueryOutput : public ExprOutput {
 public:
  void arith(int opcode) override;
  void field(std::uint32_t object, type_word type, std::uint32_t field,
             std::uint32_t subscript) override;
  void alpha_literal(const std::string& text, bool translatable) override;
  void number_literal(std::int64_t scaled, type_word type) override;
  void datetime_literal(std::uint32_t value, type_word type, char letter) override;
  void argument(std::uint32_t chain) override;
  void call(int code, int argc, std::uint32_t verb) override;
  void aggregate(std::uint32_t verb, type_word type, std::uint32_t argument,
                 bool distinct) override;
  void ident(int opcode, std::uint32_t ident) override;
  void mode_value(std::int32_t value) override;
  std::uint32_t if_then_else() override;
  void set_if_then_else(std::uint32_t op, const std::uint32_t chains[3]) override;
  bool literal_value(std::uint32_t chain, double *value) override;
  int single_field(std::uint32_t chain) override;
  std::uint32_t condition_link(std::uint32_t op) override;
  void set_condition_link(std::uint32_t op, std::uint32_t to) override;
  void mark_or_link(std::uint32_t op) override;

  // A new operation at the end of the current level's chain.
  query_op *add(std::uint8_t opcode, std::uint16_t operand = 0);
  // The operation of a handle (null for 0), and the handle of an operation.
  query_op *op(std::uint32_t handle) const;
  // The aggregate entry a call made; a runner with a list of its own
  // overrides this (the entry is then its own).
  virtual void *make_aggregate(std::uint32_t verb, type_word type, query_op *argument,
                               bool distinct);
  // A runner's own maker of aggregate entries, used in place of the
  // enquiry runner's when set.
  std::function<void *(std::uint32_t verb, type_word type, query_op *argument, bool distinct)>
      aggregate_maker;
  // Forget the handles (a new enquiry).
  void reset();

 protected:
  std::uint32_t condition_op(int opcode, std::uint16_t code) override;

 private:
  std::uint32_t handle_of(const query_op *op) const;
  std::vector<query_op *> ops_;                                // by handle - 1
  std::unordered_map<const query_op *, std::uint32_t> handles_;
};

// The one output of the enquiry runner.
QueryOutput& query_output();

// The numeric value of a literal operation; false for anything else.
bool query_literal_number(const query_op *op, double *value);

}  // namespace kor::sql
