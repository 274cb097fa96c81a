// The View/Spool question, the spool file made empty by the report writer
// and closed at once (the runner writes the listing into it), and the
// runner's start and wait.  What the runner says about its own failure is
// its own; korsql only passes the failure on.
#include "sql/runner/run/report_runner.h"

#include <unistd.h>

#include <string>

#include "runtime/base/install/install.h"
#include "runtime/base/messages/messages.h"
#include "runtime/base/os/process.h"
#include "runtime/base/report/report.h"
#include "runtime/base/report/xml_report.h"
#include "runtime/screen/dialogs.h"
#include "sql/runner/query/parse_query.h"
#include "sql/runner/query/query_model.h"
#include "sql/runner/rows/extraction_writer.h"
#include "sql/runner/run/message_window.h"
#include "sql/runner/run/prog_exit.h"
#include "sql/runner/run/sql_state.h"

namespace kor::sql {

namespace {

constexpr int kMsgViewOrSpool = 21060, kMsgNoSpoolFile = 21062, kMsgSpoolingViewing = 21063,
              kMsgCantExecute = 21065, kMsgProgram = 21066, kMsgAbortedWithSignal = 21067,
              kMsgViewOnly = 21134, kMsgSpool = 21135, kMsgSpoolView = 21144,
              kMsgFinished = 21145;
constexpr int kQuestionRows = 3, kQuestionColumns = 30, kButtonRow = 1;
constexpr int kViewButton = 0, kSpoolButton = 1;

std::string runner_spool;  // the spool file until its runner ended normally

std::string runner_path() {
  bool rpt = enquiry_output().format == EnquiryFormat::rpt;
  return install_dirs().bin + (rpt ? "korrpt" : "korlst");
}

// The question's answer: view or spool.  Escape ends the run with 0.
RunnerOutput ask_view_or_spool() {
  static menu_item buttons[2];
  buttons[kViewButton] = menu_item();
  buttons[kViewButton].row = kButtonRow;
  buttons[kViewButton].label_message = kMsgViewOnly;
  buttons[kSpoolButton] = menu_item();
  buttons[kSpoolButton].row = kButtonRow;
  buttons[kSpoolButton].label_message = xml_report_mode() == 0 ? kMsgSpool : kMsgSpoolView;
  int first = sql_run().options.verbose ? kViewButton : kSpoolButton;
  int chosen = button_box(kQuestionRows, kQuestionColumns, -1, -1, get_msg(kMsgViewOrSpool),
                          nullptr, 0, buttons, 2, 0, nullptr, first);
  if (chosen == KEY_ESCAPE) {
    sql_run().spooled = false;  // nothing was made: no closing words
    prog_exit(0);
  }
  return chosen == kViewButton ? RunnerOutput::view : RunnerOutput::spool;
}

// What the options say, else the user's answer.
RunnerOutput chosen_output() {
  const SqlOptions& o = sql_run().options;
  if (o.html) return RunnerOutput::html;
  if (o.check_only || o.screen) return RunnerOutput::view;
  if (o.batch || o.print || o.spool) return RunnerOutput::spool;
  return ask_view_or_spool();
}

// An empty numbered spool file from the report writer, closed again.
std::string make_spool_file() {
  report_desc spool;
  if (report_open(&spool, nullptr) != 0) {
    sql_message(std::string(get_msg(kMsgNoSpoolFile)) + " '" + spool.spool_name + "'");
    prog_exit(-1);
  }
  return spool.spool_name;  // the descriptor closes the file as it goes
}

void announce(RunnerOutput output, const std::string& spool) {
  std::string doing = get_msg(kMsgSpoolingViewing);
  if (output == RunnerOutput::view) sql_output("\n\n" + doing + " ...");
  if (output == RunnerOutput::spool) sql_message(doing + " - " + spool + " ...");
}

// Runs the runner to its end; a start that failed or a runner that
// failed ends korsql with -1.
void run_runner(const std::vector<std::string>& argv) {
  const SqlRun& r = sql_run();
  int status = run_and_wait(argv[0], argv);
  if (status == -1) {
    sql_message(r.program + ": " + get_msg(kMsgCantExecute) + " " + argv[0]);
    prog_exit(-1);
  }
  if (status == 0) return;
  if (int signal = status & 0xFF)
    sql_message(std::string(get_msg(kMsgProgram)) + " '" + argv[0] + "' " +
                get_msg(kMsgAbortedWithSignal) + " " + std::to_string(signal));
  prog_exit(-1);
}

}  // namespace

std::vector<std::string> runner_command(RunnerOutput output, const std::string& spool) {
  const SqlRun& r = sql_run();
  const SqlOptions& o = r.options;
  std::vector<std::string> argv = {runner_path()};
  if (o.check_only)
    argv.push_back("-c");
  else if (o.batch || o.html)
    argv.push_back("-b");
  if (o.html) argv.push_back(std::string("-") + o.html);
  const char *extraction = first_header && first_header->h_xtrname ? first_header->h_xtrname : "";
  argv.insert(argv.end(), {"-f", o.report_name.empty() ? r.found_path : o.report_name,
                           r.preprocessed, extraction});
  if (output == RunnerOutput::spool) argv.push_back(spool);
  if (output == RunnerOutput::html) {
    argv.push_back(o.html_file);
    if (!o.html_format.empty()) argv.push_back(o.html_format);
  }
  return argv;
}

void start_report_runner() {
  close_main_extraction_file();
  SqlRun& r = sql_run();
  RunnerOutput output = chosen_output();
  r.spooled = output == RunnerOutput::spool;
  // a runner that shows the listing or writes a page leaves nothing to
  // wait for at the end
  if (output != RunnerOutput::spool) r.runner_showed = true;
  if (output == RunnerOutput::spool) runner_spool = make_spool_file();
  announce(output, runner_spool);
  run_runner(runner_command(output, runner_spool));
  runner_spool.clear();
  if (output != RunnerOutput::spool || r.options.batch) return;
  sql_output("\n\n");
  sql_output(get_msg(kMsgFinished));
  // -p asks for no wait at the end: "Finished" is that end
  if (!no_final_wait(r.options)) sql_window_acknowledge();
}

void remove_runner_spool() {
  if (runner_spool.empty()) return;
  unlink(runner_spool.c_str());
  runner_spool.clear();
}

}  // namespace kor::sql
