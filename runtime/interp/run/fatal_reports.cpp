// The fatal reports: the roll-back and the error log opened, the framed
// title and body lines in the report window and in the log, the program
// trace back, the acknowledgement (or the debugger), and the end of the
// run with -1.
#include "runtime/interp/run/fatal_reports.h"

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "runtime/base/dates/clock.h"
#include "runtime/base/messages/fatal.h"
#include "runtime/base/edit/edit.h"
#include "runtime/base/text/param_list.h"
#include "runtime/base/install/paths.h"
#include "runtime/base/install/regional.h"
#include "runtime/base/install/user.h"
#include "runtime/base/services/screen.h"
#include "runtime/base/values/stack.h"
#include "runtime/interp/exec/field_address.h"
#include "runtime/interp/frames/prog_frame.h"
#include "runtime/interp/frames/screen_frame.h"
#include "runtime/interp/run/error_log.h"
#include "runtime/interp/run/report_data.h"
#include "runtime/interp/run/run_hooks.h"

namespace kor {

namespace ot = optab;

namespace {

// Turns an error that a program cannot go on from into a report and ends the run with -1. A report
// function hands its details to a hook if one is set; otherwise begin_fatal_report rolls back and
// opens the log and the window, line writes the details to both, and end_fatal_report adds the
// trace back and waits for the user. The numeric reports do this just when
// regional().strict_numbers is set, and return otherwise. The functions share fatal, whose
// fatal_report_active keeps one report from starting inside another.
FatalState fatal;
FatalReportHooks hooks;
bool overflow_mark = false;
uint32_t stored_field = 0;  // the field a statement stores into, 0 none

constexpr int kAnswers = 11;         // acknowledgement answers at most
constexpr int kTimeColumn = 53;      // the time and the acknowledgement
constexpr int kAnswerColumn = 77;
constexpr int kParamWidth = 60;      // the parameter list of the trace back
constexpr size_t kKeyAlphaMax = 49;  // an alpha key field is shown cut to this
constexpr size_t kFileNameMax = 260;

std::string vformat(const char *format, va_list ap) {
  va_list copy;
  // An argument list can be walked once, so the first try works on a copy and leaves ap for the
  // second try, made when the text does not fit the fixed buffer.
  va_copy(copy, ap);
  char small[kFormatBufferSize];
  int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return "";
  if (size_t(n) < sizeof small) return std::string(small, size_t(n));
  std::string big(size_t(n) + 1, '\0');
  std::vsnprintf(big.data(), big.size(), format, ap);
  big.resize(size_t(n));
  return big;
}

std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string s = vformat(fmt, ap);
  va_end(ap);
  return s;
}

// May a line be written to the window?  Its last row is kept for the
// acknowledgement, except in batch mode, where lines go to the batch log.
bool window_takes_line(const screen_window *w) {
  return w && (screen().batch_mode() || w->cursor_row < w->height - 1);
}

// For text that the log does not get, such as spacing lines; it is dropped without notice if there
// is no window or the window is full.
void window_line(const std::string& text) {
  if (window_takes_line(fatal.report_window))
    screen().print_at(fatal.report_window, 0, -1, -1, text.c_str());
}

// The text brings its own newline. Window and log are independent: a full window or a closed log
// loses the line only there.
void line(int indent, const std::string& text) {
  std::string s = std::string(size_t(indent), '\t') + text;
  window_line(s);
  error_log_write(s);
}

std::string login() {
  return user_profile().login.empty() ? login_name() : user_profile().login;
}

void make_report_window() {
  if (fatal.report_window) return;
  ScreenServices& s = screen();
  const ScreenState& st = s.state();
  screen_window *w = s.new_window(st.root_window, WF_DEFAULT, st.screen_rows - 1,
                                  st.screen_columns, 0, 0);
  if (!w) return;
  s.show_window(w, "");
  fatal.report_window = w;
}

void free_report_window() {
  if (!fatal.report_window) return;
  screen().clear_window(fatal.report_window);
  screen().free_window(fatal.report_window);
  fatal.report_window = nullptr;
}

// The common opening: a report inside a report ends the run at once.
void open_report(const char *title) {
  // A fault met while reporting, for instance in the roll-back, can lead back here; ending now
  // stops reports from nesting without end. The flag is therefore set before begin_fatal_report is
  // called.
  if (fatal.fatal_report_active) end_program(-1);
  fatal.fatal_report_active = 1;
  begin_fatal_report(1);
  line(0, format("***  %s  ***\n", title));
  if (screen_window *w = fatal.report_window)
    screen().set_window_cursor(w, w->cursor_row + 1, 0);
}

// A text of the current program's table ("" when it can't be read).
std::string table_text(uint32_t off) {
  ProgFrame *p = current_program();
  if (!p || !p->loaded() || off == 0) return "";
  // A report must still come out when the table itself cannot be read, so a bad name becomes empty
  // text rather than an exception that leaves the report.
  try {
    return p->table.name(off);
  } catch (const ot::Error&) {
    return "";
  }
}

std::string table_name(uint32_t rec, ot::Field name_field, uint32_t size) {
  ProgFrame *p = current_program();
  if (!p || !p->loaded() || rec == 0) return "";
  try {
    return p->table.name(p->table.rec(rec, size).get(name_field));
  } catch (const ot::Error&) {
    return "";
  }
}

// One key field of the dump: its name and its value as shown.
void key_field_line(const ot::Table& t, uint32_t field, uint32_t object) {
  ot::Rec f = t.rec(field, ot::field::size);
  type_word tw = type_word(f.get(ot::field::type));
  char letter = char(f.get(ot::field::letter));
  // A long alpha field is shown under a shorter type: length 200 becomes the bare type word 49, an
  // alpha of 49 characters.
  if (!tw_numeric(tw) && size_t(tw_alpha_len(tw)) > kKeyAlphaMax) tw = type_word(kKeyAlphaMax);
  char value[kFormatBufferSize] = "";
  if (const unsigned char *at = field_address(field, 0, object))
    edit_fld(value, sizeof value, at, tw, letter);
  line(1, format("%s: %s\n", t.name(f.get(ot::field::name)).c_str(), value));
}

// "KEY IS:" and the fields of the object's key of its current index.
void key_dump(uint32_t object, int index) {
  line(1, "KEY IS:\n");
  ProgFrame *p = current_program();
  if (!p || !p->loaded()) return;
  const ot::Table& t = p->table;
  try {
    // Follows the object's chain of keys to the one with the wanted index. If none matches, just
    // the heading is printed; an unreadable record ends the dump and keeps the lines already
    // written.
    for (uint32_t k = t.rec(object, ot::object::size).get(ot::object::keys); k;) {
      ot::Rec key = t.rec(k, ot::key::size);
      if (int(key.get(ot::key::index)) == index) {
        for (uint32_t kf = key.get(ot::key::fields); kf;) {
          ot::Rec r = t.rec(kf, ot::key_field::size);
          key_field_line(t, r.get(ot::key_field::field), object);
          kf = r.get(ot::key_field::next);
        }
        return;
      }
      k = key.get(ot::key::next);
    }
  } catch (const ot::Error&) {
  }
}

// The object's lines of an I/O error report.
void object_lines(uint32_t object, int show_key) {
  ProgFrame *p = current_program();
  if (!p || !p->loaded()) return;
  ot::Rec o;
  try {
    o = p->table.rec(object, ot::object::size);
  } catch (const ot::Error&) {
    return;
  }
  int n = int(o.get(ot::object::number));
  ReportData& data = report_data();
  line(0, format("OBJECT NAME: %s\n", table_text(o.get(ot::object::name)).c_str()));
  std::string name = data.file_name_override(object, n);
  if (name.empty()) name = table_text(o.get(ot::object::file_name));
  name = expand_path(name).substr(0, kFileNameMax);
  std::string text = "FILE NAME: " + name;
  if (data.version_suppressed(object, n)) {
    text += "\n";
  } else {
    // A zero byte or control character would spoil the line, so it is shown as '?'; the cast
    // leaves bytes from 0x80 up alone.
    char v = char(o.get(ot::object::version_char));
    text += format("\nVERSION CHAR: %c\n", static_cast<unsigned char>(v) < ' ' ? '?' : v);
  }
  line(0, text);
  char letter = char(o.get(ot::object::file_type));
  int index = data.current_index(object, n);
  if (letter == 'I' || letter == 'M') line(0, format("INDEX NO.: %d\n", index));
  if ((show_key && letter == 'I') || letter == 'M') key_dump(object, index);
}

// The parameters as " 1) a 2) b", cut with " ..." at the width.
std::string parameter_list(const ProgFrame& run) {
  return format_param_list(run.params, kParamWidth);
}

void trace_back(ProgFrame& p) {
  if (report_state() == -1) {
    line(0, format("PROGRAM %s:\n", p.path.c_str()));
    return;
  }
  line(0, format("PROGRAM TRACE BACK OF %s:\n", p.path.c_str()));
  const ProgFrame *last = &p;
  // Goes from the top frame back. A program's path is printed only where the program changes: with
  // p = A and frames A, A, B, B there is one heading, for B, above its two procedures.
  for (ScreenFrame *f = screen_top(); f; f = f->previous) {
    ProgFrame *fp = f->program ? f->program : &p;
    if (fp != last) {
      line(1, format("%s:\n", fp->path.c_str()));
      last = fp;
    }
    std::string unit;
    // An unreadable name gives an empty line, so the trace keeps one line per frame.
    try {
      if (fp->loaded()) unit = fp->table.name(fp->table.rec(f->proc, ot::proc::size).get(ot::proc::name));
    } catch (const ot::Error&) {
    }
    line(2, unit + "\n");
  }
  ProgFrame *run = p.run ? p.run : run_frame();
  if (!run) return;
  if (run->params.size() > 1) {
    window_line("\n");
    line(0, format("PARAMETERS: %s\n", parameter_list(*run).c_str()));
  }
  if (run->caller) line(0, format("CALLING PROGRAM: %s\n", run->caller->path.c_str()));
}

// Up to eleven answers; "Y" or "y" ends it at once.
void acknowledge(screen_window *w) {
  ScreenServices& s = screen();
  int last = w->height - 1;
  s.print_at(w, 0x20, last, kTimeColumn, "Enter Y to acknowledge:");
  for (int i = 0; i < kAnswers; ++i) {
    s.state().input_help_line = "You must enter 'Y' to acknowledge the error";
    char answer[2] = " ";
    int r = s.input_at(w, 1, last, kAnswerColumn, answer, 1);
    // A failed input (r below 0) does not count as an answer, even with Y in the buffer. After
    // eleven tries the function returns all the same, and the run ends as if acknowledged.
    if (r >= 0 && (answer[0] == 'Y' || answer[0] == 'y')) return;
    if (i + 1 < kAnswers) s.beep();
  }
}

// A report taken over by the program's hook.
void hooked_text(const std::string& text) {
  // With a hook set this does not return, and the caller never gets to the roll-back, log and
  // window of begin_fatal_report. Without one the caller goes on to the framed report.
  if (hooks.text) {
    hooks.text(text.c_str());
    end_program(-1);
  }
}

[[noreturn]] void report_text(const char *title, const std::string& text) {
  hooked_text(text);
  open_report(title);
  line(0, text + "\n");
  end_fatal_report();
}


}  // namespace

