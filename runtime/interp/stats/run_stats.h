// Run statistics: when KORRUNSTATS (or KORCPUSTATS) names a file, each run
// appends a start line when its first program is loaded and, at its end,
// lines for the used objects, the entered screens, the environment and an
// end line with the totals and the run's parameters.  Fields are
// separated by '|'; each group of lines is one write to the file opened
// for appending, so that groups of several processes never interleave.
#pragma once
#include <cstdint>
#include <string>

namespace kor {

struct ProgFrame;

// The start line of the current program; for the run's first program the
// run's start time is recorded first.  The loader calls it.
void stats_start_line();

// The end of a run: the current program's queries and every object
// closed, then each loaded program's lines (component libraries with their
// start lines), the run's first program last.  prog_exit and CALL call it.
void write_run_stats();

// The end lines of the current program.
void stats_end_lines();

// Fills the loader's seam and joins prog_exit's statistics stage.
void install_run_statistics();

// One field made safe for a statistics line: '|' and control bytes become
// blanks.
std::string stats_field(const std::string& text);

// An environment entry as its statistics line shows it after "<pid>|3|":
// NAME|value, the value "****" when the name looks like it holds a secret.
std::string stats_environment_entry(const std::string& entry);

}  // namespace kor
