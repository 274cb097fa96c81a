// The report runners' field loader and the ends of the built-ins' fatal
// reports.
#include "sql/reports/calc/calc_builtins.h"

#include <cstdint>

#include "runtime/base/values/stack.h"
#include "runtime/interp/builtins/builtin_call.h"
#include "sql/runner/query/sql_builtins.h"
#include "sql/runner/run/runner_end.h"

namespace kor::reports {

namespace {

// Lets built-ins that take a field argument work on report fields. calc_reference turns a field's
// address into a number for the evaluation stack; load_report_field turns it back and has the
// installed reader describe the field in current_field_operand.
calc_field_reader field_reader = nullptr;

void load_report_field(const BuiltinCall &c, int position, bool with_address) {
  const void *field =
      reinterpret_cast<const void *>(static_cast<std::uintptr_t>(entry_number(c.arg[position])));
  if (!field || !field_reader) sql::runner_fail("Internal error 1 in get_fld_info");
  current_field_operand() = field_reader(field, with_address);
  // A missing address is fatal only when the caller asked for one.
  if (with_address && !current_field_operand().address)
    sql::runner_fail("Internal error 1 in get_fld_info");
}

}  // namespace

void install_calc_builtins(calc_field_reader reader) {
  field_reader = reader;
  sql::install_sql_builtins();  // its fatal ends go through runner_end
  set_field_operand_loader(load_report_field);
}

// A double holds integers exactly up to 2^53, so a 48-bit address survives the round trip.
double calc_reference(const void *field) {
  return static_cast<double>(reinterpret_cast<std::uintptr_t>(field));
}

void calc_call_builtin(int code, int argc) { sql::call_builtin(code, argc); }

}  // namespace kor::reports