FatalState& fatal_state() { return fatal; }

FatalReportHooks set_fatal_report_hooks(const FatalReportHooks& h) {
  FatalReportHooks old = hooks;
  hooks = h;
  return old;
}
bool& divide_overflow_mark() { return overflow_mark; }

// The value is not representable: the next formatting shows it as '?'.
void mark_value_overflow() {
  overflow_mark = true;
  edit_flags().error = true;
}

void reset_fatal_state() {
  fatal = FatalState{};
  close_error_log();
}

void report_line(int indent, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string text = vformat(fmt, ap);
  va_end(ap);
  line(indent, text);
}

void begin_fatal_report(int mode) {
  ScreenServices& s = screen();
  if (s.state().forced_escape < 0) s.end_forced_escape();
  ReportData& data = report_data();
  fatal.transaction_rolled_back = 0;
  // rolling_back is set around the roll-back, so that a failure inside it that leads back here
  // does not start another.
  if (!fatal.rolling_back && report_state() != -1) {
    if (data.in_transaction()) {
      // Noted only for a transaction that was open, for end_fatal_report to print;
      // rollback_transaction is called in either case.
      fatal.transaction_rolled_back = 1;
      s.clear_message_line();
      make_report_window();
      if (screen_window *w = fatal.report_window) {
        s.clear_window(w);
        s.set_window_cursor(w, 0, 0);
        s.print_at(w, 0x80, 0, 0, "*** Rolling back current transaction ***");
        s.refresh_window(w);
      }
      s.flush_screen();
    }
    fatal.rolling_back = 1;
    data.rollback_transaction();
    fatal.rolling_back = 0;
  }
  if (!fatal.io_call_interrupted && report_state() == 0) {
    data.close_all_objects(true);
    // open_error_log keeps a descriptor that is already open, so closing it here makes the report
    // open the log anew.
    close_error_log();
  }
  data.close_scroll_log_files();
  // A negative mode wants just the roll-back and the closing, with no log header and no window.
  if (mode < 0) return;
  s.flush_message_line();
  if (fatal.report_window) s.clear_window(fatal.report_window);
  else s.clear_default_window();
  if (open_error_log()) {
    error_log_write(std::string(48, '=') + "\n");
    error_log_write(format("USER: %s, TTY: %s, TIME: %s\n", login().c_str(), "",
                           time_text(clock_now()).c_str()));
  }
  make_report_window();
}

