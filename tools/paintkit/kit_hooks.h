// What differs between the programs that use the paint kit comes through
// these hooks: how a parse error is reported, how a name is typed, and
// the pieces of the expression collector a program replaces (the report
// painter reads words and literals and sizes function results its own
// way).  Unset hooks take the kit's own behaviour.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "runtime/base/values/type_word.h"

namespace kor::paint {

struct FunctionRow;

// Parse errors the kit raises, by the compiler's numbers.
inline constexpr int kErrInvalidOperator = 22;
inline constexpr int kErrInvalidLiteral = 68;
inline constexpr int kErrInvalidCharacter = 69;
inline constexpr int kErrInvalidSubscript = 74;

// Statement flags a name lookup sets.
inline constexpr int16_t SF_DEFINED_IN_CODE = 0x08;
inline constexpr int16_t SF_UNKNOWN_NAME = 0x10;

// What a name is: its type letter and type word, and the statement flags
// it sets (SF_DEFINED_IN_CODE, SF_UNKNOWN_NAME).
struct FieldType {
  char letter = 'N';
  type_word type = 0x4020;
  int16_t flags = SF_UNKNOWN_NAME;
  bool found = false;
};

struct KitHooks {
  // A parse error: its number (0 with a text of its own) and the word it
  // is about.
  std::function<void(int number, const std::string& text, const std::string& arg)> error;
  // Types a name; unset, every name is found nowhere (N, 0x4020, 0x10).
  std::function<FieldType(const std::string& name)> lookup_field;
  // Appends a token's text to the expression text (unset: the kit's rule).
  std::function<void(const std::string& word, bool blank)> add_expr_word;
  // Reads a built-in function's argument list (unset: the kit's reader).
  std::function<void(FunctionRow& row)> expr_func_args;
  // Reads a TYPE clause (the report painter's); unset, nothing is read.
  std::function<int()> parse_type_clause;
  // Read a word and a quoted literal into the scan's text (unset: the
  // kit's readers).
  std::function<void(bool picture)> read_word;
  std::function<void()> read_literal;
  // Ends the program (the grid's fatal faults); unset, the process exits.
  std::function<void(int code)> exit;
};

KitHooks& kit_hooks();

// Reports a parse error through the hook (nothing when none is set).
void paint_error(int number, const std::string& arg = "");
void paint_error_text(const std::string& text, const std::string& arg);

// Ends the program through the hook.
[[noreturn]] void kit_exit(int code);

// The type of a name through the hook.
FieldType lookup_field(const std::string& name);

// Writes the number as decimal digits (a '-' before a negative one) and
// ends them with a NUL; the count of characters.  The buffer holds 12.
int int_to_text(int number, char *buffer);
std::string int_to_text(int number);

}  // namespace kor::paint
