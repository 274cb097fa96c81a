// The screen runtime as the runtime library, data access and the
// interpreter see it: the process-wide screen state, windows and output,
// messages, questions and input.  Everything shown or asked goes through
// the current ScreenServices instance (screen()), which a program or a
// test replaces with set_screen().
#pragma once
#include <cstdarg>
#include <cstdint>
#include <string>

namespace kor {

// A window of the character-screen model.  Callers read the height and
// the output cursor; an implementation keeps the rest in a derived type.
struct screen_window {
  virtual ~screen_window() = default;
  int height = 0;       // rows
  int width = 0;        // columns
  int row = 0;          // position on the screen
  int column = 0;
  int cursor_row = 0;   // output cursor
  int cursor_column = 0;
  uint32_t flags = 0;
};

// Window flags the callers use.
inline constexpr uint32_t WF_DEFAULT = 0x800;        // a default window
inline constexpr uint32_t WF_FULL_SCREEN = 0x200000; // 255 x 255 at 0,0

// Key codes the callers rely on.
inline constexpr int KEY_ENTER = 0;
inline constexpr int KEY_ESCAPE = -1;
inline constexpr int KEY_PAGE_UP = -2;
inline constexpr int KEY_END = -3;
inline constexpr int KEY_PAGE_DOWN = -4;
inline constexpr int KEY_HELP = -5;
inline constexpr int KEY_UP = -7;
inline constexpr int KEY_DOWN = -8;
inline constexpr int KEY_RIGHT = -9;
inline constexpr int KEY_LEFT = -10;
inline constexpr int KEY_F1_HELP = -15;
inline constexpr int KEY_CLICK = -20;
inline constexpr int KEY_TIMEOUT = -21;
inline constexpr int KEY_BACK_TAB = -25;
inline constexpr int KEY_ESCAPE_ALL = -27;  // also: the main window is being closed
inline constexpr int KEY_INTERRUPTED = -28;

// The process-wide values of the screen runtime that other parts read or set.
struct ScreenState {
  bool batch_mode = false;           // -b: nothing shown in windows or boxes
  int16_t forced_escape = 0;         // 0 none, 1 time-out/termination, <0 user asked
  // A time-out or a termination request is winding the run down.
  bool winding_down() const { return forced_escape > 0; }
  bool quiet = false;                // silences the warning beep
  std::string pending_message;       // text last put on the message line
  bool pending_acknowledge = false;  // flush_message_line shows it in a box
  std::string input_help_line;       // shown by the next input, then forgotten
  screen_window *default_window = nullptr;
  screen_window *current_window = nullptr;
  screen_window *root_window = nullptr;
  int16_t screen_rows = 24;
  int16_t screen_columns = 80;
  bool screen_up = false;
  bool status_message_shown = false;
  // Input state.
  bool input_wake_up = false;
  int input_timeout_minutes = 0;
  int input_timeout_count = 0;
  const unsigned char *pending_field = nullptr;  // field_desc being validated
  int pending_object = -1;
  std::string pending_text;                      // what was typed into it
  int reentry_request = 0;                       // 1, -1, -2
  int field_exit_code = 0;
  bool reread_request = false;
  bool stop_request = false;
  int cached_review_row = -1;
  unsigned char key_wait = 0;                    // set while a built-in waits for a key
  int16_t escape_indicator = 0;
  int32_t mouse_column = 0;
  int32_t mouse_row = 0;
  // Interruptible operations and the progress box.
  // 1 while an interruptible operation of the current screen runs (an
  // interrupt then only sets break_request), -1 while another runs, 0 none.
  int16_t break_allowed = 0;
  bool break_request = false;
  bool progress_cancel = false;
  bool subscript_check_off = false;  // set while a screen is cleared
  bool hot_key_lock = false;         // only help (-15) passes
  std::string custom_picture;        // left by custom_display_def
};

// Size of the buffer the formatting routines format into.
inline constexpr int kFormatBufferSize = 512;

// A window's help topic: the last directory level of the program path,
// the file name without its extension and the topic word, joined by '/'
// (separators '\\' read as '/').
std::string help_topic_of(const char *program_path, const char *topic);

class ScreenServices {
 public:
  virtual ~ScreenServices() = default;

  ScreenState& state() { return state_; }
  bool batch_mode() const { return state_.batch_mode; }