void end_fatal_report() {
  ScreenServices& s = screen();
  screen_window *w = fatal.report_window;
  if (w) {
    s.refresh_window(w);
    // Written to the window only, because the log has the user in its header.
    window_line(format("\nUSER: %s\n", login().c_str()));
  }
  ProgFrame *p = current_program();
  ProgFrame *run = p && p->run ? p->run : run_frame();
  if (p && run && !run->working_directory.empty())
    line(0, format("CURRENT WORKING DIRECTORY: %s\n", run->working_directory.c_str()));
  window_line("\n");
  if (p && !p->path.empty()) trace_back(*p);
  else line(0, "NO ACTIVE PROCEDURE\n");
  if (fatal.transaction_rolled_back) {
    window_line("\n");
    line(0, "Current transaction rolled back\n");
  }
  if (w) {
    s.print_at(w, 0, 0, kTimeColumn, (time_text(clock_now()) + "\n").c_str());
    s.refresh_window(w);
  }
  // Closed before the waits below, so the log is not held open while the debugger or the user
  // takes time.
  close_error_log();
  if (report_state() == 0 && p && p->loaded() && p->table.debug()) {
    // Cleared so that an error raised from the debugger gets a full report of its own instead of
    // ending the run at once.
    fatal.fatal_report_active = 0;
    if (run_hooks().debug_fatal_entry) run_hooks().debug_fatal_entry();
    else run_hooks().debug_command_loop(nullptr);
  } else if (!s.batch_mode() && s.state().forced_escape == 0 && w) {
    acknowledge(w);
  }
  free_report_window();
  end_program(-1);
}

