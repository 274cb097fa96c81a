// The message line, message boxes and the batch output log
// (runtime/screen/messages.cpp, batch_log.cpp), and the input routines with
// the forced escape and the inactivity time-out (runtime/screen/input.cpp).
#pragma once
#include <cstdint>
#include <string>

#include "runtime/screen/model.h"

namespace kor {

// The pending message holds at most this many characters.
inline constexpr size_t kPendingMessageMax = 99;
// The application title holds at most this many characters.
inline constexpr size_t kAppTitleMax = 29;
// Ids of the acknowledge button; refused inputs end the run at this count.
inline constexpr uint32_t kAcknowledgeButtonId = 0x7f000010;
inline constexpr int kForcedInputLimit = 50;

// Messages.  The message state is ScreenState::pending_acknowledge (1: the
// text must be confirmed) and ScreenState::status_message_shown (-1: a text
// is on the message line).
void message_line(const char *text);
void clear_message_line();
int flush_message_line();
void display_message(const char *text);
int wait_acknowledge(model_window *w);
// 0 when unchanged, 1 when the title was changed.
int set_app_title(const char *title);
const char *app_title();

// The batch output log: KORBATCHLOG (appended) or standard output.
int batch_log_write(const display_object *o, const char *text);
void batch_log_close();
// Forget the log (tests; the start of a run).
void batch_log_reset();

// Input.  Each gives a length entered (> 0), 0, or a negative key code.
int input_field_d(model_window *w, uint32_t flags, double row, double column, char *buffer,
                  int length, int options, double height, double width, int percent,
                  uint16_t fg, uint16_t bg);
int input_field(model_window *w, uint32_t flags, int row, int column, char *buffer, int length,
                int options, int height, int width);
int input_at(model_window *w, uint32_t flags, int row, int column, char *buffer, int length);
int input_grid_cell(display_object *column, int options, int row, char *buffer, int length);
int get_window_key(model_window *w);
int input_button(model_window *w, uint32_t id);
int input_check_button(model_window *w, uint32_t id, uint8_t type);
int input_object_text(display_object *field, char *buffer, int length);
int reserved_input(model_window *w, uint32_t flags, const char *text, int length);
int pending_key(model_window *w);
// The pending key a field entry leaves: the ending key recorded by the
// front end's field entry.
void record_pending_key(int key);

// Input options.
enum : int {
  IN_REPORT_UNCHANGED = 0x01, IN_KEEP_TEXT = 0x02, IN_MANDATORY = 0x04, IN_READ_BACK = 0x08,
  IN_NO_SELECT = 0x10, IN_ROW_NAVIGATION = 0x20,
};

void start_inactivity_timer();
void stop_inactivity_timer();
// The running time-out in seconds (0 none), and the timer started again
// with a time-out remembered before it was stopped.
int inactivity_timeout();
void restart_inactivity_timer(int timeout);
// A time-out of the next input alone (a field's TIME-OUT, seconds): it
// ends that input with -21 and leaves the forced escape alone.
void set_input_timeout(int seconds);
void inactivity_alarm(int signal);
// The escape-all action: state -1, silence, ended in 10 seconds.
void start_escape_all();
// The alarm handler and the end of a user-asked escape.
void end_forced_escape_alarm(int signal);
void end_forced_escape();
void beep();
// Forget the forced input count and the timer (start of a run, tests).
void reset_input();
int forced_input_count();

}  // namespace kor
