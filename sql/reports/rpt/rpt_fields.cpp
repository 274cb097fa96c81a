// The specification's fields: one per descriptor of the extraction file,
// found by name.
#include <string>

#include "compiler/driver/diagnostics.h"
#include "compiler/driver/hooks.h"
#include "compiler/expressions/expr.h"
#include "sql/reports/rpt/rpt_compile.h"

namespace kor::reports {

// Holds the one specification, created on the first call; add_spec_fields fills it from the
// extraction's descriptors and find_report_field searches it, so the fields must be added before
// any name is compiled.
RptSpec &rpt_spec() {
  static RptSpec s;
  return s;
}

void add_spec_fields(const std::vector<sql::extracted_field> &fields, int reclen) {
  RptSpec &s = rpt_spec();
  for (const sql::extracted_field &e : fields) {
    spec_field &f = s.fields.emplace_back();
    f.name = e.name.substr(0, 30);
    f.occurs = e.occurs;
    f.type = e.type;
    f.size = e.size;
    f.letter = e.letter;
    f.letter2 = e.letter2;
    f.offset = e.offset;
    f.flags = SF_EXTRACTED;
    f.link = e.title;
  }
  // run_report sizes its buffers by full_length and carries the bytes past record_length from
  // record to record.
  s.record_length = s.full_length = reclen;
}

spec_field *find_report_field(const std::string &name) {
  for (spec_field &f : rpt_spec().fields) {
    if (!names_match(f.name, name)) continue;
    fold_type(f.type, f.letter);
    return &f;
  }
  diag.lookup_name = name;
  error_num(16);
  return nullptr;
}

}  // namespace kor::reports
