// korrpt, the report-layout runner: its command line, start-up, run and
// end.
#pragma once
#include <string>

namespace kor::reports {

struct RptOptions {
  bool batch = false, check_only = false;
  char html = 0;           // 'h' or 'H'
  std::string error_name;  // -f name
  std::string spec;        // the report specification
  std::string extraction;  // the header (extraction) file
  std::string output;      // spool file, or HTML output file
  std::string html_format;
  int files = 0;  // arguments after the options, the program's name included
};

// The options in their order, then the files; false when the usage is
// due (a count not 3, 4 or 5, 5 without HTML, a name past 260).
bool parse_rpt_options(int argc, char **argv, RptOptions &o);
bool rpt_batch_arguments(int argc, char **argv);

using RptInputEnded = bool (*)();
void set_rpt_input_ended(RptInputEnded probe);

const RptOptions &rpt_options();
bool rpt_screen();

void rpt_message(const std::string &text);
[[noreturn]] void rpt_exit(int status);
[[noreturn]] void rpt_fail(int message);
[[noreturn]] void rpt_subscript_error(const std::string &field, long subscript);

[[noreturn]] void korrpt_main(int argc, char **argv);

}  // namespace kor::reports
