// The plain services every program has before it installs its own: an
// in-memory character-screen model (windows of cells), messages written
// to standard error, and no user: questions answer No, inputs Escape.
// The headless front end builds on these and adds a user from a key script.
#pragma once
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "runtime/base/services/gui.h"
#include "runtime/base/services/screen.h"
#include "runtime/base/services/screen_statements.h"

namespace kor {

// A window with its character cells.
struct cell_window : screen_window {
  cell_window *parent = nullptr;
  std::vector<cell_window *> children;  // newest first
  std::vector<std::string> cells;       // height rows of width characters
  std::string title;
  std::string help_topic;
  bool shown = false;
};

class PlainScreen : public ScreenServices {
 public:
  PlainScreen();
  ~PlainScreen() override;

  void init_root_window() override;
  void free_root_window() override;
  screen_window *new_window(screen_window *parent, uint32_t flags, int height, int width,
                            int row, int column) override;
  void free_window(screen_window *w) override;
  int show_window(screen_window *w, const char *title) override;
  void set_window_flags(screen_window *w, int option, uint32_t flags) override;
  void set_window_help_topic(screen_window *w, const char *program_path,
                             const char *screen_name) override;
  void clear_window(screen_window *w) override;
  void clear_window_area(screen_window *w, int row, int column, int height, int width,
                         int mode) override;
  void scroll_window_lines(screen_window *w, int first_row, int last_row,
                           int direction) override;
  void set_window_cursor(screen_window *w, int row, int column) override;
  void print_at(screen_window *w, uint32_t display_flags, int row, int column,
                const char *text) override;
  void print_text_at(screen_window *w, uint32_t display_flags, int row, int column,
                     const char *text, int width) override;
  void print_line_at(screen_window *w, uint32_t display_flags, int row, int column,
                     const char *text, int length) override;
  void draw_box(screen_window *w, uint32_t flags, int row, int column, int height,
                int width) override;
  void beep() override;
  void show_progress(int kind) override;
  void gui_status_text(const char *text) override;

  void message_line(const char *text) override;
  void clear_message_line() override;
  int flush_message_line() override;
  void display_message(const char *text) override;
  void message_box(const char *title, const char *text) override;
  int confirm_box(const char *title, int first_button, const char *text, bool with_cancel,
                  bool bottom_right) override;
  int wait_acknowledge(screen_window *w) override;
  int input_at(screen_window *w, uint32_t display_flags, int row, int column, char *buffer,
               int length) override;
  int get_window_key(screen_window *w) override;
  void trace_back_lines(char *out, int limit) override;
  void end_forced_escape() override;
  void program_info_window() override;

  // The window's cells, one line per row (trailing blanks kept).
  std::string window_text(const screen_window *w) const;
  // Every shown window, as a framed text, to the stream.
  void dump_screen(std::FILE *out) const;

 protected:
  // A line for the user (message line, boxes, status): to standard error.
  virtual void say(const std::string& text);
  // Writes one line of text into the window's cells at the cursor.
  void put_text(cell_window *w, const char *text, size_t n);
  cell_window *window_or_default(screen_window *w);
  // Is the program winding down (batch mode or forced escape)?
  bool no_user() const { return state_.batch_mode || state_.forced_escape != 0; }

