// The values of an enquiry's INPUT operands, asked for when it parsed:
// query by query, first those of the calculated columns, then those of
// the WHERE condition, each replaced by a literal of its answer.
#pragma once

namespace kor::sql {

void ask_input_values();

}  // namespace kor::sql
