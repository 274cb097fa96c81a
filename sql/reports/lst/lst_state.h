// What korlst keeps for its one run: the command line, the names of its
// files, the title, the exit status and what its end has to undo.
#pragma once
#include <memory>
#include <string>

#include "sql/reports/common/runner.h"
#include "sql/runner/rows/extraction_reader.h"

namespace kor::reports {

struct LstOptions {
  bool batch = false;       // -b, also -h and -H
  bool check_only = false;  // -c
  char html = 0;            // 'h' or 'H'
  std::string report_name;  // -f name
  std::string enquiry;      // the preprocessed enquiry
  std::string extraction;   // the extraction file
  std::string output;       // the spool file, or the HTML file
  std::string html_format;  // the html format file
};

// Reads the arguments after the program name: the options in their
// order only, then 2 to 4 file names (4 only with -h/-H).  False when the
// usage is due.
bool parse_lst_options(int argc, char **argv, LstOptions &o);

struct LstRun : RunnerState {
  LstOptions options;
};

LstRun &lst_run();

// A text in the message line (and on standard error).
void lst_message(const std::string &text);

// Ends the run with the status (a line number past 255 as 255).
[[noreturn]] void lst_exit(int status);
// Message n of the catalogue, then the end with -1.
[[noreturn]] void lst_fail(int message);

}  // namespace kor::reports
