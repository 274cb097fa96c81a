// The expression compiler's output: one call per kind of operation it
// makes.  The compiler writes them into the operations table (the
// default output); the enquiry runner and the report runners put their
// own output in place and get chains of records in memory.  Chains and
// operations are named by handles (0: none), the values the emission
// levels keep in first, last and pending; what a handle means is the
// output's own.  The output also keeps the short-circuit links of the
// conditions and answers the read-backs the expression compiler makes.
#pragma once
#include <cstdint>
#include <string>

#include "runtime/base/values/type_word.h"

namespace kor {

class ExprOutput {
 public:
  virtual ~ExprOutput() = default;

  // A comparison (opcode 1) with its finished compare code, AND (2) or
  // OR (3): appended and joined into the level's short-circuit links.
  void compare(std::uint16_t code);
  void logical(int opcode);
  // *, /, +, -, %, unary minus: opcodes 4 to 9.
  virtual void arith(int opcode) = 0;
  // A field of the program (opcode 10).
  virtual void field(std::uint32_t object, type_word type, std::uint32_t field,
                     std::uint32_t subscript) = 0;
  // Literals (opcode 11; the compiler's date and time literals are 65).
  // A number comes as its scaled whole value in the bytes of its binary
  // type word.
  virtual void alpha_literal(const std::string& text, bool translatable) = 0;
  virtual void number_literal(std::int64_t scaled, type_word type) = 0;
  virtual void datetime_literal(std::uint32_t value, type_word type, char letter) = 0;
  // A function argument (opcode 12) holding its chain, and the call of
  // the built-in (opcode 13); verb is the function's word.
  virtual void argument(std::uint32_t chain) = 0;
  virtual void call(int code, int argc, std::uint32_t verb) = 0;
  // An aggregate value (opcode 24) with a new aggregate entry.
  virtual void aggregate(std::uint32_t verb, type_word type, std::uint32_t argument,
                         bool distinct) = 0;
  // The compiler's own operands: the identifying literal of a field,
  // object or report named as an argument, a screen-mode value, and
  // if_then_else (made first, its three chains set when compiled).
  virtual void ident(int opcode, std::uint32_t ident) = 0;
  virtual void mode_value(std::int32_t value) = 0;
  virtual std::uint32_t if_then_else() = 0;
  virtual void set_if_then_else(std::uint32_t op, const std::uint32_t chains[3]) = 0;

  // End of an expression: the pending condition yields the final value.
  void end_conditions();

  // Read-backs.  Whether the chain is one numeric literal, with its
  // value; whether it is one field operand (0), with a subscript (2), or
  // anything else (1).
  virtual bool literal_value(std::uint32_t chain, double *value) = 0;
  virtual int single_field(std::uint32_t chain) = 0;

  // The short-circuit links of conditions: the link of a condition
  // operation, setting it, and the mark of a link made by an OR.
  virtual std::uint32_t condition_link(std::uint32_t op) = 0;
  virtual void set_condition_link(std::uint32_t op, std::uint32_t to) = 0;
  virtual void mark_or_link(std::uint32_t op) = 0;

 protected:
  // Appends a comparison, AND or OR to the current level: its handle.
  virtual std::uint32_t condition_op(int opcode, std::uint16_t code) = 0;
};

// The output in use, and installing another (null: the operations
// table's); the one replaced is returned.
ExprOutput& expr_output();
// The operations table's output, whatever output is in use.
ExprOutput& table_output();
ExprOutput *set_expr_output(ExprOutput *output);

// Joins a condition operation just made into the current level's
// pending list (see link_condition).
void join_condition(ExprOutput& out, std::uint32_t op, bool logical, bool by_or);

}  // namespace kor