void io_error_report(const char *operation, uint32_t object, int status, int show_key) {
  // -1 tells no cause: file_error_word goes before errno, and with both 0 the status stays -1.
  // This is done first, because later calls can change errno.
  if (status == -1) {
    if (file_error_word() != 0) status = file_error_word();
    else if (errno != 0) status = errno;
  }
  if (hooks.io_error) {
    std::string name = object ? table_name(object, ot::object::name, ot::object::size) : "";
    hooks.io_error(operation ? operation : "", name.c_str(), status);
    end_program(-1);
  }
  std::string status_text = report_data().io_error_text(status);
  open_report("I/O ERROR");
  line(0, format("I/O OPERATION: %s\n", operation ? operation : ""));
  line(0, format("ERROR STATUS: %s\n", status_text.c_str()));
  if (object) object_lines(object, show_key);
  end_fatal_report();
}

void subscript_error(uint32_t field, long value) {
  std::string name = table_name(field, ot::field::name, ot::field::size);
  if (hooks.subscript) {
    hooks.subscript(name.c_str(), value);
    end_program(-1);
  }
  open_report("SUBSCRIPTING ERROR");
  line(0, format("FIELD: %s\n", name.c_str()));
  line(0, format("SUBSCRIPTED VALUE: %ld\n", value));
  end_fatal_report();
}

