// prog_exit in its order (dictionaries, work files, the preprocessed
// enquiry and a -f copy, the diagnostics file, the file services, the
// last words and the wait, the windows), and the paths that lead to it.
#include "sql/runner/run/prog_exit.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "compiler/driver/diagnostics.h"
#include "compiler/driver/driver.h"
#include "compiler/lexer/lexer.h"
#include "runtime/base/messages/fatal.h"
#include "runtime/base/messages/messages.h"
#include "runtime/base/os/signals.h"
#include "runtime/base/services/screen.h"
#include "runtime/data/data_hooks.h"
#include "runtime/data/dictionary/dictionary.h"
#include "runtime/data/file_server.h"
#include "sql/runner/batch/batch_submit.h"
#include "sql/runner/changes/data_changes.h"
#include "sql/runner/run/bss.h"
#include "sql/runner/rows/excel_output.h"
#include "sql/runner/rows/external_sort.h"
#include "sql/runner/rows/extraction_writer.h"
#include "sql/runner/rows/text_output.h"
#include "sql/runner/run/message_window.h"
#include "sql/runner/plan/open_objects.h"
#include "sql/runner/run/report_runner.h"
#include "sql/runner/run/runner_end.h"
#include "sql/runner/run/sql_messages.h"
#include "sql/runner/run/sql_state.h"

namespace kor::sql {

namespace {

// Where "Report Completed" stands: column 27, at least row 20.
constexpr int kCompletedColumn = 27, kCompletedRow = 20;
constexpr std::uint32_t kBold = 0x80;

void remove_file(const std::string& path) {
  if (!path.empty()) unlink(path.c_str());
}

// Steps that close and remove; each forgets what it closed first, so a
// second run of them (a signal during the end) does nothing twice.
void close_run_files(SqlRun& r) {
  if (r.dictionaries_open) {
    r.dictionaries_open = false;
    close_dictionaries();
  }
  close_extraction_files(r.options.keep_files);
  roll_back_changes();
  close_query_objects();
  remove_batch_copy();
  sort_cleanup();
  if (!r.preprocessed.empty()) {
    std::string path;
    path.swap(r.preprocessed);
    lex_close();
    if (!r.options.keep_files) remove_file(path);
  }
  if (!r.options.report_name.empty() && !r.options.keep_files && !r.found_path.empty()) {
    std::string path;
    path.swap(r.found_path);
    remove_file(path);
  }
  remove_runner_spool();
  close_text_output();
  excel_close();
  diag_close_err();
  set_data_directory(nullptr, nullptr);
  shutdown_file_services();
}

// The last words of a run that went well, then the wait for the user.
void final_words(SqlRun& r, int status) {
  const SqlOptions& o = r.options;
  if (!has_message_window(o) || !sql_window_active()) return;
  if (status == 0 && r.spooled && !r.submission_offered && !o.check_only &&
      !r.data_manipulation) {
    sql_output("\n");
    std::string created = text_output_created();
    if (!created.empty())
      sql_output(created);
    else
      sql_window_print_at(std::max(sql_window_row(), kCompletedRow), kCompletedColumn, kBold,
                          std::string("*** ") + get_msg(MSG_REPORT_COMPLETED) + " ***");
  }
  if (no_final_wait(o) || r.runner_showed || r.terminated) return;
  r.exiting = 2;
  sql_window_acknowledge();
}

[[noreturn]] void finish(int status) {
  sql_window_close();
  std::fflush(nullptr);
  std::exit(exit_status(status));
}

void end_program_request(int code) { prog_exit(code); }

// The main window closed: the run ends with 15, unless it is already at
// its last wait, which the close only ends.
void close_request(int code) {
  SqlRun& r = sql_run();
  prog_exit(r.exiting == 2 ? r.status : code);
}

void terminate_handler(int sig) {
  SqlRun& r = sql_run();
  r.terminated = true;
  std::string text = "*** " + std::string(get_msg(MSG_TERMINATED)) + " " + std::to_string(sig) +
                     " ***";
  if (sql_window_active()) {
    screen().message_line(text.c_str());
  } else {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
  }
  prog_exit(sig);
}

// The shared pieces' message line.
void runner_text(const std::string& text) { sql_message(text); }
void runner_end_program(int status) { prog_exit(status); }

void bss_failure(int error_number) {
  sql_message(bss_failure_text(error_number));
  prog_exit(-1);
}

}  // namespace

void prog_exit(int status) {
  SqlRun& r = sql_run();
  if (r.exiting == 2) finish(status);
  r.exiting = 1;
  r.status = status;
  close_run_files(r);
  final_words(r, status);
  finish(status);
}

void install_sql_exit_paths() {
  set_end_program_hook(end_program_request);
  set_close_request_hook(close_request);
  DataHooks h;
  h.prog_exit = end_program_request;
  set_data_hooks(h);
  bss_set_failure(bss_failure);
  set_runner_end(runner_text, runner_end_program);
  catch_terminate_signals();
}

void catch_terminate_signals() {
  catch_signal(SIGINT, terminate_handler);
  catch_signal(SIGTERM, terminate_handler);
}

}  // namespace kor::sql
