// The screen services over the model and the bridge: what the runtime
// library, data access and the interpreter call (services/screen.h) done
// by the character-screen model, and the main window's texts and bars
// passed to the bridge.  A front end installs these with its bridge.
#pragma once
#include <string>

#include "runtime/base/services/plain.h"
#include "runtime/screen/model.h"

namespace kor {

class ModelScreen : public ScreenServices {
 public:
  ModelScreen();
  ~ModelScreen() override;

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

 protected:
  // A line for the user (boxes): to standard error.
  virtual void say(const std::string& text);
};

// The main window's part of the GUI services through the bridge; the
// clock and timers stay the plain ones.
class ModelGui : public PlainGui {
 public:
  void load_menu_tree(const char *name) override;
  void set_title_data_area(const char *name, int beta) override;
  void set_app_title(const char *name) override;
  const char *app_title() const override;
  void set_function_code(const char *code) override;
  void set_module_code(const char *code) override;
  void show_web_page(const char *name, int flag) override;
  void enable_menu_bar(int flag) override;
  void show_toolbar(int flag) override;
  void enable_status_bar(int flag) override;
  int32_t ask_colour(int32_t colour) override;
  int screen_metric(int index) override;
  int gui_sleep(int seconds) override;
  void gui_idle_pump() override;
};

}  // namespace kor
