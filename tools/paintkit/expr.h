// The expression collector: reads one 4GL expression through the paint
// scanner, gathers its text, and keeps the sizes of its operands (integer
// digits, decimals, alpha length, sign), its type letter and counts of
// its terms and constants, so that a painter can size and show an
// operand without compiling it.  Positions ("@ row, column") and
// subscripts are read with it.
#pragma once
#include <cstdint>
#include <string>

#include "runtime/base/values/type_word.h"

namespace kor::paint {

// The expression text holds at most this many characters.
inline constexpr std::size_t kExprTextMax = 511;

struct ExprState {
  std::string text;          // the expression text (a caller may start it with a prefix)
  int text_length = 0;       // running length: grows by each token's length + 1
  int terms = 0;             // operands other than literals, operators, parentheses ...
  int constants = 0;         // numeric constants
  int names = 0;             // names and function calls among the operands
  int int_digits = 0;        // the largest integer-digit count met
  int decimals = 0;          // the largest decimal count met
  int alpha_length = 0;      // the largest alphanumeric length met
  int16_t sign = 0;          // 0x400 when a minus or a signed field was met
  int literal = 0;           // 1 a quoted literal, 2 a repeated-character literal
  std::string literal_text;  // the last literal's text
  char literal_quote = 0;    // and its quote
  double last_constant = 0;  // the last numeric constant
  bool in_allowed = true;    // "in" may follow an operand
  char letter = 'N';         // the expression's type letter
  bool stop = false;         // set by a DISPLAY item positioned with COLUMN or IN
  int16_t statement_flags = 0;  // what name lookups set (SF_DEFINED_IN_CODE, SF_UNKNOWN_NAME)
};

ExprState& expr_state();

// A row of the built-in function table: the function's keyword token, its
// result and four argument kinds (3: the result takes its size from the
// argument; negative: in force for every further argument).
struct FunctionRow {
  uint32_t token;       // 0: the default row
  type_word result;
  char letter;
  int8_t kinds[4];
};

// The row of a function's token (the default row when it has none).  The
// table is the process's own: a call whose arguments size the result
// leaves that result in the row.
FunctionRow& function_row(uint32_t token);
// Puts the table back as shipped (tests, a new run of a program).
void reset_function_table();

// 1 on an error.  flag 0: "in" allowed, 1: not.
int scan_expr(int flag);
int expr_item();
int expr_operand();
int expr_operator();
int expr_set();
void expr_field();
void expr_function(uint32_t token);
void expr_func_args(FunctionRow& row);

// Appends a token's text (and a blank) within the text's limit; the
// running length grows by the token's length and one in any case.
void add_expr_word(const std::string& word, bool blank);
// Appends a text within the limit.
void add_expr_text(const std::string& text);

// Reads "row, column" into row and column; 1 when both were valid, else 0
// (an invalid part leaves its value as it was).
int parse_coords(int& row, int& column);
// The same, 1 only when both parts are written as constants (no names).
int parse_constant_coords(int& row, int& column);
// An optional "[expression]" after a name: -1 none, 0 variable, n constant.
int parse_field_subscript();
// 1 when a subscript was read into the text.
int scan_subscript(int& value);
// Skips a parenthesised list after a defined name that is no field.
void skip_argument_list();

}  // namespace kor::paint
