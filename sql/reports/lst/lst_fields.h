// The listing runner's report fields: made from the extraction file's
// descriptors, found by name (a SET target may make a work field), their
// subscripts, and the work fields placed after the extracted record.
#pragma once
#include <string>
#include <vector>

#include "sql/reports/lst/lst_layout.h"
#include "sql/runner/rows/extraction_reader.h"

namespace kor::reports {

// One report field per element of every extracted field; reclen is the
// extracted record's length.
void add_extracted_fields(const std::vector<sql::extracted_field> &fields, int reclen);

// The field of the name (30 characters compared), its type folded into
// the expression's bookkeeping.  Not there: as a SET target a new numeric
// work field, else error 16 "Field not defined" and null.
report_field *find_report_field(const std::string &name, bool set_target);

// After a field name: the optional "[" literal "]" checked against the
// field's occurrences; the element named (the field that many places
// further on), or null after the error.
report_field *check_report_subscript(report_field *f);

// A field named by the next token, with its subscript; error 13 when the
// token is no name.  Null after an error.
report_field *read_report_field();

// The work fields get their offsets after the extracted record; the
// record length grows by their sizes, rounded up to an even number.
void place_work_fields();

// Whether the field is numeric.
inline bool numeric_field(const report_field *f) { return tw_numeric(f->rf_type); }

}  // namespace kor::reports
