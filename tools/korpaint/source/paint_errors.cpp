// The painter's parse errors: numbered errors of the compiler's table and
// texts with the current token, printed by the compiler core's
// diagnostics in the painter window from its third row (each line also
// on standard error), naming the work file and the line the scanner has
// reached.  The count starts again with each pass; the 41st error of one
// pass warns that the run ends without saving, and the core ends it.
#include <cstdio>

#include "compiler/driver/diagnostics.h"
#include "runtime/base/services/screen.h"
#include "tools/korpaint/grid/grid.h"
#include "tools/korpaint/run/messages.h"
#include "tools/korpaint/source/objects.h"
#include "tools/paintkit/kit_hooks.h"

namespace kor::korpaint {

namespace {

constexpr int kFirstRow = 2;  // the window's third row

struct ErrorOutput {
  int row = kFirstRow;
  int column = 0;
};
ErrorOutput out;

// The painter window's rows for the diagnostics; the first message of a
// pass clears the window.
void write_piece(const std::string& text) {
  screen_window *w = paint_state().window;
  if (text == "\n") {
    if (out.column > 0) ++out.row, out.column = 0;
    return;
  }
  std::fputs(text.c_str(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  if (!w) return;
  if (out.row >= w->height) {
    screen().clear_window_area(w, kFirstRow, 0, w->height - kFirstRow, w->width, 1);
    out.row = kFirstRow;
  }
  screen().print_at(w, 0, out.row, out.column, text.c_str());
  screen().refresh_window(w);
  out.column += static_cast<int>(text.size());
}

}  // namespace

// The line a message names: the work-file line of the file pass, the
// header line plus the line-store index in a screen's text.
int current_line_number() {
  const paint::ScanState& s = paint::scan_state();
  if (s.source == paint::ScanSource::store) {
    const ScreenEntry *e = current_entry();
    return (e ? e->line : 0) + s.line;
  }
  return s.line;
}

namespace {

void report(int number, const std::string& text, const std::string& arg) {
  PassState& p = pass();
  // A walk that only counts still knows which statements failed.
  if (p.mode == LoadMode::quiet) {
    ++p.errors;
    return;
  }
  if (p.errors == 0) {
    if (screen_window *w = paint_state().window) screen().clear_window(w);
    paint_state().redraw = true;
    out = ErrorOutput{};
  }
  if (p.errors >= kErrorLimit)
    screen().message_box(msg(M_MESSAGE_BOX).c_str(), msg(M_ERROR_LIMIT).c_str());
  ++p.errors;
  if (text.empty())
    error_num(number);
  else
    error_str(text, arg);
}

}  // namespace

void start_error_count() {
  pass().errors = 0;
  diag.error_count = 0;
  diag.error_flag = 0;
}

void install_paint_errors() {
  paint::kit_hooks().error = report;
  paint::kit_hooks().exit = [](int code) { prog_exit(code); };
  paint::kit_hooks().lookup_field = [](const std::string& name) { return lookup_field(name); };
  set_diag_output(write_piece);
  set_diag_token_source([] {
    DiagToken t;
    t.file = files().work_path;
    const PassState& p = pass();
    t.text = p.error_line >= 0 ? p.error_token : paint::scan_state().text;
    t.line = p.error_line >= 0 ? p.error_line : current_line_number();
    return t;
  });
}

void statement_error(int number) {
  PassState& p = pass();
  const StatementState& st = statement();
  const ScreenEntry *e = current_entry();
  p.error_line = paint::scan_state().source == paint::ScanSource::store && e
                     ? e->line + st.start_line
                     : st.start_line;
  p.error_token = st.name;
  paint::paint_error(number, st.name);
  p.error_line = -1;
  p.error_token.clear();
}

int new_object_index(std::size_t count) {
  if (count >= static_cast<std::size_t>(kIndexMax)) {
    show(msg(M_MEMORY_FULL));
    return -1;
  }
  return static_cast<int>(count);
}

}  // namespace kor::korpaint
