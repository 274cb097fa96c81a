// What korsql keeps for its one run: the options, the names of its files,
// the exit status and what its end has to undo.
#pragma once
#include <string>

#include "sql/runner/run/options.h"

namespace kor::sql {

struct SqlRun {
  std::string program;       // argv[0]
  SqlOptions options;
  std::string found_path;    // the enquiry as found along KORPATH
  std::string preprocessed;  // the preprocessor's output ("" until made)
  std::string err_path;      // the diagnostics file
  int status = 0;            // the exit status so far
  bool submission_offered = false;  // batch submission may be offered
  bool dictionaries_open = false;
  bool spooled = true;       // output goes to a spool file (not only viewed)
  bool data_manipulation = false;  // the enquiry inserts, updates or deletes
  bool runner_showed = false;  // a report runner viewed the listing or wrote a page
  bool terminated = false;   // a termination signal ends the run
  int exiting = 0;           // prog_exit is running (1), waiting at its end (2)
};

SqlRun& sql_run();

}  // namespace kor::sql
