// The debugger's process-wide state and each program's environment
// (breakpoints, watches, trace file, stepping saved across a CALL).
#pragma once
#include <cstdint>
#include <cstdio>
#include <list>
#include <string>
#include <vector>

#include "runtime/base/services/screen.h"

namespace kor {

struct ProgFrame;
struct ScreenFrame;

inline constexpr size_t kDebugLineMax = 511;
inline constexpr size_t kExprTextMax = 255;

struct Breakpoint {
  uint32_t proc = 0;
  uint32_t stmt = 0;
  bool temporary = false;
};

// Watch operator codes (the comparison's token code).
inline constexpr int WATCH_EQ = 1510, WATCH_NE = 3000, WATCH_LT = 2400, WATCH_LE = 2410,
                     WATCH_GT = 1950, WATCH_GE = 1960;

struct Watch {
  uint32_t proc = 0;            // procedure of a local field; 0 a program field
  uint64_t frame_serial = 0;    // the frame whose local storage is watched
  ScreenFrame *frame = nullptr; // valid while a frame of that serial is on the stack
  uint32_t field = 0;
  bool temporary = false;
  int subscript = 0;            // 0 no occurrences, else 1-based
  std::vector<unsigned char> value;  // comparison value in storage format
  int op = WATCH_NE;
  bool has_op = false;
};

struct DebugEnv {
  ProgFrame *program = nullptr;
  std::list<Breakpoint> breakpoints;
  std::list<Watch> watches;
  std::string last_stmt_text;
  std::string watch_stmt_text;
  FILE *trace = nullptr;
  // Stepping saved across a CALL.
  int16_t saved_step_mode = 0;
  uint32_t saved_stmt = 0;
  uint32_t saved_proc = 0;
  int16_t saved_number = 0;
};

struct DebugState {
  int16_t step_mode = 0;        // 0x1 single step, 0x2 examine every statement
  int16_t step_count = 0;
  uint32_t current_stmt = 0;
  uint32_t entry_stmt = 0;      // where the debugger was entered
  uint32_t entry_proc = 0;
  uint32_t listed_proc = 0;
  int16_t stmt_number = 0;
  screen_window *window = nullptr;
  std::string last_command;
  std::string line;             // debug_line
  bool active = false;
  bool fatal_entry = false;     // entered from a fatal report
};

DebugState& dbg();
// The executing program's environment, made on first use (nullptr when
// no program runs).
DebugEnv *debug_env(bool create);
DebugEnv *find_debug_env(const ProgFrame *p);
// Tells the statement headers whether they may stop: a step runs or a
// breakpoint is set.  Called whenever the debugger hands control back.
void debug_rearm();

// The debug window and its message line.
void debug_message(const std::string& text);
inline void debug_message_if(const std::string& text) {
  if (!text.empty()) debug_message(text);
}
void debug_free_window();
// The root window: the debugger's windows outlive every procedure's.
screen_window *debug_parent_window();
// While it lives, the windows the debugger makes do not become the
// screen's current window (a procedure's window is never made inside one).
class KeepCurrentWindow {
 public:
  KeepCurrentWindow();
  ~KeepCurrentWindow();

 private:
  void *current_;
};
screen_window *debug_window();

// Listing.
// Builds dbg().line for the statement at or after op; n != 0 moves to
// statement n of the listed procedure.  False when no statement.
bool list_statement(uint32_t op, int n);
uint32_t first_statement(uint32_t proc);
bool section_header(uint32_t stmt);
std::string proc_name(uint32_t proc);
std::string field_name(uint32_t field);

// Fields.
uint32_t find_field(const std::string& name, uint32_t proc);
void name_command(const std::string& text);
std::string field_value_text(uint32_t field, int element, ScreenFrame *frame, size_t cut);
unsigned char *field_storage(uint32_t field, int element, ScreenFrame *frame);
// Reads "[n]" at pos: the element (0-based), or -1 with the message shown.
int read_subscript(const std::string& text, size_t& pos, uint32_t field);
// A value typed for a field: numeric check, quotes.  False with the
// message shown.
bool typed_value(const std::string& text, uint32_t field, std::string& value);
// The value converted into the field's storage format.
std::vector<unsigned char> stored_value(uint32_t field, const std::string& value);

// Watches.
void watch_command(const std::string& args, bool temporary);
void unwatch_command(const std::string& args);
int test_watches(DebugEnv& env);
void snapshot_watches(DebugEnv& env);
const char *watch_op_text(int op);

// Trace file.
void trace_file_toggle(const std::string& option);
void trace_file_close(DebugEnv& env);

// Windows.
void debug_info_window(const std::string& option);
void debug_trace_back_window();

}  // namespace kor
