// Formatting, counting and writing the compiler's diagnostics.
#include "compiler/driver/diagnostics.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <utility>

#include "compiler/driver/diag_table.h"
#include "compiler/lexer/lexer.h"
#include "compiler/driver/recovery.h"
#include "compiler/driver/run_time_hooks.h"
#include "compiler/driver/window.h"
#include "runtime/base/install/paths.h"

namespace kor {

// Turns error numbers and free texts into message lines, writes them to the output routine and the
// ".err" file, and keeps the error count. The public functions pick a text and an argument and
// pass them to report, which formats the line and sends it through err_print. Errors then go to
// count_error, so a message is out before the limit can end the run; warnings and information are
// not counted. The state lives in diag, and diag_start_file has to be called for each source so
// that count, flag and path belong to it.
DiagState diag;

namespace {

// Indexed by the value of DiagClass, so the order must match the enum. Each word ends in a space
// and the formats add another, which puts two spaces before the text.
const char *const kClassWords[] = {"INFO ", "WARNING ", "ERROR ", "FATAL "};

void write_stdout(const std::string& text) { std::fputs(text.c_str(), stdout); }

// Stays callable: set_diag_output puts write_stdout back when it is given an empty function.
DiagOutput diag_output = write_stdout;
DiagTokenSource token_source;

// The source named in a message and the current token's line.
std::string source_name() {
  return token_source ? token_source().file : token.file_name;
}
int token_line() { return token_source ? token_source().line : token.line; }

// Called for each message, but opens the file at the first one, so a source without messages
// creates none. After a failed open diag.err stays null and the next message tries again.
void open_err_file() {
  if (diag.err || diag.err_path.empty()) return;
  // Appending keeps what the file already holds, a symbolic link as the last path component is
  // refused, and the descriptor is closed on exec.
  int fd = open(diag.err_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW,
                0666);
  if (fd < 0) return;  // best effort: the output still has the message
  diag.err = fdopen(fd, "a");
  // When fdopen fails no stream owns the descriptor, so it has to be closed here.
  if (!diag.err) close(fd);
}

// The line an error is counted at, and one more error of the file.
void count_error(int line) {
  if (diag.error_flag == 0) diag.error_flag = line > 0 ? line : -1;
  diag.error_count++;
  // Forty errors pass and the next one ends the run. The text is written with err_print rather
  // than error_str, which would count again and come back here.
  if (diag.error_count > kErrorLimit && !diag.compact) {
    msg_newline();
    err_print("Error limit exceeded - aborting");
    diag_flush();
    compiler_exit(-1);
  }
}

// Format one message at a given line; returns that line.
int report(DiagClass cls, const std::string& text, const std::string& arg, int line) {
  // An installed hook replaces all output: it receives errors and fatals, while warnings and
  // information are dropped. The returned line still lets the caller count the error.
  if (const auto& hook = run_time_compile_hooks().error) {
    if (cls == DiagClass::error || cls == DiagClass::fatal) hook(text, arg);
    return line;
  }
  const char *word = kClassWords[static_cast<int>(cls)];
  // snprintf cuts a longer message to fit, terminator included.
  char buf[kMessageMax];
  if (diag.compact) {
    if (arg.empty())
      std::snprintf(buf, sizeof buf, "%s %s", word, text.c_str());
    else
      std::snprintf(buf, sizeof buf, "%s %s - %s", word, text.c_str(), arg.c_str());
    // Goes straight to the output routine, without a line break and without the ".err" file.
    diag_output(buf);
    return line;
  }
  // The line break comes before a message, not after it, so the last line stays open until
  // diag_close_err ends it.
  msg_newline();
  std::string prefix;
  std::string file = source_name();
  if (!file.empty()) prefix = normalise_path(file) + ", ";
  if (line > 0) prefix += "line " + std::to_string(line) + ": ";
  if (arg.empty())
    std::snprintf(buf, sizeof buf, "%s%s %s", prefix.c_str(), word, text.c_str());
  else
    std::snprintf(buf, sizeof buf, "%s%s %s - '%s'", prefix.c_str(), word, text.c_str(),
                  arg.c_str());
  err_print(buf);
  diag_flush();
  return line;
}

// The argument and line of a message about the current token: the
// previous token's while the current one is held.
std::pair<std::string, int> token_argument() {
  // An installed source takes precedence over the lexer, and the held state is then not consulted.
  if (token_source) {
    DiagToken t = token_source();
    return {t.text, t.line};
  }
  if (token.state & TOK_HELD) return {token.prev_text, token.prev_line};
  return {token.text, token.line};
}

// Gives a usable text for a bad number too, so callers need no null check.
const char *row_text(int n) {
  const DiagRow *row = diag_row(n);
  return row ? row->text : "Internal compiler error - bad diagnostic number";
}

// The argument of numbered diagnostic n: the token or the looked-up name.
bool row_shows_token(int n) {
  const DiagRow *row = diag_row(n);
  return !row || row->shows == DiagShows::token;
}

}  // namespace

void set_diag_token_source(DiagTokenSource source) { token_source = std::move(source); }

void set_diag_output(DiagOutput out) { diag_output = out ? std::move(out) : write_stdout; }

void diag_flush() {
  if (window_active()) window_flush();
  std::fflush(stdout);
  if (diag.err) std::fflush(diag.err);
}

// With arg_is_token set, arg is ignored and both text and line come from the token. Nothing is
// counted here, even for the error class.
void print_diagnostic(DiagClass cls, const std::string& text, const std::string& arg,
                      bool arg_is_token) {
  if (arg_is_token) {
    auto [a, line] = token_argument();
    report(cls, text, a, line);
  } else {
    report(cls, text, arg, token_line());
  }
}

void err_print(const std::string& text) {
  // At most 511 bytes are kept. The output routine gets them before the file is opened, so a
  // message is shown even when the file cannot be.
  std::string out = text.size() < kMessageMax ? text : text.substr(0, kMessageMax - 1);
  diag_output(out);
  open_err_file();
  if (diag.err) std::fputs(out.c_str(), diag.err);
}

void msg_newline() {
  if (diag.compact) return;
  err_print("\n");
}

void plain_message(const std::string& text) {
  msg_newline();
  err_print(text);
  diag_flush();
}

void diag_close_err() {
  // A second call does nothing. Resetting the pointer below is what lets open_err_file open the
  // next file.
  if (!diag.err) return;
  std::fputc('\n', diag.err);
  std::fclose(diag.err);
  diag.err = nullptr;
}

void diag_start_file(const std::string& err_path) {
  // Must come first: with the old stream still open, open_err_file would return early and the new
  // source's messages would land in the previous file. The suppress flags, compact and lookup_name
  // carry over.
  diag_close_err();
  diag.error_flag = 0;
  diag.error_count = 0;
  diag.err_path = err_path;
}

// Write a message of the class with a numbered text, whose argument is
// the token or the looked-up name; returns the line it was shown at.
static int print_row(DiagClass cls, int n) {
  if (row_shows_token(n)) {
    auto [a, line] = token_argument();
    return report(cls, row_text(n), a, line);
  }
  return report(cls, row_text(n), diag.lookup_name, token_line());
}

// The fixed -1 lets a parser report and fail in one step with return error_num(n).
int error_num(int n) {
  count_error(print_row(DiagClass::error, n));
  return -1;
}

int error_num_arg(int n, const std::string& arg) {
  count_error(report(DiagClass::error, row_text(n), arg, token_line()));
  return -1;
}

int error_str(const std::string& text, const std::string& arg) {
  count_error(report(DiagClass::error, text, arg, token_line()));
  return -1;
}

int error_str_token(const std::string& text) {
  auto [a, line] = token_argument();
  count_error(report(DiagClass::error, text, a, line));
  return -1;
}

// For callers that noted the line before reading on, such as the colour checks; no token is shown.
int error_at_line(int line, const std::string& text) {
  count_error(report(DiagClass::error, text, "", line));
  return -1;
}

// Returns 0, unlike the error functions, so a caller that returns this value carries on.
int warning_str(const std::string& text, const std::string& arg) {
  if (!diag.suppress_warnings) print_diagnostic(DiagClass::warning, text, arg, false);
  return 0;
}

int warning_num(int n) {
  if (!diag.suppress_warnings) print_row(DiagClass::warning, n);
  return 0;
}

int info_str(const std::string& text, const std::string& arg) {
  // Suppressing warnings silences information as well; suppress_info alone leaves warnings on.
  if (!diag.suppress_warnings && !diag.suppress_info)
    print_diagnostic(DiagClass::info, text, arg, false);
  return 0;
}

int info_num(int n) {
  if (!diag.suppress_warnings && !diag.suppress_info) print_row(DiagClass::info, n);
  return 0;
}

void fatal_str(const std::string& text, const std::string& arg) {
  // Counted directly, since count_error could end the run at the limit before the fatal message is
  // written. The flag becomes -1 even if an earlier error had stored its line.
  diag.error_count++;
  diag.error_flag = -1;
  print_diagnostic(DiagClass::fatal, text, arg, false);
  compiler_exit(-1);
}

void fatal_num(int n) {
  diag.error_count++;
  diag.error_flag = -1;
  print_row(DiagClass::fatal, n);
  compiler_exit(-1);
}

}  // namespace kor
