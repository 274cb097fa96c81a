// The interactive debugger of debug-compiled programs: its entry points
// (the executor's statement headers, the start and end of a run, CALL,
// the fatal report, the program information key), the statement lister
// and the trace file.  install_debugger puts it behind the seams.
#pragma once
#include <cstdint>
#include <string>

namespace kor {

struct ProgFrame;

// Makes the debugger current: the executor's statement seams, the run
// hooks, the CALL seams and the program's cleanup.
void install_debugger();

// Enter the debugger before the statement header at stmt (0: none),
// running command (a command line, 79 characters used) first.
void debug_command_loop(uint32_t stmt, const char *command = nullptr);
// After a fatal report: at the failing statement; quitting ends with -1.
void debug_fatal_entry();
// The help key's question: "Y"/"y" enters without a statement, ";..."
// enters running that command; anything else does nothing.
void debug_from_program_info(const std::string& answer);
// The two help pages.
void debug_help_window();
// The program's debugger environment freed, its trace file closed.
void debug_release(ProgFrame& p);

// The statement line for the header at stmt of the current program
// (the listed procedure is the header's own when proc is 0).
std::string debug_statement_text(uint32_t stmt, uint32_t proc);

}  // namespace kor
