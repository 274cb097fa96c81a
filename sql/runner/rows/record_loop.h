// The record loop of the main query: the nested loop over the objects in
// extraction order, the test of each joined row (calculated columns and
// WHERE), the copy into the output row and the rows written out (to the
// extraction file, or as text rows on standard output under -e and -l).
#pragma once
#include <cstddef>

#include "sql/runner/query/query_model.h"

namespace kor::sql {

// Evaluates a chain on the evaluation stack; the value is left there.
void run_expression(const query_op *chain);

// The walk of a decided condition along its short-circuit links: the
// operation after which evaluation goes on (the report runners' chains
// take the same walk).
const query_op *condition_walk(const query_op *op, bool truth);

// The byte offset of the element a subscript chain chooses (0 without
// one); a subscript outside 1 .. occurrences ends the run with the
// SUBSCRIPTING ERROR report.
std::size_t element_offset(const query_field *f, const query_op *subscript);

// Runs the level of object and those after it; returns false when a read
// or a positioning failed with a fault (the run then ends).
void join_level(query_object *o);

// The values of an object's fields when it has no record.
void outer_join_fill(query_object *o);

// After the loop: the rows kept under ORDER BY, sorted and written.
void sort_output(query_header *h);

// After the loop: the last group of a grouped query.
void finish_groups(query_header *h);

// The query interrupt: SIGINT during the loop is noted (and shown), the
// loop unwinds at its next record or level and the rows so far go on to
// their output; a second SIGINT ends the program with its number.
void start_query_loop();
// After the loop: sub-queries that sorting and grouping run read whole
// again.
void end_query_loop();
void interrupt_query(int sig);

// Runs a sub-query into its work file (emptied first when it ran before).
void sub_query(query_header *s);

// SIGINT's number when it interrupted the loop, else 0.
int query_interrupted();

// Rows tested by the main query so far.
long rows_tested();
void reset_rows_tested();

}  // namespace kor::sql
