// korsql's start, in order: the installation and the user, the options,
// the batch queue's lock, the file server and the data directory, the
// message window, the dictionaries, the preprocessed enquiry read by the
// parser, and the end with its exit status.
#include "sql/runner/run/sql_main.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "compiler/driver/diagnostics.h"
#include "compiler/driver/recovery.h"
#include "compiler/lexer/lexer.h"
#include "runtime/base/install/environs.h"
#include "runtime/base/install/install.h"
#include "runtime/base/install/user.h"
#include "runtime/base/messages/messages.h"
#include "runtime/base/services/screen.h"
#include "runtime/data/dictionary/dictionary.h"
#include "runtime/data/file_server.h"
#include "runtime/interp/run/run_options.h"
#include "servers/odbc/dbperm/dbperm.h"
#include "sql/runner/batch/batch_submit.h"
#include "sql/runner/changes/data_changes.h"
#include "sql/runner/query/compiler_host.h"
#include "sql/runner/rows/extraction_writer.h"
#include "sql/runner/rows/text_output.h"
#include "sql/runner/run/message_window.h"
#include "sql/runner/plan/open_objects.h"
#include "sql/runner/query/parse_query.h"
#include "sql/runner/plan/planner.h"
#include "sql/runner/run/preprocess.h"
#include "sql/runner/run/prog_exit.h"
#include "sql/runner/rows/record_loop.h"
#include "sql/runner/rows/excel_output.h"
#include "sql/runner/run/report_runner.h"
#include "sql/runner/query/sql_builtins.h"
#include "sql/runner/run/sql_messages.h"
#include "sql/runner/run/sql_state.h"

namespace kor::sql {

namespace {

// The batch queue takes enquiries only while its lock file exists.
constexpr const char *kBatchLock = "batch/LOCK_A";
constexpr std::size_t kDirectoryMax = 260;

[[noreturn]] void usage(const SqlRun& r) {
  for (const std::string& line : sql_usage_lines(r.program)) sql_message(line);
  sql_output("\n");
  prog_exit(-1);
}

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// The data directory: the file server's current directory when one is
// connected, else the process's.
void take_data_directory() {
  connect_server("");
  char dir[kDirectoryMax + 1] = "";
  if (file_server_mode() == server_mode::on)
    server_request('I', op_getcwd, 0, 0, dir, int(sizeof dir), nullptr, 0, nullptr, 0);
  else if (!getcwd(dir, sizeof dir))
    dir[0] = 0;
  set_data_directory(nullptr, dir);
  get_server_info();
}

std::string window_title(const SqlOptions& o) {
  return std::string(get_msg(MSG_SQL_TITLE)) + " - " +
         (o.report_name.empty() ? o.enquiry : o.report_name);
}

// The summary of a query's run.
std::string run_summary(const query_header *q, long tested) {
  int operation = (q->h_flags & H_INSERT)   ? MSG_INSERTED
                  : (q->h_flags & H_UPDATE) ? MSG_INSERTED + 2
                  : (q->h_flags & H_DELETE) ? MSG_INSERTED + 3
                                            : MSG_INSERTED + 1;
  return std::to_string(q->h_numrecs) + " " +
         get_msg(q->h_numrecs == 1 ? MSG_ONE_RECORD : MSG_RECORDS) + " " + get_msg(operation) +
         " (" + get_msg(MSG_FROM) + " " + std::to_string(tested) + " " +
         get_msg(MSG_RECORDS_TESTED) + ")";
}

// The main query's run: the record loop unless -c.
void run_query(query_header *q) {
  start_query_loop();
  sql_message(get_msg(MSG_PROCESSING));
  q->h_numrecs = 0;
  reset_rows_tested();
  current_header = q;
  begin_changes(q);
  if (!sql_run().options.check_only) join_level(q->h_objects);
  after_change_loop(q);
  end_query_loop();
  long tested = rows_tested();
  // the objects an enquiry changes stay open until its changes are committed
  if (!changes_data(q)) close_query_objects();
  if (q->h_order && q->h_numrecs > 0) {
    sql_message(get_msg(MSG_SORTING));
    sort_output(q);
  }
  finish_groups(q);
  flush_rows();
  commit_changes(q);
  catch_terminate_signals();
  sql_output("\n");
  sql_message(get_msg(MSG_QUERY_FINISHED));
  sql_message(run_summary(q, tested));
}

// A plain SELECT whose rows are in the extraction file goes on to a
// report runner, when there is a window to show it in or a page to write.
bool hands_to_runner(const query_header *q) {
  const SqlOptions& o = sql_run().options;
  return (q->h_flags & 3) == H_SELECT && !text_rows_wanted() && !excel_rows_wanted() &&
         (o.html || sql_window_active());
}

// A parsed enquiry: its extraction file, its objects opened and every
// query planned, then the run.  An object that does not open reads
// nothing and the program goes on to its end.
void start_run(query_header *q) {
  const SqlOptions& o = sql_run().options;
  if (q->h_flags & H_SELECT) {
    write_extraction_header(q, o.keep_files);
    open_text_output();
    excel_open();
  }
  if (q->h_headers) open_subquery_files();
  if (!open_query_objects()) {
    objects_did_not_open(q);
    return;
  }
  plan_enquiry();
  run_query(q);
  if (hands_to_runner(q)) start_report_runner();
}

// The preprocessed enquiry through the parser: the exit status.
int read_enquiry() {
  if (preprocess_enquiry() < 0 || open_enquiry_text() < 0) return -1;
  query_header *query = parse_query();
  lex_close();
  if (diag.error_count > 0) return diag.error_flag;
  if (query && sql_run().options.check_only) sql_message(get_msg(MSG_RECOGNISED));
  if (!query) return 0;
  check_data_change(query);
  if (sql_run().submission_offered) submit_to_batch();
  start_run(query);
  return 0;
}

[[noreturn]] void run(int argc, char **argv) {
  SqlRun& r = sql_run();
  init_install_dirs();
  init_environment();
  load_user_profile();
  std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (!parse_sql_options(words, r.options)) usage(r);
  const SqlOptions& o = r.options;
  run_settings().batch = o.batch || o.html;  // what batch() answers
  r.spooled = !o.screen;
  r.submission_offered = submission_allowed(o) && exists(install_dirs().root + kBatchLock);
  take_data_directory();
  screen().init_root_window();
  if (has_message_window(o)) sql_window_open(window_title(o));
  odbc::set_dbperm_report(sql_message);
  if (open_dictionary(nullptr, true) != 0) prog_exit(-1);
  r.dictionaries_open = true;
  host_compiler();
  install_sql_builtins();
  r.status = read_enquiry();
  close_dictionaries();
  r.dictionaries_open = false;
  if (diag.error_count > 0 && text_to_stdout(o)) {
    std::fputc('\n', stderr);
    std::fflush(stderr);
  }
  prog_exit(r.status);
}

}  // namespace

void korsql_main(int argc, char **argv) {
  SqlRun& r = sql_run();
  r = SqlRun();
  r.program = argc > 0 ? argv[0] : "korsql";
  install_sql_messages();
  diag = DiagState();
  install_sql_exit_paths();
  try {
    run(argc, argv);
  } catch (const CompilerExit& e) {
    // past the error limit the status is the first error's line, as for
    // any enquiry that failed to parse
    prog_exit(diag.error_count > kErrorLimit ? diag.error_flag : e.code);
  } catch (const CompileAbort&) {
    prog_exit(-1);
  }
}

}  // namespace kor::sql
