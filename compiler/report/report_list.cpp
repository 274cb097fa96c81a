// The program's list of report_records: finding a report by name (or
// making its record when it is first named), the check at the end of the
// program, and the ON name clause of the report statements.
#include "compiler/assign/assign.h"
#include "compiler/driver/diagnostics.h"
#include "compiler/driver/hooks.h"
#include "compiler/expressions/expr.h"
#include "compiler/flow/flow_internal.h"
#include "compiler/lexer/lexer.h"
#include "compiler/output/ops_area.h"
#include "compiler/report/report.h"
#include "runtime/base/verbs.h"
#include "runtime/optab/layout.h"

namespace kor {

namespace {

namespace L = optab;
namespace RP = optab::report;

// Offset 0 ends the list, here and in each record's next field.
std::uint32_t first_report() { return L::get_raw(op_start(), L::header::first_report); }

std::string name_of(std::uint32_t report) {
  std::uint32_t name = rec_get(report, RP::name);
  return name ? std::string(reinterpret_cast<const char *>(op_at(name))) : std::string();
}

}  // namespace

std::uint32_t find_report(const std::string& name) {
  // An empty name skips the search, and unnamed records are passed over during it, so two unnamed
  // reports never share a record.
  if (!name.empty())
    for (std::uint32_t r = first_report(); r; r = rec_get(r, RP::next))
      if (rec_get(r, RP::name) && names_match(name_of(r), name)) return r;
  std::uint32_t r = op_offset(op_alloc(RP::size));
  // The old head has to be stored in the new record before the header is changed; in the other
  // order the record would link to itself.
  rec_put(r, RP::next, first_report());
  L::put(op_start(), L::header::first_report, r);
  if (!name.empty()) {
    rec_put(r, RP::name, op_offset(op_savename(name)));
    // The mark stays until compile_definition copies a definition over the record.
    rec_put(r, RP::flags, RP::only_referenced);
  }
  return r;
}

void check_reports() {
  // New records go in front, so the errors come out with the latest created report first.
  for (std::uint32_t r = first_report(); r; r = rec_get(r, RP::next))
    if (rec_get(r, RP::flags) & RP::only_referenced)
      error_str("REPORT referenced but not defined", name_of(r));
}

void begin_program_reports() {
  // Both hooks go through find_report, so naming a report in SET or as a function argument creates
  // its record when it has none. A report can thus be used before its definition.
  report_reference = [](const std::string& name) { return find_report(name); };
  expr_hooks.report_argument = [](const std::string& name, std::uint32_t& ident) {
    ident = find_report(name);
    return 0;
  };
}

std::uint32_t report_on(bool *error) {
  *error = false;
  if (get_token() != TOK_NAME) {
    // The word is held so that the caller can go on from it or skip the statement.
    hold_token();
    *error = true;
    error_num(117);
    return 0;
  }
  return find_report(token.text);
}

int optional_report_on(std::uint32_t op, optab::Field report) {
  if (get_token() != VERB_ON) {
    // Without ON the operation's report field is left as it was.
    hold_token();
    return 0;
  }
  bool error = false;
  std::uint32_t r = report_on(&error);
  // Nothing is stored after an error; the result of skip_statement tells the caller to give up the
  // statement.
  if (error) return skip_statement();
  rec_put(op, report, r);
  return 0;
}

}  // namespace kor