 private:
  int escape_inputs_ = 0;  // inputs asked for while timed out
  void destroy(cell_window *w);
  std::vector<cell_window *> all_windows() const;
};

class PlainStatements : public ScreenStatements {
 public:
  int32_t run_screen_block(op_bytes, op_bytes, uint32_t) override { return 0; }
  int run_screen(op_bytes, uint32_t, uint32_t) override { return -1; }
  int run_menu_screen(op_bytes) override { return -1; }
  int display_menu_screen(op_bytes) override { return 0; }
  int run_record_screen(op_bytes) override { return -1; }
  int create_review_area(op_bytes) override { return 0; }
  void display_prompts(op_bytes) override {}
  void refresh_screen(op_bytes, int) override {}
  void display_op_list(op_bytes, op_bytes) override {}
  void build_screen_modes(op_bytes, uint32_t, op_bytes) override {}
  void display_field(op_bytes, op_bytes, int, int) override {}
  void clear_screen_data(op_bytes, int) override {}
  void clear_statement(op_bytes, op_bytes, uint32_t, int, int) override {}
  void display_picture(op_bytes, uint32_t) override {}
  void box_statement(op_bytes, op_bytes, op_bytes, op_bytes, uint32_t) override {}
  void message_statement(op_bytes, int) override {}
  int32_t acknowledge_statement(op_bytes) override { return 0; }
  void eval_text_list(op_bytes, char *buffer, int size) override {
    if (size > 0) buffer[0] = 0;
  }
  const char *eval_label(op_bytes, int) override { return ""; }
  const char *option_label(op_bytes) override { return ""; }
  void get_acc(op_bytes, accept_desc *out, int) override { *out = accept_desc{}; }
  void display_accept_field(const accept_desc *, uint32_t) override {}
  void display_radio_group(const accept_desc *) override {}
  op_bytes custom_display_def(op_bytes operation, unsigned char *, int,
                              op_bytes *custom_out) override {
    if (custom_out) *custom_out = nullptr;
    return operation;
  }
  void load_screen_custom(void *program) override {
    if (screen_custom_hooks().load) screen_custom_hooks().load(program);
  }
  op_bytes find_custom_screen(const void *program, const char *name) override {
    return screen_custom_hooks().find_screen ? screen_custom_hooks().find_screen(program, name)
                                             : nullptr;
  }
  op_bytes find_custom_window(op_bytes list) override {
    return screen_custom_hooks().find_window ? screen_custom_hooks().find_window(list) : nullptr;
  }
  void run_custom_action(op_bytes, uint32_t, const char *) override {}
  void free_screen_custom(void *program) override {
    if (screen_custom_hooks().free) screen_custom_hooks().free(program);
  }
  int row_passes_filters() override { return 0; }
  int reselect_review(op_bytes, int) override { return 0; }
  int16_t quick_links_lookup(const void *, int, int) override { return 0; }
  void close_quick_links() override {}
};

class PlainGui : public GuiServices {
 public:
  void load_menu_tree(const char *) override {}
  void set_title_data_area(const char *name, int beta) override;
  void set_app_title(const char *name) override;
  const char *app_title() const override { return app_title_.c_str(); }
  void set_function_code(const char *code) override;
  const char *function_code() const override { return function_code_.c_str(); }
  void set_module_code(const char *code) override;
  const char *module_code() const override { return module_code_.c_str(); }
  void show_web_page(const char *, int) override {}
  void enable_menu_bar(int) override {}
  void show_toolbar(int) override {}
  void enable_status_bar(int) override {}
  int32_t ask_colour(int32_t colour) override { return colour; }
  int screen_metric(int index) override;
  int reg_get_value(const char *path, char *buffer, int size) override;
  int reg_set_value(const char *path, const char *value) override;
  int reg_delete_value(const char *path) override;
  int gui_sleep(int seconds) override;
  void gui_idle_pump() override {}
  int64_t clock_ms() override;
  void set_timer(int id, int64_t milliseconds) override;
  void kill_timer(int id) override;

  // A manual clock starts at 0 and moves only by advance() and sleeps,
  // which then return at once: runs that do not depend on real time.
  void use_manual_clock() { manual_clock_ = true; }
  // Moves a manual clock on, running each timer as it falls due.
  void advance(int64_t ms);
  bool timer_pending(int id) const { return timers_.count(id) != 0; }

  std::string title_data_area;  // as shown in the main window's title

 protected:
  // Runs the handler of every timer that is due at the clock's time.
  void run_due_timers();
  std::map<int, std::pair<int64_t, int64_t>> timers_;  // id -> (interval, next due)

 private:
  bool manual_clock_ = false;
  int64_t manual_ms_ = 0;
  std::string app_title_ = "KORVEL-Ru";
  std::string function_code_;
  std::string module_code_;
};

// The application title used when none was set.
inline constexpr const char *kDefaultAppTitle = "KORVEL-Ru";

}  // namespace kor
