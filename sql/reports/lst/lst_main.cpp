// korlst's start-up in the order of its steps, and its end.
#include "sql/reports/lst/lst_main.h"

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "compiler/driver/diagnostics.h"
#include "compiler/driver/driver.h"
#include "compiler/driver/recovery.h"
#include "compiler/lexer/lexer.h"
#include "runtime/base/install/environs.h"
#include "runtime/base/install/install.h"
#include "runtime/base/install/user.h"
#include "runtime/base/messages/messages.h"
#include "runtime/base/os/signals.h"
#include "runtime/base/services/screen.h"
#include "runtime/base/text/text_helpers.h"
#include "sql/reports/html/html_page.h"
#include "sql/reports/lst/lst_calc.h"
#include "sql/reports/lst/lst_clauses.h"
#include "sql/reports/lst/lst_columns.h"
#include "sql/reports/lst/lst_fields.h"
#include "sql/reports/lst/lst_messages.h"
#include "sql/reports/lst/lst_output.h"
#include "sql/reports/lst/lst_run.h"
#include "sql/reports/lst/lst_state.h"
#include "sql/runner/rows/external_sort.h"
#include "sql/runner/run/bss.h"
#include "sql/runner/run/runner_end.h"

namespace kor::reports {

namespace {

constexpr const char *kTitlePrefix = "KORVEL SQL/LST - ";
constexpr const char *kDefaultHtmlFormat = "html_format1.ini";

// Handed to the shared end_runner on exit; null until set_lst_input_ended supplies a probe.
LstInputEnded input_ended = nullptr;

[[noreturn]] void usage(const LstRun &r) {
  std::string head = std::string(get_msg(LM_USAGE)) + ": " + r.program;
  lst_message(head + " [-b] file.enq file.xtr [spool-file]");
  lst_message(head + " [-h|H] file.enq file.xtr [output-file-name]");
  lst_message(head + " [-h|H] file.enq file.xtr [output-file-name][html_format_file]");
  lst_exit(-1);
}

// The signal's number becomes the exit status. Leaving through lst_exit also closes an output that
// is already open.
void terminate_action(int sig) {
  lst_message("*** " + std::string(get_msg(LM_TERMINATED)) + " " + std::to_string(sig) + " ***");
  lst_exit(sig);
}

// The shared pieces' message line and end.
void runner_text(const std::string &text) { lst_message(text); }
// The shared runner code ends through lst_exit too, so its failures close the listing like any
// other end.
void runner_end_program(int status) { lst_exit(status); }

void bss_failure(int error_number) {
  lst_message(sql::bss_failure_text(error_number));
  lst_exit(-1);
}

// The name given with -f wins; without it the error file is named after the enquiry file.
std::string error_file(const LstOptions &o) {
  std::string path = o.report_name.empty() ? o.enquiry : o.report_name;
  set_ext(path, ".err");
  return path;
}

// Steps 8 to 13: the error file, the enquiry text, the extraction file,
// the output names, the layout and the title.
void read_layout(LstRun &r) {
  const LstOptions &o = r.options;
  diag_start_file(error_file(o));
  host_lst_lexer();
  set_diag_output(diag_to_stderr);
  if (lex_open(o.enquiry) != 0) {
    lst_message(r.program + ": " + get_msg(LM_CANT_OPEN) + " '" + o.enquiry + "'");
    lst_exit(-1);
  }
  r.lexer_open = true;
  r.reader = std::make_unique<sql::ExtractionReader>(sql::ExtractionReader::dataset, r.program);
  r.reader->read_header(o.extraction);
  // The fields must be in the layout before parse_lst_layout, because the clauses look them up by
  // name.
  add_extracted_fields(r.reader->fields(), r.reader->reclen());
  // No output name means the screen. The flag is set before the clauses are parsed, so they can
  // already test it.
  r.screen = o.output.empty();
  if (r.screen) lst_layout().flags |= LF_SCREEN;
  if (o.html) {
    html_format &f = lst_output().html();
    html_defaults(f);
    f.output_file = o.output;
    read_html_format(f, o.html_format);  // none: the defaults
  }
  install_lst_calc();
  parse_lst_layout();
  remove_calc_expressions();
  // token.file_name is read here while the enquiry text is still open; lex_close comes only
  // afterwards.
  r.title = kTitlePrefix + last_component(o.report_name.empty() ? token.file_name : o.report_name);
  lex_close();
  r.lexer_open = false;
}

[[noreturn]] void run(int argc, char **argv) {
  LstRun &r = lst_run();
  init_install_dirs();
  init_environment();
  // The profile is loaded before r.options is filled, so the batch question is answered by a trial
  // parse of the same arguments.
  load_user_profile(lst_batch_arguments(argc, argv));
  if (!parse_lst_options(argc, argv, r.options)) usage(r);
  const LstOptions &o = r.options;
  if (o.html && o.html_format.empty())
    r.options.html_format = install_dirs().lib + kDefaultHtmlFormat;
  // -h and -H also set batch, so an HTML run without an output name stops here, and read_layout
  // can rely on having one.
  if (o.batch && o.output.empty()) {
    lst_message(get_msg(LM_NO_SCREEN));
    lst_exit(-1);
  }
  catch_signal(SIGTERM, terminate_action);
  catch_signal(SIGINT, terminate_action);
  screen().init_root_window();
  read_layout(r);
  // Labels have no columns to lay out. Any counted error skips both the columns and the listing,
  // and the exit status is then the error flag.
  if (!(lst_layout().flags & LF_LABELS) && diag.error_count == 0) lay_out_columns(r.title);
  if (!o.check_only && diag.error_count == 0) run_listing(r.title);
  lst_exit(diag.error_flag);
}

}  // namespace

// Options are tested once each, in this fixed order. With "-c -b a.enq a.xtr" the -b test has
// already gone by when -c is taken, so "-b" becomes the enquiry name, a.enq the extraction file
// and a.xtr the output.
bool parse_lst_options(int argc, char **argv, LstOptions &o) {
  int i = 1;
  auto is = [&](const char *a, const char *b) {
    return i < argc && (std::string(argv[i]) == a || std::string(argv[i]) == b);
  };
  if (is("-b", "-B")) o.batch = true, ++i;
  if (is("-c", "-C")) o.check_only = true, ++i;
  if (is("-h", "-h"))
    o.html = 'h', o.batch = true, ++i;
  else if (is("-H", "-H"))
    o.html = 'H', o.batch = true, ++i;
  if (is("-f", "-F") && i + 1 < argc) {
    o.report_name = argv[i + 1];
    i += 2;
  }
  int files = argc - i;  // the program name not counted
  // Two names are the least, and a fourth is accepted only for HTML. With "-h a.enq a.xtr out",
  // argc is 5 and i is 2, so files is 3: html_format stays empty and run fills in the default.
  if (files < 2 || files > 4 || (files == 4 && !o.html)) return false;
  o.enquiry = argv[i];
  o.extraction = argv[i + 1];
  if (files > 2) o.output = argv[i + 2];
  if (files > 3) o.html_format = argv[i + 3];
  return true;
}

// Parses into scratch options, leaving the run's own untouched. Arguments that do not parse count
// as not batch.
bool lst_batch_arguments(int argc, char **argv) {
  LstOptions o;
  return parse_lst_options(argc, argv, o) && o.batch;
}

void set_lst_input_ended(LstInputEnded probe) { input_ended = probe; }

LstRun &lst_run() {
  static LstRun r;
  return r;
}

// Standard error gets the text in every case. The screen's message line is added only for a screen
// run without batch.
void lst_message(const std::string &text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  if (lst_run().screen && !lst_run().options.batch) screen().message_line(text.c_str());
}

// Can be called from any step, since close does nothing when no output is open.
void lst_exit(int status) {
  LstRun &r = lst_run();
  end_runner(r, status, r.options.batch, [] { lst_output().close(); }, input_ended);
}

void lst_fail(int message) {
  lst_message(get_msg(message));
  lst_exit(-1);
}

void korlst_main(int argc, char **argv) {
  LstRun &r = lst_run();
  r.program = argc > 0 ? argv[0] : "korlst";
  // Comes before anything that may call get_msg, including the usage text.
  install_lst_messages();
  diag = DiagState();
  sql::set_runner_end(runner_text, runner_end_program);
  sql::bss_set_failure(bss_failure);
  try {
    run(argc, argv);
  } catch (const CompilerExit &e) {
    // Past the error limit the error flag is the status; otherwise it is the code carried by the
    // exception.
    lst_exit(diag.error_count > kErrorLimit ? diag.error_flag : e.code);
  } catch (const CompileAbort &) {
    lst_exit(-1);
  }
}

}  // namespace kor::reports
