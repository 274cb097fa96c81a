// The built-in functions of the 4GL: one table that the compiler checks
// calls against and the runtime's dispatcher selects implementations by.
// Each row gives the words that name the function, its code (the number
// in operation 13), the result type word and letter the compiler folds
// into an expression, the kinds of its arguments, and whether the runtime
// carries the function out.
//
// Argument kinds: n numeric expression, a alpha expression, x any
// expression (all x arguments of one class, the result takes their merged
// type), f field name, v field name whose type becomes the result type,
// g numeric field name (an array), o object name, r report name (may be
// left out).  A kind followed by '*' repeats for all further arguments.
#pragma once
#include <cstdint>
#include <string_view>

#include "runtime/base/values/type_word.h"

namespace kor {

// Row flags.
inline constexpr unsigned kBuiltinAggregate = 0x01;  // count sum average max min: op 24
inline constexpr unsigned kBuiltinRuntime = 0x02;    // the runtime implements the code

struct BuiltinFunction {
  const char *words;   // the names, separated by '/'
  std::uint16_t code;  // 1..202
  type_word result;    // result type word (0: taken from the arguments)
  char letter;         // result letter 'N' 'A' 'S' 'D' 'T' 'J', 0 as the arguments
  const char *kinds;   // argument kinds, e.g. "nn*" (empty: no arguments)
  unsigned flags;
};

// Arguments a row accepts: at least min_args, at most max_args (-1 any).
struct BuiltinArity {
  int min_args;
  int max_args;
};

inline constexpr int kBuiltinCodeMax = 202;

// The table, in its own order, and its length.
const BuiltinFunction *builtin_rows();
int builtin_row_count();

// The row of a verb-table token (compared on its low 16 bits, as synonyms
// share them), or nullptr.
const BuiltinFunction *builtin_by_token(std::uint32_t token);
// The row of a word, or nullptr.
const BuiltinFunction *builtin_by_word(std::string_view word);
// The first row of a code, or nullptr (codes outside 1..202 have none).
const BuiltinFunction *builtin_by_code(int code);

// Whether the runtime's dispatcher has an implementation for the code.
bool builtin_runtime_has(int code);

// The number of arguments a row accepts.
BuiltinArity builtin_arity(const BuiltinFunction& row);
// The kind of argument i (0-based): 0 when the row takes no such argument.
char builtin_kind(const BuiltinFunction& row, int i);
// Whether the row's word list holds the word.
bool builtin_has_word(const BuiltinFunction& row, std::string_view word);

}  // namespace kor
