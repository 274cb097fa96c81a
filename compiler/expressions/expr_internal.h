// What the files of the expression compiler share among themselves.
#pragma once
#include <cstdint>
#include <string>

#include "compiler/expressions/expr.h"
#include "runtime/base/values/type_word.h"

namespace kor {

// An operand, then the operators and operands after it until a token that
// is no operator (held for the caller).
int parse_operand(unsigned pf);
int parse_rest(unsigned pf);
// The checks made after every operand.
int after_operand(unsigned pf);

// Compare the value so far with 0 by "<>".
int make_condition();
// Report a diagnostic of the operator parse and skip to the next clause.
int expr_error(int n);
// Report a numbered or free-text diagnostic and skip the statement.
int stmt_error(int n);
int stmt_error_text(const char *text);

// Operands made by the literal, function and set compilers.
void emit_alpha_literal(const std::string& text, bool translatable);
void emit_number_literal(double value, type_word lit_type);
void emit_datetime_literal(std::uint32_t value, type_word type, char letter);
void emit_mode_value(std::int32_t value);
// A built-in constant word: emits its literal and returns true.
bool builtin_constant(std::uint32_t code);
int put_datetime_literal();
int compile_function(std::uint32_t code);
int compile_if_then_else();
int parse_set();

// The class of a token as an operator.
bool is_end_word(std::uint32_t code);

}  // namespace kor
