// The operations that the executor hands to other layers: built-in
// functions, the database statements, SELECT, reports, CALL, COMMAND and
// QUERY, and the debugger.  The executor reaches each through the current
// ExecServices instance; a layer that supplies some of them derives from
// ExecServices and installs itself.  A member that no layer supplies yet
// ends the run with "Internal error - can't run <statement> yet
// (<routine>)": no operation is ever skipped.
//
// Record arguments are offsets in the current program's operations table.
// The database routines answer 0 on success, else a failure status with
// the file layer's error word set (fatal_reports.h).
#pragma once
#include <cstdint>

namespace kor {

class ExecServices {
 public:
  virtual ~ExecServices() = default;

  // Built-in function (opcode 13): its arguments are on the evaluation
  // stack, first pushed first; it leaves its one result there.  The
  // default runs the built-ins' dispatcher (builtins/builtins.h).
  virtual void call_builtin(int code, int argc);

  // Database statements.
  virtual int open_object(uint32_t object, uint32_t name_expr, int mode, uint32_t branch);
  virtual int close_object(uint32_t object);
  virtual int close_program_objects();
  virtual int close_all_objects();
  virtual int remove_object(uint32_t object);
  virtual void position_statement(uint32_t access);
  // LOOKUP: the key values moved into place, then the lookup.
  virtual int lookup(uint32_t access);
  // GET handles its own errors: 0 when it read a record.
  virtual int get_statement(uint32_t access, uint32_t branch, uint32_t list);
  virtual int insert_in_select(uint32_t object);
  virtual int update_in_select(uint32_t object, uint32_t fields, uint32_t mode);
  virtual int delete_in_select(uint32_t object);
  virtual void unlock_object(uint32_t object);
  virtual void unlock_all_objects();
  virtual void unlock_all_programs();
  // EXTRACT: 0, or the operation at which it stopped.
  virtual int32_t extract_statement(uint32_t record);
  virtual int serial_statement(uint32_t object, uint32_t branch, uint32_t list);
  virtual void initialise_record(uint32_t what, uint32_t list);
  virtual void save_record(uint32_t what, int flags);
  virtual void restore_saved_record(uint32_t what, uint32_t list, int flags);
  virtual int begin_transaction(uint32_t what, int flags);
  virtual int commit_transaction();
  virtual int rollback_transaction();
  virtual void audit_on(uint32_t object, uint32_t list);
  virtual void audit_off(uint32_t object);
  virtual void copy_fields(uint32_t target, uint32_t source);

  // SELECT.
  virtual int32_t select_statement(uint32_t select, uint32_t detail, uint32_t before,
                                   uint32_t after);
  virtual void push_sel_field(uint32_t entry, uint32_t subscript);
  virtual void push_aggr(uint32_t entry);
  // The query objects (runtime/interp/select/): a query is a SelQuery.
  // sel_restart answers 0, or -1 when the sort file could not be built in
  // quiet mode; sel_close takes none too.
  virtual int sel_restart(void *query, int rebuild, int reverse, int quiet);
  virtual void sel_restart_at_current(void *query, int a, int b, int c);
  virtual uint32_t query_first_object(void *query);  // 0 unless a FOR_UPDATE query
  virtual void sel_close(void *query);

  // Reports.
  virtual int report_start(uint32_t op);
  virtual void report_page_break(uint32_t op);
  virtual void report_skip(uint32_t op);
  virtual void report_need(uint32_t op);
  virtual void report_finish(uint32_t report);
  virtual void print_item(uint32_t op);
  virtual void report_section(uint32_t op);
  // Whether the report (report_record) has been started.
  virtual bool report_started(uint32_t report);
  // SET report property: 1 default font (0..15), 2 and 3 the scales, 4 the
  // page number.
  virtual void set_report_property(uint32_t report, int code, double value);

  // CALL, COMMAND and QUERY: 1 when the statement succeeded.  The
  // defaults run them (runtime/interp/call/call.h).
  virtual int call_program(uint32_t record, uint32_t branch);
  virtual int run_child(int kind, uint32_t record, uint32_t branch);

  // The debugger: breakpoints and stepping (none without a debugger).
  virtual bool is_breakpoint(uint32_t proc, uint32_t op, int flag);
  virtual bool debug_step_mode();
  virtual void debug_command_loop(uint32_t op, int flag);
};

// The debugger's answers behind the three debugger members above: the
// debugger installs them (nullptr: no debugger).
struct DebugSeams {
  bool (*is_breakpoint)(uint32_t proc, uint32_t op, int flag) = nullptr;
  bool (*step_mode)() = nullptr;
  void (*command_loop)(uint32_t op, int flag) = nullptr;
};
DebugSeams *&debug_seams();
// Set by the debugger while a statement header may stop the program (a
// breakpoint is set, a step runs, a trace file is open or watches exist);
// while it is clear the header asks the debugger nothing unless the
// newest screen frame steps over.
inline bool g_debug_armed = false;

// The current services; the default supplies none of the operations.
ExecServices& exec_services();
// Installs s (nullptr: back to the default); returns the one it replaces.
ExecServices *set_exec_services(ExecServices *s);

// The report statements' layer: every ExecServices sends its report
// members there once it is installed (nullptr: none); returns the one it
// replaces.
ExecServices *set_report_services(ExecServices *s);

// Ends the run: "Internal error - can't run <what> yet (<routine>)".
[[noreturn]] void not_available(const char *what, const char *routine);

}  // namespace kor