void exec_error(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string text = vformat(fmt, ap);
  va_end(ap);
  report_text("PROGRAM EXECUTION ERROR", text);
}

void misc_error(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string text = vformat(fmt, ap);
  va_end(ap);
  report_text("MISCELLANEOUS ERROR", text);
}

void abort_report(const char *message) {
  hooked_text(message ? message : "");
  if (fatal.fatal_report_active) end_program(-1);
  fatal.fatal_report_active = 1;
  begin_fatal_report(1);
  // begin_fatal_report may just have made the window; freeing it sends the lines below to the log
  // alone, and end_fatal_report, finding none, prints no time there and asks for no
  // acknowledgement.
  free_report_window();
  line(0, "***  APPLICATION ABORT  ***\n");
  line(0, format("MESSAGE: %s\n", message ? message : ""));
  end_fatal_report();
}

void zero_divide_report() {
  if (!regional().strict_numbers) return;
  hooked_text("ZERO DIVIDE");
  open_report("ZERO DIVIDE");
  end_fatal_report();
}

void numeric_overflow_report(const char *field, double value) {
  if (!regional().strict_numbers) return;
  if (hooks.text) {
    char value_text[64];
    std::snprintf(value_text, sizeof value_text, "%.15g", value);
    hooked_text(std::string("NUMERIC OVERFLOW - ") + (field ? field : "") + " " + value_text);
  }
  open_report("NUMERIC OVERFLOW");
  if (field) line(0, format("FIELD: %s\n", field));
  line(0, format("VALUE: %.15g\n", value));
  end_fatal_report();
}

void store_overflow_report(double value) {
  if (!regional().strict_numbers) return;
  // No stored field, or an unreadable one, gives an empty name, and the report then leaves out its
  // FIELD line.
  std::string name = table_name(stored_field, ot::field::name, ot::field::size);
  numeric_overflow_report(name.empty() ? nullptr : name.c_str(), value);
}

// The field is set for the lifetime of the object and the earlier one is then put back, so a store
// inside a store names its own field.
StoringField::StoringField(uint32_t field) : saved_(stored_field) { stored_field = field; }
StoringField::~StoringField() { stored_field = saved_; }

ZeroDivideAside::ZeroDivideAside() : saved_(eval_stack().on_divide_by_zero) {
  // While the object lives, a zero divide marks the value and raises the edit error flag in place
  // of the handler installed before; nested objects must end in reverse order.
  eval_stack().on_divide_by_zero = mark_value_overflow;
}

ZeroDivideAside::~ZeroDivideAside() { eval_stack().on_divide_by_zero = saved_; }

}  // namespace kor