  // Windows and output.
  virtual void init_root_window() = 0;
  virtual void free_root_window() = 0;
  virtual screen_window *new_window(screen_window *parent, uint32_t flags, int height,
                                    int width, int row, int column) = 0;
  screen_window *new_window_d(screen_window *parent, uint32_t flags, int height, int width,
                              int row, int column) {
    return new_window(parent, flags, height, width, row, column);
  }
  virtual void free_window(screen_window *w) = 0;
  virtual int show_window(screen_window *w, const char *title) = 0;
  virtual void set_window_flags(screen_window *w, int option, uint32_t flags) = 0;
  virtual void set_window_help_topic(screen_window *w, const char *program_path,
                                     const char *screen_name) = 0;
  virtual void clear_window(screen_window *w) = 0;
  void clear_default_window() { clear_window(state_.default_window); }
  virtual void clear_window_area(screen_window *w, int row, int column, int height, int width,
                                 int mode) = 0;
  virtual void scroll_window_lines(screen_window *w, int first_row, int last_row,
                                   int direction) = 0;
  virtual void set_window_cursor(screen_window *w, int row, int column) = 0;
  virtual void print_at(screen_window *w, uint32_t display_flags, int row, int column,
                        const char *text) = 0;
  virtual void print_text_at(screen_window *w, uint32_t display_flags, int row, int column,
                             const char *text, int width) = 0;
  virtual void print_line_at(screen_window *w, uint32_t display_flags, int row, int column,
                             const char *text, int length) = 0;
  void print_at_fmt(screen_window *w, uint32_t display_flags, int row, int column,
                    const char *format, ...) __attribute__((format(printf, 6, 7)));
  void print_default_fmt(uint32_t display_flags, const char *format, ...)
      __attribute__((format(printf, 3, 4)));
  virtual void draw_box(screen_window *w, uint32_t flags, int row, int column, int height,
                        int width) = 0;
  // Hooks that do nothing unless an implementation needs them.
  virtual void refresh_default_window() {}
  virtual void refresh_window(screen_window *) {}
  virtual void flush_screen() {}
  virtual void screen_line_hook() {}
  virtual void loader_hook() {}
  virtual void printer_screen_hook() {}
  virtual void suspend_screen() {}
  virtual void resume_screen(int) {}
  virtual void beep() = 0;
  virtual void show_progress(int kind) = 0;
  virtual void gui_status_text(const char *text) = 0;

  // Messages and questions.
  virtual void message_line(const char *text) = 0;
  void message_line_fmt(const char *format, ...) __attribute__((format(printf, 2, 3)));
  virtual void clear_message_line() = 0;
  virtual int flush_message_line() = 0;
  // Shows a formatted text in a box with OK (or on the message line in
  // batch mode and the forced-escape state) and waits for it.
  virtual void display_message(const char *text) = 0;
  void display_message_fmt(const char *format, ...) __attribute__((format(printf, 2, 3)));
  void display_message_now_fmt(const char *format, ...) __attribute__((format(printf, 2, 3)));
  virtual void message_box(const char *title, const char *text) = 0;
  // 1 Yes, 0 No, -1 Cancel or Escape (only with the Cancel button).
  virtual int confirm_box(const char *title, int first_button, const char *text,
                          bool with_cancel, bool bottom_right) = 0;
  virtual int wait_acknowledge(screen_window *w) = 0;
  // Edits buffer (length characters at most, NUL-terminated, buffer of
  // length + 1 bytes); the length entered or a negative key code.
  virtual int input_at(screen_window *w, uint32_t display_flags, int row, int column,
                       char *buffer, int length) = 0;
  virtual int get_window_key(screen_window *w) = 0;
  virtual void trace_back_lines(char *out, int limit) = 0;
  virtual void end_forced_escape() = 0;
  virtual void program_info_window() = 0;

 protected:
  ScreenState state_;
};

// The current screen services.  Until a program or test installs its own,
// a plain one writes messages to standard error and answers No / Escape.
// The progress popup's text for a kind: 1 sorting, 3 filtering, else processing.
const char *progress_text(int kind);

ScreenServices& screen();
// Installs s (nullptr: back to the plain one); returns the one it replaces.
ScreenServices *set_screen(ScreenServices *s);

}  // namespace kor
