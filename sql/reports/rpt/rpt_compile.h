// The compile of a report specification with the lexer open: everything
// up to "format" skipped, then declarations, sort keys, work fields and
// command groups with their statements, into rpt_spec().
#pragma once
#include <string>
#include <vector>

#include "sql/reports/rpt/rpt_spec.h"
#include "sql/runner/rows/extraction_reader.h"

namespace kor::reports {

// One specification field per descriptor; reclen is the record's length.
void add_spec_fields(const std::vector<sql::extracted_field> &fields, int reclen);

// The field of the name (30 characters compared), folded into the
// expression's type; error 16 "Field not defined" and null when none.
spec_field *find_report_field(const std::string &name);

// Whether the report goes to the screen (WIDTH 256 and more is then 255).
void compile_spec(bool screen);

}  // namespace kor::reports
