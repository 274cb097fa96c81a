// How data access reaches the interpreter's fatal reports and its exit:
// hooks the interpreter installs at start-up.  Until it does, each shows
// its text through the screen services and ends the program with -1.
#pragma once

namespace kor {

struct DataHooks {
  void (*exec_error)(const char *text) = nullptr;  // "PROGRAM EXECUTION ERROR"
  void (*misc_error)(const char *text) = nullptr;  // "MISCELLANEOUS ERROR"
  void (*prog_exit)(int status) = nullptr;         // the staged end of the run
  // "***  I/O ERROR  ***" of an operation with a status; the run ends.
  void (*io_error)(const char *operation, int status) = nullptr;
};

// Installs the hooks (a null entry: the default); returns the previous set.
DataHooks set_data_hooks(const DataHooks& hooks);

[[noreturn]] void data_exec_error(const char *text);
[[noreturn]] void data_misc_error(const char *text);
[[noreturn]] void data_prog_exit(int status);
[[noreturn]] void data_io_error(const char *operation, int status);

}  // namespace kor
