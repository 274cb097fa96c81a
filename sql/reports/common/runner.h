// What the two report runners, korlst and korrpt, share over their run:
// the state kept from start to end, the report window, and the end.
#pragma once
#include <memory>
#include <string>

#include "sql/runner/rows/extraction_reader.h"

namespace kor {
struct model_window;
struct screen_window;
struct report_desc;
}  // namespace kor

namespace kor::reports {

struct html_format;

// Kept over a runner's run; each runner adds its options.
struct RunnerState {
  std::string program;
  std::string title;
  std::unique_ptr<sql::ExtractionReader> reader;
  bool lexer_open = false;
  bool screen = false;  // the report goes to the screen
  int exiting = 0;
};

// A compiler diagnostic on standard error.
void diag_to_stderr(const std::string &text);

// The file part of a name, trailing double quotes cut (for the title).
std::string last_component(std::string name);

// The window a report of columns shows in on the screen: the default
// window when the screen is wide enough, else a titled one of its own
// (own set), at most max_columns wide; shown with the title and made
// the report window.  Null when none can be made.
model_window *open_report_window(const std::string &title, int columns, int max_columns,
                                 bool &own);

// Ends a report's output: the page's end, or the report closed and its
// window given back (freed when own).
void close_report_output(char html_kind, html_format &html, report_desc &report,
                         screen_window *&window, bool own);

// The end both runners take, with the status (a line number past 255 as
// 255): a second call exits at once; else the lexer, the sort work files,
// the output (close_output) and the error file are closed and, after
// errors on the screen, the user acknowledges them unless batch or the
// input has ended.
[[noreturn]] void end_runner(RunnerState &r, int status, bool batch, void (*close_output)(),
                             bool (*input_ended)());

}  // namespace kor::reports
