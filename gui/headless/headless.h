// The headless front end: the GUI bridge without a display.  Windows and
// controls are records beside the model's windows and objects (title,
// text, state, grid cells); status and message texts go to standard error;
// the user is a key script (KORVEL_KEYS) or standard input; the clock is
// a manual one that the script moves (clock lines), with the timers run
// from the wait.
//
// At the end of the script the waiting input gets the close key -27
// through put_key (so the escape-all action runs and the input reads -1);
// the next input after it ends the run as a main window closed for good
// does, with the code 15.
#pragma once
#include <cstdio>
#include <string>

#include "gui/headless/key_script.h"
#include "runtime/screen/bridge.h"
#include "runtime/screen/model_screen.h"

namespace kor::headless {

// Exit code of a program whose main window was closed.
inline constexpr int kClosedExitCode = 15;
// Exit code of a run whose key script is not one.
inline constexpr int kBadScriptExitCode = 255;
// Cell metrics of the headless screen.
inline constexpr int kCellWidth = 8, kCellHeight = 16;

// The headless main window: a manual clock (or the real one when keys come
// from standard input), timers run by advance() or from the wait.
class HeadlessGui : public ModelGui {
 public:
  explicit HeadlessGui(bool manual = true) {
    if (manual) use_manual_clock();
  }
  // Runs every timer that is due now.
  void run_timers() { run_due_timers(); }
  // Milliseconds until the next timer falls due (-1: none).
  int64_t next_timer_in();
};

// A window's record beside the model's window.
struct headless_window {
  std::string title;
  bool shown = false;
};

// A control's record beside the model's object.
struct headless_control {
  std::string text;              // text, label, title or heading
  int displays = 0;              // times Display ran
  int sort_mark = 0;             // grid column
  int scroll_percent = 0;        // region or grid
  std::vector<std::string> cells;  // grid column: one text per row
  std::string entry;               // grid column: the text given for the next cell entry
  bool has_entry = false;
  std::vector<int> marked_rows;    // grid: rows with the highlight mark
};

class HeadlessBridge : public GuiBridge {
 public:
  HeadlessBridge(KeyScript script, HeadlessGui *clock);

  int gui_show_window(model_window *w, const char *title, int flag) override;
  void gui_destroy_window(model_window *w) override;
  void gui_window_flags(model_window *w, int mode, uint32_t flags, int a, int b, int c) override;
  void set_current_window(model_window *w, int flag) override;
  void gui_resize_screen(int flag) override;
  int gui_restore_initial_view(model_window *w) override;
  const char *gui_window_title(model_window *w) override;

  int gui_create_control(display_object *o, const char *text, int zero, int focus) override;
  int gui_update_control(display_object *o, int mode, uint32_t flags, double row, double column,
                         uint16_t fg, uint16_t bg, const char *text) override;
  void gui_remove_control(display_object *o, int mode) override;
  int gui_control_text(display_object *o, char *buffer, int size) override;
  void gui_grid_column_property(display_object *column, int mark) override;
  void *gui_load_picture(const char *file) override;
  void gui_free_picture(void *picture) override;

  void gui_mark_row(display_object *o, int row) override;
  void gui_grid_shift_rows(display_object *grid, int from, int to, int direction) override;
  void gui_grid_clear_rows(display_object *grid, int from, int to) override;
  int gui_scroll_percent(display_object *o, int percent) override;

  int gui_accept_edit(display_object *field, char *buffer, int length, int options) override;
  int gui_accept_cell(display_object *column, int row, char *buffer, int length,
                      int options) override;
  int gui_accept_button(model_window *w, uint32_t id) override;
  int gui_accept_check(display_object *o) override;
  int gui_read_key(model_window *w) override;
  void gui_drain_messages() override;
  void gui_idle_pump() override;
  int gui_sleep(int seconds) override;
  bool pump_waiting() override;

  void gui_show_caret(model_window *) override {}
  void gui_hide_caret(model_window *) override {}
  void gui_set_caret_pos(model_window *, int, int) override {}
  void gui_status_text(const char *text, int wide, int only_if_normal) override;
  void gui_beep() override { ++beeps; }

  void gui_menu_tree(const char *) override {}
  void gui_company_name(const char *, int) override {}
  void gui_background(const char *, int) override {}
  void gui_app_title(const char *) override {}
  void gui_frame_text(const char *text) override { frame_text = text ? text : ""; }
  void gui_function_code(const char *) override {}
  void gui_module_code(const char *) override {}
  void gui_progress(int kind) override;
  void gui_enable_menu_bar(int) override {}
  void gui_show_toolbar(int) override {}
  void gui_show_status_bar(int) override {}
  uint16_t gui_choose_colour(uint16_t colour) override { return colour; }
  int gui_screen_metric(int selector) override;
  // The hot keys' tools are the desktop's: each writes its name to
  // standard error.
  void hot_key_menu() override { tool("hot_key_menu"); }
  void run_report_manager() override { tool("run_report_manager"); }
  void run_f6_utility() override { tool("run_f6_utility"); }
  void run_favourites() override { tool("run_favourites"); }
  void run_shortcuts() override { tool("run_shortcuts"); }
  void mail_desk_not_available() override { tool("mail_desk_not_available"); }
  void foreground_child(int) override {}

  // Writes the shown windows (a dump) to the stream.
  void dump(std::FILE *out) const;
  // Runs the dump lines still waiting (at the end of a run).
  void flush_dumps();
  // Has the close key been given at the end of the script?
  bool closing() const { return closing_; }
  const KeyScript& script() const { return script_; }

  struct edit_state;

  int beeps = 0;
  int status_width = 256;      // pane 0: 256 normal, 512 while a message shows
  std::string status;          // pane 0's text
  std::string frame_text;

 private:
  static void tool(const char *name) { std::fprintf(stderr, "Hot key: %s\n", name); }
  void act(const script_event& e);
  void type_char(int c);
  void new_line(edit_state *ed);
  void named_key(const script_event& e);
  void click(const script_event& e, bool twice);
  void object_chosen(display_object *o, bool twice);
  void focus_to(display_object *o);
  void end_of_script();
  void take_passing_events();
  void column_filter_request(const script_event& e);
  void write_dump(const std::string& file);
  void enlarge_root(const model_window *w);

  KeyScript script_;
  HeadlessGui *clock_;
  bool closing_ = false;
  edit_state *editing_ = nullptr;
  size_t filter_values_used_ = 0;  // of gui().filter_values, by the pending filter request
};

// The screen services of a headless run: the model over the headless
// bridge.  Every box runs as a window of the model and waits for the
// script's keys; its title and text are also written to standard error.
class HeadlessScreen : public ModelScreen {
 public:
  explicit HeadlessScreen(HeadlessBridge *bridge) : bridge_(bridge) {}
  void message_box(const char *title, const char *text) override;
  int confirm_box(const char *title, int first_button, const char *text, bool with_cancel,
                  bool bottom_right) override;
  void free_root_window() override;

 private:
  void tell(const char *title, const char *text);
  HeadlessBridge *bridge_;
};

// The windows that are shown, in the order they were made.
std::vector<model_window *> shown_windows();

// Whether the key input of the installed headless bridge has run out (the
// close key given at the end of its script).
bool input_ended();

// Installs the headless services and bridge with the key script named by
// KORVEL_KEYS, else standard input.  A script that is not one stops the
// run before it starts (255).
void install();

}  // namespace kor::headless
