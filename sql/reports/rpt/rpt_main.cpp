// korrpt's start-up in the order of its steps, the run over the records,
// and its end.
#include "sql/reports/rpt/rpt_main.h"

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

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
#include "runtime/base/values/collate.h"
#include "runtime/base/values/compare.h"
#include "runtime/base/values/storage.h"
#include "sql/reports/common/runner.h"
#include "sql/reports/html/html_page.h"
#include "sql/reports/lst/lst_clauses.h"
#include "sql/reports/rpt/rpt_compile.h"
#include "sql/reports/rpt/rpt_eval.h"
#include "sql/reports/rpt/rpt_messages.h"
#include "sql/reports/rpt/rpt_output.h"
#include "sql/runner/rows/external_sort.h"
#include "sql/runner/rows/extraction_reader.h"
#include "sql/runner/run/bss.h"
#include "sql/runner/run/error_reports.h"
#include "sql/runner/run/runner_end.h"

namespace kor::reports {

namespace {

// Takes the program from its arguments to its exit status. korrpt_main installs the messages and
// failure hooks and calls run, which parses the options, loads the extraction's fields, compiles
// the specification against them and, if there were no errors, hands over to run_report. That loop
// reads records into two alternating buffers and compares them to decide which groups run. The
// options, reader and title live in the single run_state(), and endings go through rpt_exit so
// that the output is closed.
constexpr const char *kTitlePrefix = "KORVEL SQL/RPT - ";
constexpr const char *kDefaultHtmlFormat = "html_format1.ini";
constexpr std::size_t kNameMax = 260;

struct RptRun : RunnerState {
  RptOptions options;
};

RptRun &run_state() {
  static RptRun r;
  return r;
}

RptInputEnded input_ended = nullptr;

[[noreturn]] void usage(const RptRun &r) {
  std::string head = std::string(get_msg(RM_USAGE)) + ": " + r.program;
  rpt_message(head + " report-spec header-file [spool-file]");
  rpt_message(head + " -h|H report-spec header-file [output-file-name]");
  rpt_message(head + " -h|H report-spec header-file [output-file-name] [html_format_file]");
  rpt_exit(-1);
}

// Run on the main line at the next dispatch point (the handler only
// marks the signal): each record, and every wait.
void terminate_action(int sig) {
  rpt_message("*** " + std::string(get_msg(RM_TERMINATED)) + " " + std::to_string(sig) + " ***");
  // The signal's number becomes the exit status, 15 for SIGTERM.
  rpt_exit(sig);
}

void runner_text(const std::string &text) { rpt_message(text); }
void runner_end_program(int status) { rpt_exit(status); }
void bss_failure(int error_number) {
  rpt_message(sql::bss_failure_text(error_number));
  rpt_exit(-1);
}

// ---- the run ---------------------------------------------------------------

struct Records {
  // Two buffers trade roles through the flag, so the record before is kept without copying it.
  std::vector<unsigned char> a, b;
  bool current_is_a = true;
  unsigned char *current() { return current_is_a ? a.data() : b.data(); }
  unsigned char *previous() { return current_is_a ? b.data() : a.data(); }
};

// Compares two packed sort keys, not records: the fields lie end to end in sort order, so after a
// first key of 4 bytes the second starts at 4, whatever its offset in the record. Descending
// fields turn the sign round.
int compare_keys(const unsigned char *x, const unsigned char *y) {
  int at = 0;
  for (const spec_field *f : rpt_spec().sort) {
    int c;
    if (tw_numeric(f->type)) {
      double l = 0, r = 0;
      fld_to_dbl(x + at, f->type, &l);
      fld_to_dbl(y + at, f->type, &r);
      c = (l > r) - (l < r);
    } else {
      c = val_cmp(x + at, y + at, f->type, f->type);
    }
    if (c) return (f->flags & SF_DESC) ? -c : c;
    at += f->size;
  }
  return 0;
}

void sort_input(sql::ExtractionReader &reader, Records &rec) {
  std::vector<sql::sort_key_span> spans;
  int key = 0;
  for (const spec_field *f : rpt_spec().sort) {
    // Must follow the same order and sizes as compare_keys steps through.
    spans.push_back({f->offset, f->size});
    key += f->size;
  }
  // 0 stands for a count the header does not give; the reader alone then decides where the input
  // ends.
  int32_t count = reader.header().xh_records > 0 ? reader.header().xh_records : 0;
  sql::sort_records(
      key, count,
      [&](int32_t n, unsigned char *k) {
        if (count > 0 && n >= count) return 0;
        // The current buffer is only scratch space here, as the report has not read its first
        // record yet.
        return reader.sort_key(n, rec.current(), k, spans);
      },
      compare_keys);
  reader.set_sorted(true);
}

// False for a group without fields: such a BEFORE group runs for the first record only, and such
// an AFTER group only at the end.
bool changed(const command_group &g, Records &rec) {
  for (const spec_field *f : g.fields)
    if (key_cmp(rec.current() + f->offset, rec.previous() + f->offset,
                static_cast<std::size_t>(f->size), f->type) != 0)
      return true;
  return false;
}

void run_report(RptRun &r) {
  RptSpec &s = rpt_spec();
  Records rec;
  rec.a.assign(static_cast<std::size_t>(s.full_length), 0);
  rec.b.assign(static_cast<std::size_t>(s.full_length), 0);
  if (!s.sort.empty()) sort_input(*r.reader, rec);
  RptOutput &out = rpt_output();
  out.open(r.title);
  set_rpt_records(rec.current(), rec.previous());
  if (command_group *g = s.group(G_REPORT_HEADER)) {
    out.set_report_header(true);
    run_group(*g);
    out.set_report_header(false);
  }
  int got = r.reader->read_record(rec.current());
  // Until one record has been handled there is nothing to compare with: no AFTER group may run,
  // and every BEFORE group must.
  bool first = true;
  while (got > 0) {
    dispatch_signals();
    // With keys A, A, B, the AFTER group runs when B has been read: it prints the totals of the
    // two A records from the earlier buffer and is reset before B is fed.
    if (!first) {
      // the groups after a change run over the record before it
      set_rpt_records(rec.previous(), rec.current());
      for (command_group &g : s.groups)
        if (g.kind == G_AFTER && changed(g, rec)) {
          run_group(g);
          reset_aggregates(g.aggregates);
        }
      // The bytes past the extracted record are not read from the file, so their values move to
      // the new buffer by hand. This must follow the AFTER groups, which may still change them,
      // and precede the BEFORE groups, which may use them.
      std::memcpy(rec.current() + s.record_length, rec.previous() + s.record_length,
                  static_cast<std::size_t>(s.full_length - s.record_length));
    }
    set_rpt_records(rec.current(), rec.previous());
    for (command_group &g : s.groups)
      if (g.kind == G_BEFORE && (first || changed(g, rec))) run_group(g);
    out.before_groups_done();
    if (command_group *g = s.group(G_DETAIL)) run_group(*g);
    // Fed after the detail group, so values it stores in the record are counted.
    for (command_group &g : s.groups)
      if (g.kind == G_AFTER) feed_aggregates(g.aggregates);
    if (command_group *g = s.group(G_REPORT_FOOTER)) feed_aggregates(g->aggregates);
    if (command_group *g = s.group(G_FOOTER)) feed_aggregates(g->aggregates);
    first = false;
    // The next read goes into the older buffer, which leaves the record just handled intact for
    // the comparisons.
    rec.current_is_a = !rec.current_is_a;
    got = r.reader->read_record(rec.current());
    if (got > 0) continue;
    rec.current_is_a = !rec.current_is_a;  // the last record stays the current one
  }
  set_rpt_records(rec.current(), rec.previous());
  // At the end every AFTER group runs without a test for change, but not when no record was read.
  // The report footer runs either way.
  if (!first)
    for (command_group &g : s.groups)
      if (g.kind == G_AFTER) {
        run_group(g);
        reset_aggregates(g.aggregates);
      }
  if (command_group *g = s.group(G_REPORT_FOOTER)) run_group(*g);
  out.finish();
  sql::sort_cleanup();
  out.close();
}

[[noreturn]] void run(int argc, char **argv) {
  RptRun &r = run_state();
  if (!parse_rpt_options(argc, argv, r.options)) usage(r);
  RptOptions &o = r.options;
  init_install_dirs();
  init_environment();
  load_user_profile(o.batch);
  if (o.html) html_defaults(rpt_output().html());
  // Three files mean no output file, so the report needs the screen, which batch rules out. The
  // html options set batch too and so need an output file.
  if (o.files == 3 && o.batch) {
    rpt_message(get_msg(RM_NO_SCREEN));
    rpt_exit(-1);
  }
  r.screen = o.files == 3;
  catch_signal(SIGTERM, terminate_action);
  catch_signal(SIGINT, terminate_action);
  screen().init_root_window();
  // The error file is named after the specification unless -f gives a name; .err is set on either.
  std::string err = o.error_name.empty() ? o.spec : o.error_name;
  set_ext(err, ".err");
  diag_start_file(err);
  set_diag_output(diag_to_stderr);
  r.reader = std::make_unique<sql::ExtractionReader>(sql::ExtractionReader::extraction, r.program);
  r.reader->read_header(o.extraction);
  // The compile looks names up among these fields, so the header has to be read first.
  add_spec_fields(r.reader->fields(), r.reader->reclen());
  if (o.html) {
    html_format &f = rpt_output().html();
    f.output_file = o.output;
    if (o.html_format.empty()) o.html_format = install_dirs().lib + kDefaultHtmlFormat;
    read_html_format(f, o.html_format);  // none: the defaults
  }
  host_lst_lexer();
  if (lex_open(o.spec) != 0) {
    rpt_message(std::string(get_msg(RM_CANT_OPEN)) + " '" + o.spec + "'");
    rpt_exit(-1);
  }
  r.lexer_open = true;
  install_rpt_calc();
  compile_spec(r.screen);
  remove_calc_expressions();
  // The name is taken from the lexer's token before the lexer is closed.
  r.title = kTitlePrefix + last_component(token.file_name);
  lex_close();
  r.lexer_open = false;
  // With -c the work ends after the compile; errors also keep the report from running, and the
  // status is then the compile's error flag.
  if (!o.check_only && diag.error_count == 0) run_report(r);
  rpt_exit(diag.error_flag);
}

}  // namespace

// Options are accepted in this order only: -b, -c, -h or -H, then -f with its name. False means
// the usage is to be shown, and o may be partly filled by then.
bool parse_rpt_options(int argc, char **argv, RptOptions &o) {
  int i = 1;
  auto is = [&](const char *a, const char *b) {
    return i < argc && (std::strcmp(argv[i], a) == 0 || std::strcmp(argv[i], b) == 0);
  };
  if (is("-b", "-B")) o.batch = true, ++i;
  if (is("-c", "-C")) o.check_only = true, ++i;
  if (is("-h", "-h"))
    o.html = 'h', o.batch = true, ++i;
  else if (is("-H", "-H"))
    o.html = 'H', o.batch = true, ++i;
  if (is("-f", "-F") && i + 1 < argc) {
    o.error_name = argv[i + 1];
    i += 2;
  }
  // Counts as argc would without the options: "korrpt -b spec data out" has argc 5 and i 2, giving
  // 4. The fifth, the format file, is allowed only with html.
  o.files = argc - i + 1;
  if (o.files < 3 || o.files > 5 || (o.files == 5 && !o.html)) return false;
  for (int k = i - 1 < 1 ? 1 : i; k < argc; ++k)
    if (std::strlen(argv[k]) > kNameMax) return false;
  if (o.error_name.size() > kNameMax) return false;
  o.spec = argv[i];
  o.extraction = argv[i + 1];
  if (o.files > 3) o.output = argv[i + 2];
  if (o.files > 4) o.html_format = argv[i + 3];
  return true;
}

// Parses into options of its own, leaving the run's untouched. An output file counts as batch
// because no screen is needed.
bool rpt_batch_arguments(int argc, char **argv) {
  RptOptions o;
  return parse_rpt_options(argc, argv, o) && (o.batch || o.files > 3);
}

void set_rpt_input_ended(RptInputEnded probe) { input_ended = probe; }

const RptOptions &rpt_options() { return run_state().options; }
bool rpt_screen() { return run_state().screen; }

void rpt_message(const std::string &text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  // The screen flag is set only after the options are parsed, so earlier messages go to stderr
  // alone.
  if (run_state().screen) screen().message_line(text.c_str());
}

void rpt_exit(int status) {
  RptRun &r = run_state();
  end_runner(r, status, r.options.batch, [] { rpt_output().close(); }, input_ended);
}

void rpt_fail(int message) {
  rpt_message(get_msg(message));
  rpt_exit(-1);
}

void rpt_subscript_error(const std::string &field, long subscript) {
  sql::SubscriptReportLayout layout;
  layout.clear_columns = 80;
  layout.title_column = 10;
  layout.msg_title = RM_SUBSCRIPT;
  layout.msg_field = RM_FIELD_NAME;
  layout.msg_value = RM_SUBSCRIPT_VALUE;
  layout.end = rpt_exit;
  sql::subscript_error(field.c_str(), subscript, layout);
}

void korrpt_main(int argc, char **argv) {
  RptRun &r = run_state();
  r.program = argc > 0 ? argv[0] : "korrpt";
  install_rpt_messages();
  diag = DiagState();
  // These hooks bring messages and failures from the shared runner code back to rpt_message and
  // rpt_exit, so they are set before run.
  sql::set_runner_end(runner_text, runner_end_program);
  sql::bss_set_failure(bss_failure);
  try {
    run(argc, argv);
  } catch (const CompilerExit &e) {
    // Past the error limit the status comes from the diagnostics, not from the exception.
    rpt_exit(diag.error_count > kErrorLimit ? diag.error_flag : e.code);
  } catch (const CompileAbort &) {
    rpt_exit(-1);
  }
}

}  // namespace kor::reports
