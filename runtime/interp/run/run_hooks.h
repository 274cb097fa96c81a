// The engine's start-up reaches the parts of the interpreter and of data
// access that later layers supply (procedure entry, the debugger, run
// statistics, the file server, the run-time signal handlers) through this
// table.  Each entry starts as the engine's own minimal behaviour, stated
// beside it; the layer that owns the operation replaces it.
#pragma once
#include <cstdint>
#include <string>

namespace kor {

struct RunHooks {
  // Run a SCREEN, MENU or PROCEDURE (proc_record offset) of the current
  // program: procedure entry (run_initial_unit, procedure.h).
  void (*do_procedure)(uint32_t proc) = nullptr;
  // The debugger's help pages and its command loop (no statement), the
  // loop given its first command or none (null).  Until the debugger is
  // present: nothing.
  void (*debug_help_window)() = nullptr;
  void (*debug_command_loop)(const char *first_command) = nullptr;
  // The debugger after a fatal report, at the failing statement (unset:
  // debug_command_loop).
  void (*debug_fatal_entry)() = nullptr;
  // The run-time signal handlers (termination.h).
  void (*install_signals)() = nullptr;
  // The start line of the run statistics.  Until present: nothing.
  void (*stats_start_line)() = nullptr;
  // The file server: connect to those KORSERVER names, and its database
  // state with its reason text.  Until the client is present: no server,
  // state 0.
  void (*connect_server)() = nullptr;
  int (*server_db_state)() = nullptr;
  std::string (*server_db_reason)() = nullptr;
  // The program's sleep, in seconds.  The engine's: the main window's
  // sleep; a service replaces it with a wait that serves its signals.
  void (*sleep)(int seconds) = nullptr;
  // In service mode, the reply a unit's RETURNING values are written to
  // when it returns neither into a caller nor into a CALL run's list.
  // Unset: the -p file, as in every run.
  void (*service_reply)(const char *text) = nullptr;
};

RunHooks& run_hooks();

}  // namespace kor
