// Where every column of a listing goes: the fields' display widths, the
// titles centred and (when wider than their data) re-flowed over several
// lines, the gaps between the columns, the column order, and the
// headings built into the heading lines.  Once, before the run.
#pragma once
#include <string>
#include <vector>

#include "sql/reports/lst/lst_layout.h"

namespace kor::reports {

// Lays the columns out for the title text; a used width of 2048 or more
// and a title that cannot be fitted end the program with -1.
void lay_out_columns(const std::string &title);

// The printed fields in column order.
const std::vector<report_field *> &printed_columns();

// A title line's words re-flowed over n lines of at most 39 characters,
// the narrowest distribution below 40 (none: empty).  Exposed for tests.
std::vector<std::string> reflow_title(const std::vector<std::string> &lines, int available,
                                      int data_width);

}  // namespace kor::reports
