// The report links of the runners' XML reports: one per field and
// report, made from the field's link text (at most four words; a word in
// "%" names a field: the field itself or another one whose value the
// link carries), and the value of its first reference for each line.
#pragma once
#include <functional>
#include <string>

#include "runtime/base/report/report_records.h"

namespace kor::reports {

// The runner's field of a name (null for none), and a field's edited
// value on the current line.
using link_field_named = std::function<const void *(const std::string &name)>;
using link_field_value = std::function<std::string(const void *field)>;

// The link of the field, made on first use.
drill_template *report_link(report_desc &r, const void *field, const std::string &name,
                            const std::string &link_text, const link_field_named &named);

// The link's value for this line: its first reference's edited value.
void report_link_value(drill_template *d, const link_field_named &named,
                       const link_field_value &value);

// The text without its leading and trailing blanks.
std::string without_blanks(const std::string &s);

}  // namespace kor::reports
