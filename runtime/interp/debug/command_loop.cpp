// The debugger's command loop: entering before a statement (watches and
// the trace file examined, steps counted), reading the command row, the
// ";" commands, moving through the listing, breakpoints and leaving.
#include <cctype>
#include <string>

#include "runtime/base/values/stack.h"
#include "runtime/interp/debug/debug_state.h"
#include "runtime/interp/debug/debugger.h"
#include "runtime/interp/exec/execute.h"
#include "runtime/interp/frames/prog_frame.h"
#include "runtime/interp/frames/screen_frame.h"
#include "runtime/interp/run/prog_exit.h"
#include "runtime/interp/select/sel_info.h"
#include "runtime/optab/layout.h"

namespace kor {

namespace ot = optab;

namespace {

// What a ";" command tells command_loop: stay reads another command, leave returns to enter, which
// then calls leave_loop.
enum class Next { stay, leave };

// Reads a 3-byte link at byte offset at of a 15-byte statement record. follow_link uses offset 4
// to go forward and 9 to go back.
uint32_t header_link(uint32_t stmt, int at) {
  const ot::Table& t = current_program()->table;
  ot::Rec r = t.rec(stmt, 15);
  return r.get(ot::Field{static_cast<uint16_t>(at), 3});
}

bool is_breakpoint_here(DebugEnv& e, uint32_t proc, uint32_t stmt) {
  for (const Breakpoint& b : e.breakpoints)
    if (b.proc == proc && b.stmt == stmt) return true;
  return false;
}

void show_line() { debug_message(dbg().line); }

// A successful list_statement leaves its text in dbg().line, which show_line then displays. With n
// = 0 the statement itself is listed; move_listing passes a count from the first statement
// instead.
void show_statement(uint32_t stmt, int n) {
  if (list_statement(stmt, n)) show_line();
}

// Leaving the loop: the program runs on (or steps).
void leave_loop(DebugEnv& e) {
  DebugState& d = dbg();
  d.active = false;
  screen().state().hot_key_lock = false;
  // enter cleared step_mode before the commands ran, so bit 0x2, which makes passes_without_stop
  // examine the trace and the watches, has to be set again here while either is in use. Bit 0x1 is
  // left as ";s" set it.
  if (e.trace) d.step_mode |= 0x2;
  if (!e.watches.empty()) {
    d.step_mode |= 0x2;
    snapshot_watches(e);
    e.last_stmt_text = d.line;
  }
  // While single-stepping the window stays up for the next stop.
  if (!(d.step_mode & 0x1)) debug_free_window();
}

void set_breakpoint(DebugEnv& e, bool temporary) {
  DebugState& d = dbg();
  if (!d.current_stmt) return debug_message("No current statement");
  // A statement is held once at most, so clear_breakpoint can stop at its first match. The check
  // ignores the temporary flag: ";bt" on a plain breakpoint is refused, not converted.
  if (is_breakpoint_here(e, d.listed_proc, d.current_stmt))
    return debug_message("Already a breakpoint");
  e.breakpoints.push_back(Breakpoint{d.listed_proc, d.current_stmt, temporary});
  debug_message("Breakpoint set");
}

void clear_breakpoint(DebugEnv& e) {
  DebugState& d = dbg();
  if (!d.current_stmt) return debug_message("No current statement");
  for (auto it = e.breakpoints.begin(); it != e.breakpoints.end(); ++it) {
    if (it->proc == d.listed_proc && it->stmt == d.current_stmt) {
      // The erase invalidates the iterator, so the function must return without going round the
      // loop again.
      e.breakpoints.erase(it);
      return debug_message("Breakpoint cleared");
    }
  }
  debug_message("?? Not a breakpoint");
}

void clear_counters() {
  ProgFrame *p = current_program();
  for (ScreenStats& s : p->screen_stats) s = ScreenStats{};
  // The objects themselves must stay in the list; just their six access counts go back to zero.
  for (ObjectInfo& o : p->objects) {
    o.reads = o.gets = o.positions = o.inserts = o.updates = o.deletes = 0;
  }
}

void show_mode() {
  ScreenFrame *top = screen_top();
  if (!top) return debug_message("No active screen");
  if (!top->current_mode) return debug_message("show");
  const ot::Table& t = current_program()->table;
  debug_message(t.name(t.rec(top->current_mode, ot::mode::size).get(ot::mode::name)));
}

void quit(bool asked) {
  DebugState& d = dbg();
  if (asked) {
    int yes = screen().confirm_box("KORVEL-4GL Debugger", 1,
                                   "This will terminate the application. Continue?", false, false);
    if (yes != 1) return;
  }
  // prog_exit ends the run rather than coming back through leave_loop, so the debugger's active
  // flag and the hot key lock are dropped before it is called.
  d.window = nullptr;
  d.active = false;
  screen().state().hot_key_lock = false;
  // Quitting from a fatal report ends as the failure it is.
  prog_exit(d.fatal_entry ? -1 : 0);
}

void select_info(const std::string& rest) {
  // Both options act as a switch: when the mode is not 0, either one turns it off. Going from mode
  // 1 to -1 therefore takes two commands.
  bool off_to_on = sel_info_mode() == 0;
  if (rest == "s") {
    set_sel_info_mode(off_to_on ? 1 : 0);
  } else if (rest == "so") {
    set_sel_info_mode(off_to_on ? -1 : 0);
  } else {
    return debug_message("Unknown Information option");
  }
  debug_message(sel_info_mode() ? "SELECT information turned on" : "SELECT information turned off");
}

// One ";" command (the text after ";"); leave when the program runs on.
Next semicolon_command(DebugEnv& e, const std::string& cmd) {
  DebugState& d = dbg();
  if (cmd.empty() || cmd[0] < 'B' || cmd[0] > 'z') {
    debug_message("Unknown command");
    return Next::stay;
  }
  char c = static_cast<char>(std::tolower(static_cast<unsigned char>(cmd[0])));
  std::string rest = cmd.substr(1);
  std::string lrest;
  // The lower-case copy is for matching option letters; rest keeps the user's spelling for the
  // commands that take names or other text. A case that breaks out of the switch ends in "Unknown
  // command".
  for (char ch : rest) lrest += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  switch (c) {
    case 'g': case 'p':
      return Next::leave;
    case 'q': case 'f':
      // Confirmation is asked for only when the debugger was entered at a statement. If the user
      // declines, quit returns and the loop goes on.
      quit(d.entry_stmt != 0);
      return Next::stay;
    case 'b':
      if (lrest.empty() || lrest == "t") {
        set_breakpoint(e, lrest == "t");
        return Next::stay;
      }
      break;
    case 'c':
      if (lrest.empty()) clear_breakpoint(e);
      else if (lrest == "a") {
        e.breakpoints.clear();
        debug_message("All breakpoints cleared");
      } else if (lrest == "s") clear_counters();
      else break;
      return Next::stay;
    case 'w':
      // The t counts as an option only directly after the w: ";wt x" passes " x" with true, while
      // ";w total" passes " total" whole with false.
      if (!lrest.empty() && lrest[0] == 't') watch_command(rest.substr(1), true);
      else watch_command(rest, false);
      return Next::stay;
    case 'z':
      if (lrest == "a") {
        e.watches.clear();
        debug_message("All watches cleared");
      } else {
        unwatch_command(rest);
      }
      return Next::stay;
    case 's':
      if (lrest.empty()) {
        d.step_mode |= 0x1;
        return Next::leave;
      }
      if (lrest == "p") {
        // The step-over flag belongs to the screen frame, and passes_without_stop looks at
        // whichever frame is on top at that moment. Without a screen this becomes a plain step.
        if (ScreenFrame *top = screen_top()) top->step_over = 1;
        else d.step_mode |= 0x1;
        return Next::leave;
      }
      break;
    case 't':
      if (lrest.empty()) {
        debug_trace_back_window();
        return Next::stay;
      }
      if (lrest[0] == 'f') {
        trace_file_toggle(rest.substr(1));
        return Next::stay;
      }
      break;
    case 'l':
      debug_info_window(rest);
      return Next::stay;
    case 'm':
      show_mode();
      return Next::stay;
    case 'e':
      debug_message(screen().state().escape_indicator ? "escape = true" : "escape = false");
      return Next::stay;
    case 'i':
      select_info(rest);
      return Next::stay;
    default:
      break;
  }
  debug_message("Unknown command");
  return Next::stay;
}

void move_listing(const std::string& text) {
  DebugState& d = dbg();
  if (!d.current_stmt) return debug_message("No current statement");
  // Position 0 holds the sign. A missing or zero number counts as 1, and the digit loop stops
  // before n can overflow.
  size_t i = 1;
  while (i < text.size() && text[i] == ' ') ++i;
  int n = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && n < 100000)
    n = n * 10 + (text[i++] - '0');
  if (n <= 0) n = 1;
  // At statement 12, "+5" lists statement 17; "-20" gives -8, which is raised to 1. The target is
  // counted from the procedure's first statement.
  int target = text[0] == '+' ? d.stmt_number + n : d.stmt_number - n;
  if (target < 1) target = 1;
  show_statement(first_statement(d.listed_proc), target);
}

void follow_link(int at, const char *end_text) {
  DebugState& d = dbg();
  if (!d.current_stmt) return debug_message("No current statement");
  uint32_t next = header_link(d.current_stmt, at);
  // The section header that opens a procedure's chain is no statement.
  if (next && at == 9 && !header_link(next, 9) && section_header(next)) next = 0;
  if (!next) {
    debug_message(end_text);
    return show_statement(d.current_stmt, 0);
  }
  show_statement(next, 0);
}

// Reads one command: the first given one, else the command row.
std::string read_command(const char *&first) {
  // first is a reference to the caller's pointer, so clearing it makes the given command run once;
  // later calls read the command row.
  if (first) {
    std::string c = std::string(first).substr(0, 79);
    first = nullptr;
    return c;
  }
  ScreenServices& s = screen();
  // Nobody can answer in these states, so the loop is given the command that lets the program run
  // on.
  if (s.batch_mode() || s.state().forced_escape != 0) return ";p";
  screen_window *w = debug_window();
  s.state().input_help_line.clear();
  char buf[51] = {0};
  int r = s.input_at(w, 0, w->height - 1, 0, buf, 50);
  s.clear_window_area(w, w->height - 1, 0, 1, w->width, 0);
  if (r >= 0) return std::string(buf);
  // A negative result is a key code. Keys are turned into commands: "^" goes back, the empty text
  // goes forward, "." returns to the entry statement after the help window, and other keys let the
  // program run on.
  switch (r) {
    case KEY_UP: case KEY_LEFT: case KEY_BACK_TAB: return "^";
    case KEY_DOWN: case KEY_RIGHT: return "";
    case KEY_HELP:
      debug_help_window();
      return ".";
    default: return ";p";
  }
}

// The loop itself; returns when the program runs on.
void command_loop(DebugEnv& e, const char *first) {
  DebugState& d = dbg();
  for (;;) {
    std::string line = read_command(first);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    size_t i = 0;
    while (i < line.size() && line[i] == ' ') ++i;
    line = line.substr(i);
    // A line of digits alone goes to name_command whole; only digits followed by something else
    // are a repeat count.
    bool digits_only = !line.empty();
    for (char ch : line) digits_only = digits_only && std::isdigit(static_cast<unsigned char>(ch));
    if (digits_only) {
      d.last_command.clear();
      name_command(line);
      continue;
    }
    // "3;s" gives count 3 and cmd ";s". Without leading digits the count is 0.
    int count = 0;
    i = 0;
    while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])) && count < 10000)
      count = count * 10 + (line[i++] - '0');
    while (i < line.size() && line[i] == ' ') ++i;
    std::string cmd = line.substr(i);
    d.step_count = static_cast<int16_t>(count);
    if (!cmd.empty() && cmd[0] == ';') {
      std::string text = cmd.substr(1);
      if (text.empty()) {
        // A lone ";" repeats the last ";" command, with the new count if one was typed: "3;" after
        // ";s" steps three. Any other kind of command clears last_command, so nothing is left to
        // repeat.
        if (d.last_command.empty()) {
          debug_message("Unknown command");
          continue;
        }
        text = d.last_command;
      } else {
        d.last_command = text.substr(0, 79);
      }
      if (semicolon_command(e, text) == Next::leave) return;
      continue;
    }
    d.last_command.clear();
    if (cmd.empty()) follow_link(4, "(end)");
    else if (cmd[0] == '^') follow_link(9, "(start)");
    else if (cmd[0] == '.') {
      if (!d.entry_stmt) debug_message("No current statement");
      else {
        // The listing may have moved to another procedure; breakpoints and "+" or "-" work on
        // listed_proc, so it must go back together with the statement.
        d.listed_proc = d.entry_proc;
        show_statement(d.entry_stmt, 0);
      }
    } else if (cmd[0] == '+' || cmd[0] == '-') move_listing(cmd);
    else name_command(cmd);
  }
}

