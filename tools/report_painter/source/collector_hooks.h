// The painter's own pieces of the paint kit's expression collector: the
// argument list of a built-in function (sized by the arguments the
// function table marks, "count(*)", a leading "distinct") and the clauses
// of the "input" function.
#pragma once
#include <string>

#include "tools/paintkit/expr.h"

namespace kor::rpaint {

// What the clauses of an "input" function said.
struct InputClauses {
  char letter = 0;          // of the first type word, 0 none
  bool is_signed = false;   // money, decimal, number, numeric
  bool lower_case = false, upper_case = false;
  int justify_width = 0;
  std::string help, prompt;
};
const InputClauses& last_input_clauses();

// Every token of an expression is followed by one blank in its text
// (blank false: "(" and "]", which take none).
void painter_expr_word(const std::string& word, bool blank);
void painter_func_args(paint::FunctionRow& row);
// Reads the clauses of "input" (the kit's collector calls it after the
// word): the first type word gives the value's letter; 0.
int parse_type_clause();
void install_collector_pieces();

}  // namespace kor::rpaint
