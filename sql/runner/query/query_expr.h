// The enquiry runner's stages of the expression compiler: field operands
// of the query model, sub-queries, INPUT operands, field arguments by
// reference, and the states the grammar sets for them (select list,
// HAVING, where INPUT may stand).
#pragma once
#include "sql/runner/query/query_ops.h"

namespace kor::sql {

struct ExprState {
  bool in_select_list = false;        // a select-list item is compiled
  bool in_having = false;             // the HAVING condition is compiled
  bool column_aggregate = false;      // the item holds an aggregate
  bool bare_array_ok = false;         // a bare item may name a whole array
  query_field *whole_array = nullptr; // the array field so named
  int input_level = -1;               // the level where INPUT may stand
  bool has_input = false;             // the enquiry has INPUT operands
};
ExprState& expr_state();

// Puts the runners' dialect, stages and output in place, and takes them
// away again.
void install_query_expressions();
void remove_query_expressions();

// An expression or condition compiled on a level of its own: 0 and its
// chain, or non-zero after an error (the statement or clause skipped).
// With input_allowed, INPUT may stand directly in the chain.  The first
// operand may be a name already read.
int compile_query_chain(bool condition, bool input_allowed, query_op **chain,
                        const std::string *first_name = nullptr);

// The type word of the expression just compiled.
type_word expr_result_type();

}  // namespace kor::sql
