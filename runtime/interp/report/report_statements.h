// The report statements at run time: REPORT, PRINT, SECTION, PAGE, SKIP,
// NEED and REPORT FINISHED over the report writer.  Each report's
// descriptor lives in its program's report slot from REPORT to REPORT
// FINISHED (or the program's end); one report is active at a time, and
// making another active suspends it.  Page headers and footers run as the
// program's own procedures inside the statement that needs them.
#pragma once
#include <cstdint>

#include "runtime/interp/exec/exec_services.h"

namespace kor {

struct report_desc;

class ReportServices : public ExecServices {
 public:
  int report_start(uint32_t op) override;
  void report_page_break(uint32_t op) override;
  void report_skip(uint32_t op) override;
  void report_need(uint32_t op) override;
  void report_finish(uint32_t report) override;
  void print_item(uint32_t op) override;
  void report_section(uint32_t op) override;
  bool report_started(uint32_t report) override;
  void set_report_property(uint32_t report, int code, double value) override;
};

// Makes the report statements the report members of every executor
// service layer, and finishes a program's reports at its end.
void install_report_statements();

// Every report of the current program finished (its end).
void finish_program_reports();

// CALL: the current program's active report closes its spool file (it
// stays suspended and is appended to when it is active again) and stops
// being active.
void suspend_program_report();

// The report descriptor of a report_record of the current program, or
// nullptr when it has not been started.
report_desc *report_of_record(uint32_t record);

// The process-wide print column: where the next PRINT item without a
// column goes (1-based).
int16_t& print_column();

}  // namespace kor