// The bookkeeping of entry steps 3 and 4: true when the program runs on
// without stopping.
bool passes_without_stop(DebugEnv& e) {
  DebugState& d = dbg();
  ScreenFrame *top = screen_top();
  bool stepping_over = top && top->step_over;
  bool at_breakpoint = d.current_stmt && is_breakpoint_here(e, d.listed_proc, d.current_stmt);
  if (d.step_mode & 0x2) {
    if (d.current_stmt && list_statement(d.current_stmt, 0) && e.trace) {
      std::fputs(d.line.c_str(), e.trace);
      std::fputc('\n', e.trace);
      // Flushing after each line keeps the trace written so far if the process ends abruptly.
      std::fflush(e.trace);
    }
    // A changed watch stops the program whatever the step count or step-over flag says.
    int fired = e.watches.empty() ? 0 : test_watches(e);
    if (fired > 0) {
      debug_message(std::to_string(fired) + " watch field(s) changed");
      return false;
    }
    // A breakpoint stops while the trace is on or watches exist.
    if (!stepping_over && !(d.step_mode & 0x1) && !at_breakpoint) return true;
  }
  if (d.step_mode & 0x1 || stepping_over) {
    // With a count of 3 the entries leave 2, 1 and 0, so the third one stops. A count of 0 becomes
    // -1 and stops at once. A breakpoint cuts a counted step short.
    --d.step_count;
    if (d.step_count > 0 && !at_breakpoint) return true;
  }
  return false;
}

}  // namespace

