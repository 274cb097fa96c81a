// The report runners' shared state, report window and end.
#include "sql/reports/common/runner.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "compiler/driver/diagnostics.h"
#include "compiler/driver/driver.h"
#include "compiler/driver/recovery.h"
#include "compiler/lexer/lexer.h"
#include "runtime/base/report/report.h"
#include "runtime/base/services/screen.h"
#include "runtime/screen/model.h"
#include "sql/reports/html/html_page.h"
#include "sql/runner/rows/external_sort.h"

namespace kor::reports {

// Holds the parts of a run that both report programs share: opening the report window, closing the
// output and leaving the program. The own flag set by open_report_window must reach
// close_report_output, which frees the window by it. end_runner closes the output through a
// callback and never returns.
void diag_to_stderr(const std::string &text) {
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

std::string last_component(std::string name) {
  std::size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  while (!name.empty() && name.back() == '"') name.pop_back();
  return name;
}

model_window *open_report_window(const std::string &title, int columns, int max_columns,
                                 bool &own) {
  ScreenState &s = kor::screen().state();
  model_window *w = nullptr;
  // With 80 screen columns a report of 132 gets its own window, 132 wide or max_columns if that is
  // less.
  own = columns > s.screen_columns;
  if (own)
    w = static_cast<model_window *>(kor::screen().new_window(
        nullptr, WIN_TITLED, s.screen_rows - 1, std::min(columns, max_columns), 0, 0));
  else
    w = default_window(title.c_str());
  if (!w) {
    // Cleared so that no later close tries to free a window that was never made.
    own = false;
    return nullptr;
  }
  kor::screen().show_window(w, title.c_str());
  report_globals().report_window = w;
  return w;
}

void close_report_output(char html_kind, html_format &html, report_desc &report,
                         screen_window *&window, bool own) {
  if (html_kind) {
    html_end(html);
    return;
  }
  report_close(&report);
  report_globals().report_window = nullptr;
  if (own && window) kor::screen().free_window(window);
  window = nullptr;
}

void end_runner(RunnerState &r, int status, bool batch, void (*close_output)(),
                bool (*input_ended)()) {
  if (r.exiting) {
    std::fflush(nullptr);
    std::exit(exit_status(status));
  }
  // Set before the cleanup, so that an error raised during it comes back here and exits without
  // closing anything twice.
  r.exiting = 1;
  if (r.lexer_open) {
    r.lexer_open = false;
    lex_close();
  }
  sql::sort_cleanup();
  close_output();
  r.reader.reset();
  diag_close_err();
  // input_ended may be null, which counts as input still open.
  if (diag.error_count > 0 && !batch && !(input_ended && input_ended()))
    screen().wait_acknowledge(nullptr);
  screen().free_root_window();
  std::fflush(nullptr);
  std::exit(exit_status(status));
}

}  // namespace kor::reports
