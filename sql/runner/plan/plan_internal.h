// What the planner's files share: the walk of a WHERE chain with a stack
// of lists, the join detection and the range analysis.
#pragma once
#include "sql/runner/query/query_model.h"

namespace kor::sql {

// Join detection of every key field of every index of every object of
// the query: WHERE equalities merged into the key field's ring.
void detect_joins(query_header *h);

// Range analysis of the key field: the marks 0x0008 and 0x0010 on it and
// its ring; with build, also the list into f_ranges of each.
void analyse_ranges(query_header *h, query_field *key, bool build);

// Whether b is in a's join ring.
bool same_ring(const query_field *a, const query_field *b);

}  // namespace kor::sql