namespace {

// Entering the debugger; force stops whatever the stepping says.
void enter(uint32_t stmt, const char *command, bool force) {
  DebugState& d = dbg();
  ProgFrame *p = current_program();
  if (!p || (!force && section_header(stmt))) return;
  KeepCurrentWindow keep;
  // Commands may leave entries on the evaluation stack; both ways out put its top back, so the
  // interrupted statement finds it as it was.
  int depth = eval_stack().top;
  d.current_stmt = stmt;
  d.entry_stmt = stmt;
  // Without a statement or a screen, a count left from earlier stepping is dropped, so it cannot
  // carry the run past this stop.
  if (!stmt) d.step_count = 0;
  ScreenFrame *top = screen_top();
  d.listed_proc = top ? top->proc : 0;
  if (!top) d.step_count = 0;
  d.entry_proc = d.listed_proc;
  d.line.clear();
  DebugEnv *e = debug_env(true);
  // A given command or a forced entry skips this test, so neither uses up a step nor writes a
  // trace line.
  if (!command && !force && passes_without_stop(*e)) {
    leave_loop(*e);
    eval_stack().top = depth;
    debug_rearm();
    return;
  }
  debug_window();
  if (d.current_stmt) show_statement(d.current_stmt, 0);
  // Cleared only now because passes_without_stop needed the old bits; the commands and leave_loop
  // set the new ones.
  d.step_mode = 0;
  d.active = true;
  screen().state().hot_key_lock = true;
  if (top) top->step_over = 0;
  command_loop(*e, command);
  leave_loop(*e);
  eval_stack().top = depth;
  debug_rearm();
}

}  // namespace

void debug_command_loop(uint32_t stmt, const char *command) { enter(stmt, command, false); }

void debug_fatal_entry() {
  // Set before entering, since quit reads it to choose the exit code. The forced entry also stops
  // at a section header, which an ordinary one passes by.
  dbg().fatal_entry = true;
  enter(exec_state().debug_statement, nullptr, true);
}

// "Y" opens the loop, and ";" with more text runs that text as the first command. With statement 0
// there is no entry statement, so ";q" here quits without asking. Other answers do nothing.
void debug_from_program_info(const std::string& answer) {
  if (answer == "Y" || answer == "y") return debug_command_loop(0, nullptr);
  if (answer.size() > 1 && answer[0] == ';') debug_command_loop(0, answer.c_str());
}

}  // namespace kor
