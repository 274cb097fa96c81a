// What the report statements' files share: the report record and its
// descriptor, activation, the writer's calls with their write errors
// made fatal, and the header and footer procedures.
#pragma once
#include <cstdint>
#include <string>

#include "runtime/base/report/report.h"
#include "runtime/optab/layout.h"

namespace kor::rstmt {

namespace ot = optab;

inline bool full_xml(const report_desc *r) {
  return !(r->flags & RF_TEXT) && (r->flags & RF_FULL_XML);
}

// The record of a report statement's report operand: the operand, or the
// program's default report when it is 0.
uint32_t resolve_record(uint32_t record);

// The report of a statement made active when it is not (REPORT with
// messages, no error branch and no declaration); its descriptor.
report_desc *activate(uint32_t record);

// REPORT: 0, or -1 (errno set) when no_exit allows a failure.
int start_report(uint32_t record, bool messages, bool no_exit, bool declaration);

// A failed write: "Error writing to spool file - <spool name>", fatal.
[[noreturn]] void write_failed(const report_desc *r);
// Checks a writer call's result.
inline void check_write(const report_desc *r, int rc) {
  if (rc < 0) write_failed(r);
}

// A line holding text is written (true), and with put_ ended.
bool write_pending_line(report_desc *r);
void put_pending_line(report_desc *r);

// The page footer (step 2 of a page break) and the whole page break.
void run_footer(report_desc *r, uint32_t record, bool no_footer);
void page_break(report_desc *r, uint32_t record, bool no_header, bool no_footer, bool soft);

// SKIP n or SKIP TO n.
void skip_lines(report_desc *r, uint32_t record, int n, bool to);

// An alpha expression's text, trailing blanks (and, with controls, control
// bytes) cut, at most max characters.
std::string expr_text(uint32_t chain, size_t max, bool controls = false);

// The section path operations of a full XML report.
void declare_section(report_desc *r, const std::string& path, const std::string& label);

}  // namespace kor::rstmt
