// Reports: the program's list of report_records, the REPORT definition
// and the report statements (REPORT FINISHED, REPORT SECTION, SKIP, NEED,
// PAGE).  A report named before its definition is a record marked as only
// referenced; PRINTs into it record the largest row and column end, which
// its definition checks.
#pragma once
#include <cstdint>
#include <string>

#include "runtime/optab/layout.h"

namespace kor {

// The report_record of a name (compared on 30 characters), created in
// front of the list, marked as only referenced, when there is none; an
// empty name always makes a new unnamed record.
std::uint32_t find_report(const std::string& name);

// After a program that compiled cleanly: "REPORT referenced but not
// defined" for every report still only referenced.
void check_reports();

// The start of a program: the report hooks of SET and of the built-in
// functions installed.
void begin_program_reports();

// ON name of a report statement (ON already read): the report's record,
// or 0 after diagnostic 117 (the name was missing).
std::uint32_t report_on(bool *error);

// An optional ON name whose report goes into the operation's field: 0, or
// -1 after diagnostic 117 skipped the statement.
int optional_report_on(std::uint32_t op, optab::Field report);

}  // namespace kor
