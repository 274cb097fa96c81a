// CALL in this process: the called program runs as a run of its own on
// top of the caller's statement, with a fresh run frame (its parameters,
// working directory, environment, directory scan and mail message), under
// a restart point so that its end through prog_exit (EXIT at its top, a
// fatal error) comes back here.  Afterwards everything of the called run
// is freed and the caller's state is put back.
#include <memory>
#include <string>

#include "runtime/base/messages/fatal.h"
#include "runtime/base/os/dir_scan.h"
#include "runtime/base/os/mail.h"
#include "runtime/base/services/gui.h"
#include "runtime/base/services/screen.h"
#include "runtime/base/values/stack.h"
#include "runtime/interp/call/call.h"
#include "runtime/interp/call/call_seams.h"
#include "runtime/interp/frames/prog_frame.h"
#include "runtime/interp/frames/screen_frame.h"
#include "runtime/interp/load/loader.h"
#include "runtime/interp/load/shared_table.h"
#include "runtime/interp/run/exit_hooks.h"
#include "runtime/interp/run/fatal_reports.h"
#include "runtime/interp/run/prog_exit.h"
#include "runtime/interp/run/report_data.h"
#include "runtime/interp/run/run_hooks.h"
#include "runtime/interp/run/run_options.h"
#include "runtime/interp/run/runtime_main.h"
#include "runtime/interp/text/text_values.h"

