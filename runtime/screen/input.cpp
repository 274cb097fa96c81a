// The input routines and what they share around each wait: refusing input
// while the program winds down, the pending key, the help line, the
// inactivity timer, clearing the message line and End taken as PgDn.
// Also the forced escape (escape-all and the time-out) and the beep.
#include <algorithm>
#include <cstring>
#include <string>

#include "runtime/base/messages/fatal.h"
#include "runtime/base/messages/messages.h"
#include "runtime/base/os/alarm.h"
#include "runtime/base/install/regional.h"
#include "runtime/screen/bridge.h"
#include "runtime/screen/io.h"
#include "runtime/screen/keys.h"

namespace kor {

namespace {

// Runs the waits for fields, grid cells, buttons and plain keys, and bounds them in time. An input
// first gives way to a wind-down; field-like inputs then let a pending key answer, while plain
// waits discard it. After that the timer is started, the bridge does the waiting, the timer is
// stopped and the result is adjusted. The screen's forced_escape value ties the parts together: 0
// is normal, -1 is a temporary escape-all, and 1 is set by the time-out to wind the program down.
// The alarm is shared between the inactivity timer and escape-all, so its handler has to be saved
// and put back with care.
constexpr int kWorkBuffer = 1024;
constexpr int kObjectTextMax = 199;

// Counts refused inputs, so that a program which keeps asking in spite of the escapes is ended.
int forced_count = 0;

struct inactivity_timer {
  int timeout = 0;         // seconds, 0 none
  bool fired = false;
  bool armed = false;
  // Tells the regional time-out, which winds the program down, from one set by the program, which
  // merely delivers KEY_TIMEOUT.
  bool from_setting = false;
  // The handler and the seconds left that were in force before arming; stop_inactivity_timer puts
  // them back.
  alarm_handler saved = nullptr;
  int saved_left = 0;
};
inactivity_timer timer;

// Step 3 of every input: while the program winds down, refuse.
bool refused(int& result) {
  ScreenState& s = screen_state();
  if (!s.batch_mode && s.forced_escape == 0) return false;
  // A temporary escape-all is not counted unless the program is in batch mode. Otherwise
  // kForcedInputLimit refusals pass and the next one ends the program.
  if (s.batch_mode || s.forced_escape != -1) {
    if (++forced_count > kForcedInputLimit) {
      forced_count = 0;
      end_program(-1);
    }
  }
  bridge().gui_drain_messages();
  result = KEY_ESCAPE;
  return true;
}

void clear_pending() {
  input().pending_flags = 0;
  input().pending_mask = 0;
}

// Step 4: a pending key of the enabled kinds answers at once.
bool deliver_pending(model_window *w, int& result) {
  input_state& in = input();
  // The caller sets the mask beforehand. When no enabled key is waiting, flags and mask are both
  // cleared, so keys of other kinds do not linger until a later input.
  if (in.pending_flags & in.pending_mask) {
    result = pending_key(w);
    return true;
  }
  clear_pending();
  return false;
}

// The pending help line goes on the message line unless a message shows.
void help_to_message_line() {
  ScreenState& s = screen_state();
  // While a status message shows, the help line stays pending for a later input.
  if (s.input_help_line.empty() || s.status_message_shown) return;
  std::string help = std::move(s.input_help_line);
  // A moved-from string has no guaranteed content, so it is emptied explicitly to keep the help
  // from showing twice.
  s.input_help_line.clear();
  message_line(help.c_str());
}

// After each input: the message line is cleared, End becomes PgDn.
int after_input(model_window *w, int result) {
  if (screen_state().status_message_shown) clear_message_line();
  if (result == KEY_END && !(w->flags & WIN_END_PASSES)) return KEY_PAGE_DOWN;
  return result;
}

void take_place(model_window *w, double& row, double& column) {
  // A negative place means the window's cursor; any other place also moves the cursor, as a whole
  // number of at most 255. Column 12.5 leaves the cursor at 12 while the field keeps 12.5.
  if (column < 0) column = w->cursor_column; else w->cursor_column = std::min(int(column), 255);
  if (row < 0) row = w->cursor_row; else w->cursor_row = std::min(int(row), 255);
}

// The entry loop of a field or cell: accept, read back, copy back, and
// wait again while a mandatory field gets nothing.
template <typename Accept>
int entry_loop(display_object *o, char *work, char *buffer, int length, int options,
               Accept accept) {
  for (;;) {
    start_inactivity_timer();
    int r = accept();
    // A result of 0 can hide text that is present in the object; with IN_READ_BACK it is fetched
    // and its length takes the place of the 0.
    if ((options & IN_READ_BACK) && r == 0) r = get_display_text(o, work, length + 1);
    if (r > 0 && r < KEY_FUNCTION) {  // a text's length, not a function key
      r = std::min(r, length);
      if (work != buffer) std::memcpy(buffer, work, r);
      // The terminator may land at buffer[length], so the caller's buffer needs length + 1 bytes.
      // For 0, negative results and function keys the buffer is left as it was.
      buffer[r] = 0;
    }
    stop_inactivity_timer();
    // Only an empty result repeats the wait; function keys such as escape leave even a mandatory
    // field. The timer is stopped before the message and started anew for the next round.
    if (r == 0 && (options & IN_MANDATORY)) {
      message_line(get_msg(24));
      continue;
    }
    return r;
  }
}

}  // namespace

int forced_input_count() { return forced_count; }

void reset_input() {
  forced_count = 0;
  // Only the bookkeeping is reset; a running alarm and its handler are left alone.
  timer = inactivity_timer{};
}

int pending_key(model_window *w) {
  input_state& in = input();
  int flags = in.pending_flags & in.pending_mask;
  // One call delivers one key and discards the other recorded ones. End or OK wins, then the order
  // of the table below, and PK_OTHER comes last.
  in.pending_flags = 0;
  if (flags & (PK_END | PK_OK))
    return w && (w->flags & WIN_END_PASSES) ? KEY_END : KEY_PAGE_DOWN;
  static const struct { int bit, key; } order[] = {
      {PK_CLICK, KEY_CLICK}, {PK_BUTTON, KEY_BUTTON}, {PK_DOWN, KEY_DOWN},
      {PK_UP, KEY_UP},       {PK_LEFT, KEY_LEFT},     {PK_RIGHT, KEY_RIGHT},
      {PK_BACK_TAB, KEY_BACK_TAB},
  };
  for (auto& o : order)
    if (flags & o.bit) return o.key;
  if (flags & PK_OTHER) {
    int k = in.pending_key;
    in.pending_key = 0;
    return k ? k : KEY_ESCAPE;
  }
  return KEY_ESCAPE;
}

// Keeps one bit per kind of key, so repeated presses merge into one and their order is lost. For
// the default kind just the latest key code is remembered.
void record_pending_key(int key) {
  input_state& in = input();
  switch (key) {
    // Both keys share a bit; pending_key later chooses between them by the window's WIN_END_PASSES
    // flag.
    case KEY_PAGE_DOWN: case KEY_END: in.pending_flags |= PK_END; break;
    case KEY_DOWN: in.pending_flags |= PK_DOWN; break;
    case KEY_UP: in.pending_flags |= PK_UP; break;
    case KEY_LEFT: in.pending_flags |= PK_LEFT; break;
    case KEY_RIGHT: in.pending_flags |= PK_RIGHT; break;
    case KEY_CLICK: in.pending_flags |= PK_CLICK; break;
    case KEY_BUTTON: in.pending_flags |= PK_BUTTON; break;
    case KEY_BACK_TAB: in.pending_flags |= PK_BACK_TAB; break;
    default:
      in.pending_flags |= PK_OTHER;
      in.pending_key = key;
      break;
  }
}

int input_field_d(model_window *w, uint32_t flags, double row, double column, char *buffer,
                  int length, int options, double height, double width, int percent,
                  uint16_t fg, uint16_t bg) {
  w = window_or_default(w);
  if (!w || !buffer) return KEY_ESCAPE;
  input().pending_mask = 0x7fff;
  int r;
  if (refused(r) || deliver_pending(w, r)) return r;
  take_place(w, row, column);
  if (height <= 0) height = 1;
  char work[kWorkBuffer];
  char *buf = buffer;
  // A single-line field is edited in a local copy, so the caller's text changes only when a text
  // is accepted. Taller fields work directly in the caller's buffer and are not held to the size
  // of the work area.
  if (height <= 1) {
    // Without a length the longer of text and width counts: "abc" with width 10 gives 10. The cap
    // below leaves room for the terminator.
    if (length < 1) length = std::max<int>(std::strlen(buffer), static_cast<int>(width));
    length = std::min(length, kWorkBuffer - 1);
    size_t n = strnlen(buffer, length);
    std::memcpy(work, buffer, n);
    work[n] = 0;
    buf = work;
  }
  length = std::max(length, 0);
  if (width <= 0) width = length;
  display_object *o =
      new_display_object_d(OBJ_FIELD, w, 0, flags, height, width, row, column, percent, fg, bg);
  if (!o) return KEY_ESCAPE;
  // The object returned may lack some of the requested flags; they are added without removing
  // those it already has.
  if ((o->flags & flags) != flags) o->flags |= flags;
  if (!(options & IN_KEEP_TEXT)) set_display_text(o, buf, 1);
  ScreenState& s = screen_state();
  if (!s.input_help_line.empty() && !s.status_message_shown) {
    set_display_help(o, s.input_help_line.c_str(), true);
    s.input_help_line.clear();
  }
  // Only these options concern the bridge; reading back and the mandatory check are done by
  // entry_loop.
  int pass = options & (IN_REPORT_UNCHANGED | IN_NO_SELECT | IN_ROW_NAVIGATION);
  r = entry_loop(o, buf, buffer, length, options,
                 [&] { return bridge().gui_accept_edit(o, buf, length, pass); });
  return after_input(w, r);
}

int input_field(model_window *w, uint32_t flags, int row, int column, char *buffer, int length,
                int options, int height, int width) {
  return input_field_d(w, flags, row, column, buffer, length, options, height, width, 0, 0, 0);
}

int input_at(model_window *w, uint32_t flags, int row, int column, char *buffer, int length) {
  return input_field_d(w, flags, row, column, buffer, length, 0, 1, length, 0, 0, 0);
}

int input_grid_cell(display_object *column, int options, int row, char *buffer, int length) {
  if (!column || !buffer) return KEY_ESCAPE;
  model_window *w = column->window;
  input().pending_mask = 0x7fff;
  int r;
  if (refused(r) || deliver_pending(w, r)) return r;
  ScreenState& s = screen_state();
  if (!s.input_help_line.empty()) {
    set_display_help(column, s.input_help_line.c_str(), true);
    s.input_help_line.clear();
  }
  // Unlike in input_field_d, a length of 0 is not replaced by the text's length; the cell then
  // starts with an empty text.
  length = std::clamp(length, 0, kWorkBuffer - 1);
  char work[kWorkBuffer];
  size_t n = strnlen(buffer, length);
  std::memcpy(work, buffer, n);
  work[n] = 0;
  if (!(options & IN_KEEP_TEXT)) change_display_object(column, 0, 0, -1, -1, work);
  int pass = options & (IN_REPORT_UNCHANGED | IN_NO_SELECT);
  r = entry_loop(column, work, buffer, length, options,
                 [&] { return bridge().gui_accept_cell(column, row, work, length, pass); });
  return after_input(w, r);
}

// get_window_key and input_button: pending key cleared, help line on the
// message line, the timer around the wait.
template <typename Wait>
static int plain_wait(model_window *w, Wait wait) {
  w = window_or_default(w);
  if (!w) return KEY_ESCAPE;
  // Keys recorded before this point do not answer the wait; they are dropped even if the input is
  // then refused.
  clear_pending();
  int r;
  if (refused(r)) return r;
  help_to_message_line();
  start_inactivity_timer();
  r = wait(w);
  stop_inactivity_timer();
  return after_input(w, r);
}

int get_window_key(model_window *w) {
  return plain_wait(w, [](model_window *x) { return bridge().gui_read_key(x); });
}

int input_button(model_window *w, uint32_t id) {
  return plain_wait(w, [id](model_window *x) { return bridge().gui_accept_button(x, id); });
}

int input_check_button(model_window *w, uint32_t id, uint8_t type) {
  w = window_or_default(w);
  if (!w) return KEY_ESCAPE;
  input().pending_mask = 0x7fff;
  int r;
  if (refused(r) || deliver_pending(w, r)) return r;
  display_object *o = find_display_object_sized(w, type ? type : uint8_t(OBJ_CHECK), id, -1, -1, 0, 0, 0);
  // Leaves before the help line is used, so the help stays pending for the next input.
  if (!o) return KEY_ESCAPE;
  clear_pending();
  help_to_message_line();
  start_inactivity_timer();
  r = bridge().gui_accept_check(o);
  stop_inactivity_timer();
  return after_input(w, r);
}

int input_object_text(display_object *field, char *buffer, int length) {
  if (!field || !buffer) return KEY_ESCAPE;
  model_window *w = field->window;
  input().pending_mask = 0x7fff;
  int r;
  if (refused(r) || deliver_pending(w, r)) return r;
  // Without a length the present text sets the limit, so the new text cannot be longer than the
  // old one; in either case at most 199 characters are taken.
  if (length < 1) length = static_cast<int>(std::strlen(buffer));
  length = std::min(length, kObjectTextMax);
  char work[kObjectTextMax + 1];
  size_t n = strnlen(buffer, length);
  std::memcpy(work, buffer, n);
  work[n] = 0;
  r = entry_loop(field, work, buffer, length, 0,
                 [&] { return bridge().gui_accept_edit(field, work, length, 0); });
  return after_input(w, r);
}

int reserved_input(model_window *, uint32_t, const char *text, int length) {
  char copy[kObjectTextMax + 1] = {};
  if (text) std::strncpy(copy, text, std::clamp(length, 0, kObjectTextMax));
  for (int i = static_cast<int>(std::strlen(copy)) - 1; i >= 0 && copy[i] == ' '; --i)
    copy[i] = 0;
  return KEY_ESCAPE;
}

void start_inactivity_timer() {
  timer.fired = false;
  ScreenState& s = screen_state();
  // During a wind-down or escape-all the alarm already serves to end that state, so no inactivity
  // timer may replace it.
  if (s.forced_escape != 0 || s.batch_mode) {
    timer.timeout = 0;
    return;
  }
  // The regional setting applies only when the program has set no time-out of its own; 5 minutes
  // become 300 seconds.
  if (regional().timeout_minutes > 0 && timer.timeout == 0) {
    timer.timeout = regional().timeout_minutes * 60;
    timer.from_setting = true;
  }
  // The armed check keeps a second start from saving this timer's own handler as the one to
  // restore.
  if (timer.timeout && !timer.armed) {
    timer.saved = alarm_handler_set(inactivity_alarm);
    timer.saved_left = alarm_set(timer.timeout);
    timer.armed = true;
  }
}

void stop_inactivity_timer() {
  // Once forced_escape is set, the alarm must keep running: after a time-out it ends the program,
  // after escape-all it ends the escape. Restoring the old one here would cancel that.
  if (timer.timeout && screen_state().forced_escape == 0) {
    alarm_handler_set(timer.saved);
    alarm_set(timer.saved_left);
  }
  timer.saved = nullptr;
  timer.saved_left = 0;
  timer.armed = false;
  // A time-out set by the program therefore holds for one wait; the next start falls back to the
  // regional setting.
  timer.timeout = 0;
  timer.fired = false;
}

int inactivity_timeout() { return timer.timeout; }

void set_input_timeout(int seconds) {
  // Ignored while a wait is being timed, so the value has to be set before the input it is meant
  // for.
  if (seconds <= 0 || timer.armed) return;
  timer.timeout = seconds;
  timer.from_setting = false;
}

void restart_inactivity_timer(int timeout) {
  // Passing 0 selects the regional setting, if there is one.
  timer.timeout = timeout;
  start_inactivity_timer();
}

void inactivity_alarm(int signal) {
  timer.fired = true;
  alarm_handler_set(inactivity_alarm);
  // Sets a second deadline of 10 seconds. If the program is still winding down when it expires,
  // the check below ends it; if the wait returns with forced_escape still 0, stop_inactivity_timer
  // replaces this alarm.
  alarm_set(10);
  ScreenState& s = screen_state();
  if (s.forced_escape != 0) end_program(signal);
  // From here on, inputs are refused with an escape, so the program can unwind on its own before
  // the deadline.
  if (timer.from_setting) s.forced_escape = 1;
  bridge().queue_key(KEY_TIMEOUT);
}

void start_escape_all() {
  ScreenState& s = screen_state();
  if (s.forced_escape > 0) return;  // a wind-down is never turned back into an escape
  s.forced_escape = -1;
  s.quiet = true;
  // Limits the escape to 10 seconds in case the program never reaches end_forced_escape itself.
  alarm_handler_set(end_forced_escape_alarm);
  alarm_set(10);
}

void end_forced_escape_alarm(int) { end_forced_escape(); }

void end_forced_escape() {
  // The handler is removed to learn whose alarm is running. Escape-all's own alarm is cancelled; a
  // foreign handler goes back in place and its alarm runs on.
  alarm_handler old = alarm_handler_set(nullptr);
  if (old == end_forced_escape_alarm)
    alarm_set(0);
  else
    alarm_handler_set(old);
  ScreenState& s = screen_state();
  // Only the temporary state is undone. A wind-down with a positive value stays in force, and a
  // second call finds nothing to resume.
  if (s.forced_escape == -1) {
    s.forced_escape = 0;
    s.quiet = false;
    screen().resume_screen(1);
  }
}

void beep() {
  ScreenState& s = screen_state();
  if (!s.batch_mode && !s.quiet) bridge().gui_beep();
}

}  // namespace kor
