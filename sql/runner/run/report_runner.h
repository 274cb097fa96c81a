// The hand-over of a SELECT's rows to a report runner: the View/Spool
// question, the spool file, and korlst or korrpt started from the
// installation's bin/ with the extraction file, waited for, their failure
// passed on as the end of korsql.
#pragma once
#include <string>
#include <vector>

namespace kor::sql {

// How the listing leaves the runner.
enum class RunnerOutput { view, spool, html };

// The runner's argument vector (its path first) for the output, with the
// spool file's name when spooling.
std::vector<std::string> runner_command(RunnerOutput output, const std::string& spool);

// Asks View or Spool unless an option answered it, makes the spool file,
// starts the runner and waits for it.  Escape at the question ends the
// run with 0; a runner that fails ends it with -1.
void start_report_runner();

// The spool file made for a runner that did not end normally: removed
// (prog_exit).
void remove_runner_spool();

}  // namespace kor::sql