namespace kor {

namespace ot = optab;
namespace cr = optab::command_record;

namespace {

constexpr uint16_t kChildFlags = CALL_EXTERNAL | CALL_LEAVE_FILES_OPEN | CALL_BATCH | CALL_NO_WAIT;
// proc_flags: the screen ends a forced escape that the user asked for.
constexpr uint32_t kEndsForcedEscape = 0x40;

// What the caller keeps while the called run goes on.
struct CallerState {
  ProgFrame *program;
  ProgFrame *run;
  std::unique_ptr<MailMessage> mail;
  int db_mark = 0;
};

// Steps before the called run: reports' spool files closed and debugger
// states saved program by program, objects closed (they reopen on their
// next use), the directory scan and the mail message set aside.
void set_caller_aside(CallerState& c) {
  CallSeams& seams = call_seams();
  for (ProgFrame *p = c.run->programs; p; p = p->next) {
    set_program(p);
    seams.close_active_spool(*p);
    p->active_report = 0;
    seams.debug_save_state(*p);
  }
  set_program(c.program);
  report_data().close_all_objects(false);
  c.run->scan_handle = c.run->scan_open ? dir_handle() : -1;
  c.mail = mail_swap(nullptr);
  c.db_mark = seams.take_db_handle();
}

// The new run frame: the program name and parameters, the working
// directory, the caller's help and data-area name, the environment as it
// is now.
void make_called_run(ProgFrame& f, const CallerState& c, const ot::Rec& cmd) {
  if (uint32_t home = cmd.get(cr::home)) {
    f.working_directory = expression_text(home);
    if (!change_dir(f.working_directory))
      misc_error("CAN'T CHDIR TO '%s'", f.working_directory.c_str());
  } else {
    f.working_directory = c.run->working_directory;
  }
  arg_vector argv = {eval_to_new_string(cmd.get(cr::name))};
  add_parameter_texts(cmd.get(cr::args), parameter_limit(cmd.get(cr::max_params)), false, argv);
  f.help_file = c.program->help_file;
  f.help_context = c.program->help_context;
  f.title = c.run->title;
  init_run_frame(f);
  f.caller = c.program;
  f.param_count = static_cast<int16_t>(argv.size() - 1);
  f.params = std::move(argv);
  save_run_environment(f);
}

// Load and run the called program's initial unit; true when it ran to
// its end (the exit status then 0..255).
bool run_called_program(ProgFrame& f, bool quiet, bool with_db_state) {
  if (load_program(f.params[0], quiet, with_db_state) != 0) return false;
  ProgFrame& p = *current_program();
  bool debug = p.table.debug();
  if (uint32_t initial = p.table.head(ot::header::initial_proc)) {
    if (debug) {
      run_hooks().debug_help_window();
      run_hooks().debug_command_loop(nullptr);
    }
    run_hooks().do_procedure(initial);
    if (debug) run_hooks().debug_command_loop(nullptr);
  }
  int16_t& status = exit_status();
  status = status < 0 ? 0 : static_cast<int16_t>(status & 0xFF);
  if (!run_settings().stats_file.empty()) run_cleanup_hooks(cleanup_statistics);
  return true;
}

// A shared table of the caller's must still be mapped where it was.
void check_caller_tables(const CallerState& c) {
  for (ProgFrame *p = c.run->programs; p; p = p->next) {
    const SharedTable *e = p->table_entry;
    if (p->mapped_at && e && (!e->mapped || e->address != p->table.ops())) optab_error_abort();
  }
}

// Steps after the called run: the screen's forced escape, the database
// handle, the working and data directory, the scan, the mail message, the
// debugger state and the main window's texts.
void put_caller_back(CallerState& c, const ProgFrame& called, bool home) {
  ScreenServices& s = screen();
  ScreenFrame *top = screen_top();
  if (s.state().forced_escape < 0 && top && top->proc &&
      (c.program->table.rec(top->proc, ot::proc::size).get(ot::proc::proc_flags) & kEndsForcedEscape)) {
    s.end_forced_escape();
    screen_refresh() = -1;
  }
  CallSeams& seams = call_seams();
  seams.give_back_db_handle(c.db_mark);
  const std::string& dir = c.run->working_directory;
  if (home || called.working_directory != dir) {
    if (!change_dir(dir)) misc_error("CAN'T CHDIR TO '%s'", dir.c_str());
    seams.set_data_directory(c.program->name, dir);
    if (home || c.db_mark > 0) seams.refresh_db_state();
  }
  if (c.run->scan_open && c.run->scan_handle >= 0) dir_restore(c.run->scan_handle, c.run->scan_pattern.c_str());
  c.run->scan_handle = -1;
  mail_swap(std::move(c.mail));
  seams.debug_restore_state();
  gui().set_module_code(c.run->module_code.c_str());
  gui().set_function_code(c.run->function_code.c_str());
  if (!c.run->title.empty()) gui().set_title_data_area(c.run->title.c_str(), is_beta_release());
}

}  // namespace

int call_program(uint32_t record, uint32_t branch) {
  ot::Rec cmd = current_program()->table.rec(record, cr::size);
  uint16_t flags = static_cast<uint16_t>(cmd.get(cr::flags));
  if (flags & kChildFlags) {
    if (flags & CALL_EXTERNAL) report_data().close_all_objects(false);
    return run_child(63, record, branch);
  }
  exit_status() = -2;
  CallerState c{current_program(), run_frame(), nullptr, 0};
  auto called = std::make_unique<ProgFrame>();
  screen().flush_message_line();
  set_caller_aside(c);
  bool home = cmd.get(cr::home) != 0;
  uint32_t returns = cmd.get(cr::returning);
  make_called_run(*called, c, cmd);

  bool complete = false;
  {
    RestartPoint point(called.get());
    try {
      complete = run_called_program(*called, branch != 0, home);
    } catch (const RunRestart& r) {
      if (!point.owns(r)) throw;
      point.resume();
    }
  }
  screen().flush_message_line();
  std::vector<std::string> returned;
  if (complete) returned = std::move(called->returned);
  set_program(called.get());
  free_run_programs();
  if (report_state() != 0) prog_exit(-1);
  stack_clear();
  set_program(c.program);
  check_caller_tables(c);
  put_caller_back(c, *called, home);
  if (complete && returns) load_return_values(returns, &returned, nullptr);
  return complete ? 1 : 0;
}

}  // namespace kor
