// The default executor services: the built-in functions run through their
// dispatcher, CALL, COMMAND and QUERY through runtime/interp/call; none
// of the other operations is supplied, each ends the run with an
// internal error naming it.  The debugger's queries answer that no
// breakpoint is set and no stepping is on.
#include "runtime/interp/exec/exec_services.h"

#include <cstdio>

#include "runtime/base/messages/fatal.h"
#include "runtime/interp/builtins/builtins.h"
#include "runtime/interp/call/call.h"
#include "runtime/interp/run/prog_exit.h"

namespace kor {

// Ends the run for an operation that has no implementation behind it. For OPEN the text reads
// "Internal error - can't run OPEN yet (open_object_quiet)"; snprintf cuts a longer one to fit the
// buffer.
void not_available(const char *what, const char *routine) {
  char text[200];
  std::snprintf(text, sizeof text, "Internal error - can't run %s yet (%s)", what, routine);
  // The engine itself cannot go on: no CALLing program resumes, the run
  // ends with a failure.
  exit_state().restart_allowed = 0;
  // Must come after restart_allowed is cleared, since nothing after this call runs.
  fatal_error(text);
}

// The arguments are already on the evaluation stack, so only their count is passed on; the result
// is left there too.
void ExecServices::call_builtin(int code, int argc) { dispatch_builtin(code, argc); }

// The defaults from here on end the run instead of answering a status, so a layer that forgets to
// override one is noticed at its first use. The second text is the routine to look for, which may
// differ from the member's name, as here.
int ExecServices::open_object(uint32_t, uint32_t, int, uint32_t) { not_available("OPEN", "open_object_quiet"); }
int ExecServices::close_object(uint32_t) { not_available("CLOSE", "close_object"); }
int ExecServices::close_program_objects() { not_available("CLOSE", "close_program_objects"); }
int ExecServices::close_all_objects() { not_available("CLOSE", "close_all_objects"); }
int ExecServices::remove_object(uint32_t) { not_available("REMOVE", "remove_object"); }
void ExecServices::position_statement(uint32_t) { not_available("POSITION", "position_statement"); }
int ExecServices::lookup(uint32_t) { not_available("LOOKUP", "lookup_object"); }
int ExecServices::get_statement(uint32_t, uint32_t, uint32_t) { not_available("GET", "get_statement"); }
int ExecServices::insert_in_select(uint32_t) { not_available("INSERT", "insert_in_select"); }
int ExecServices::update_in_select(uint32_t, uint32_t, uint32_t) { not_available("UPDATE", "update_in_select"); }
int ExecServices::delete_in_select(uint32_t) { not_available("DELETE", "delete_in_select"); }
void ExecServices::unlock_object(uint32_t) { not_available("UNLOCK", "unlock_object"); }
void ExecServices::unlock_all_objects() { not_available("UNLOCK", "unlock_all_objects"); }
void ExecServices::unlock_all_programs() { not_available("UNLOCK", "unlock_all_programs"); }
int32_t ExecServices::extract_statement(uint32_t) { not_available("EXTRACT", "extract_statement"); }
int ExecServices::serial_statement(uint32_t, uint32_t, uint32_t) { not_available("SERIAL", "serial_statement"); }
void ExecServices::initialise_record(uint32_t, uint32_t) { not_available("INITIALISE", "initialise_record"); }
void ExecServices::save_record(uint32_t, int) { not_available("PUSH", "save_record"); }
void ExecServices::restore_saved_record(uint32_t, uint32_t, int) { not_available("POP", "restore_saved_record"); }
int ExecServices::begin_transaction(uint32_t, int) { not_available("BEGIN TRANSACTION", "begin_transaction"); }
int ExecServices::commit_transaction() { not_available("COMMIT TRANSACTION", "commit_transaction"); }
int ExecServices::rollback_transaction() { not_available("ROLL_BACK TRANSACTION", "rollback_transaction"); }
void ExecServices::audit_on(uint32_t, uint32_t) { not_available("AUDIT", "audit_on"); }
void ExecServices::audit_off(uint32_t) { not_available("AUDIT", "audit_off"); }
void ExecServices::copy_fields(uint32_t, uint32_t) { not_available("SET", "copy_fields"); }

// A layer that supplies SELECT has to override this whole group, as each member ends the run by
// itself.
int32_t ExecServices::select_statement(uint32_t, uint32_t, uint32_t, uint32_t) { not_available("SELECT", "select_statement"); }
void ExecServices::push_sel_field(uint32_t, uint32_t) { not_available("SELECT", "push_sel_field"); }
void ExecServices::push_aggr(uint32_t) { not_available("SELECT", "push_aggr"); }
int ExecServices::sel_restart(void *, int, int, int) { not_available("RE_SELECT", "sel_restart"); }
void ExecServices::sel_restart_at_current(void *, int, int, int) { not_available("REFRESH", "sel_restart_at_current"); }
uint32_t ExecServices::query_first_object(void *) { not_available("REFRESH", "query_first_object"); }
void ExecServices::sel_close(void *) { not_available("SELECT", "sel_close"); }

namespace {
// Kept apart from the current services, so that installing another layer there does not cut off
// the reports.
ExecServices *reports = nullptr;  // the report statements' layer, once installed
}  // namespace

// Only the pointer is kept: the layer must outlive its installation, and the caller can put the
// returned one back later.
ExecServices *set_report_services(ExecServices *s) {
  ExecServices *old = reports;
  reports = s;
  return old;
}

// The report members go to the report layer whatever layer is current.
#define KOR_REPORT_CALL(call, what, routine) \
  if (reports && reports != this) return reports->call; \
  not_available(what, routine)
// The test against this in the macro stops endless recursion. A report layer that does not
// override a member arrives here as reports itself, and would otherwise call the same default
// again; it falls through to not_available instead.
int ExecServices::report_start(uint32_t op) { KOR_REPORT_CALL(report_start(op), "REPORT", "report_start"); }
void ExecServices::report_page_break(uint32_t op) { KOR_REPORT_CALL(report_page_break(op), "PAGE", "report_page_break"); }
void ExecServices::report_skip(uint32_t op) { KOR_REPORT_CALL(report_skip(op), "SKIP", "report_skip"); }
void ExecServices::report_need(uint32_t op) { KOR_REPORT_CALL(report_need(op), "NEED", "report_need"); }
void ExecServices::report_finish(uint32_t report) { KOR_REPORT_CALL(report_finish(report), "REPORT FINISHED", "report_finish"); }
void ExecServices::print_item(uint32_t op) { KOR_REPORT_CALL(print_item(op), "PRINT", "print_item"); }
void ExecServices::report_section(uint32_t op) { KOR_REPORT_CALL(report_section(op), "SECTION", "report_section"); }
// Even this question ends the run when no report layer is installed; it does not answer false.
bool ExecServices::report_started(uint32_t report) { KOR_REPORT_CALL(report_started(report), "SET", "report_started"); }
void ExecServices::set_report_property(uint32_t report, int code, double value) {
  KOR_REPORT_CALL(set_report_property(report, code, value), "SET", "set_report_property");
}
#undef KOR_REPORT_CALL

// The kor:: prefix is needed: without it the name would find this member first, and the call would
// recurse without end.
int ExecServices::call_program(uint32_t record, uint32_t branch) {
  return kor::call_program(record, branch);
}
// Qualified for the same reason as in call_program.
int ExecServices::run_child(int kind, uint32_t record, uint32_t branch) {
  return kor::run_child(kind, record, branch);
}

// Returns a reference to the pointer itself, so the debugger installs by assigning to the call's
// result. The static inside the function is null from the start, whatever order the program's
// files are initialised in.
DebugSeams *&debug_seams() {
  static DebugSeams *seams = nullptr;
  return seams;
}
// Without a debugger the answer is false. Only the pointer to the struct is tested, so a debugger
// that installs one must have filled in its function pointers.
bool ExecServices::is_breakpoint(uint32_t proc, uint32_t op, int flag) {
  DebugSeams *d = debug_seams();
  return d && d->is_breakpoint(proc, op, flag);
}
bool ExecServices::debug_step_mode() { return debug_seams() && debug_seams()->step_mode(); }
// Unlike the two queries above, this has no harmless answer without a debugger, so reaching it
// then ends the run.
void ExecServices::debug_command_loop(uint32_t op, int flag) {
  if (!debug_seams()) not_available("the debugger", "debug_command_loop");
  debug_seams()->command_loop(op, flag);
}

namespace {
// Stands in whenever no layer is installed, so exec_services always has an object to return.
ExecServices default_services;
ExecServices *current = nullptr;
}  // namespace

// The main loop in execute.cpp keeps this address while a chain runs and reads it again in
// Hot::refresh, so a layer installed in the middle of a chain is seen there only after the next
// refresh.
ExecServices& exec_services() { return current ? *current : default_services; }

// The first installation returns nullptr, not the address of the default object. Passing that
// value back brings the default into force again, so a caller can save and restore without a
// special case.
ExecServices *set_exec_services(ExecServices *s) {
  ExecServices *old = current;
  current = s;
  return old;
}

}  // namespace kor
