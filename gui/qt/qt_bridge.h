// The Qt front end's bridge and main-window services: the records of
// gui/records painted by the screen windows (gui/qt/screen_wnd.h), each
// in its MDI frame, the status bar for the message line, the main frame's titles
// and timers, and key scripts (KORVEL_KEYS) typed and clicked into the
// views through QTest when the program waits with the queue empty.
#pragma once
#include "gui/qt/screen_wnd.h"
#include "gui/records/record_bridge.h"
#include "runtime/screen/model_screen.h"

namespace kor::qt {

struct view_record : frontend::window_record {
  ScreenWnd *screen = nullptr;
  ~view_record() override;
};

class QtBridge : public frontend::RecordBridge {
 public:
  QtBridge(frontend::KeyScript script, bool scripted);

  bool pump_waiting() override;
  int gui_show_window(model_window *w, const char *title, int flag) override;
  void gui_window_flags(model_window *w, int mode, uint32_t flags, int a, int b, int c) override;
  void gui_resize_screen(int) override;
  int gui_read_key(model_window *w) override;
  void gui_show_caret(model_window *w) override;
  void gui_hide_caret(model_window *w) override;
  void gui_set_caret_pos(model_window *w, int row, int column) override;
  // 1 and 2 the cell (W, H), 3 and 4 the screen, 5 and 6 the default
  // screen size: the root's cells (80 x 23 before there is a root).
  int gui_screen_metric(int selector) override;
  void gui_idle_pump() override;
  void gui_drain_messages() override;
  int gui_sleep(int seconds) override;
  void gui_status_text(const char *text, int wide, int only_if_normal) override;
  void gui_progress(int kind) override;
  void gui_beep() override;
  void set_current_window(model_window *w, int flag) override;
  void gui_company_name(const char *name, int beta) override;
  void gui_app_title(const char *title) override;
  void gui_background(const char *name, int kind) override;
  void gui_function_code(const char *text) override;
  void gui_module_code(const char *text) override;
  void gui_enable_menu_bar(int on) override;
  void gui_show_toolbar(int on) override;
  void gui_show_status_bar(int on) override;
  void *gui_load_picture(const char *file) override;
  void gui_free_picture(void *picture) override;
  void gui_mark_row(display_object *o, int row) override;
  // The main frame's window id; terminal windows open on the display;
  // the keyboard macros' boxes are Qt's, titled "KORVEL".
  unsigned long main_window_id() override;
  bool terminal_windows() override { return true; }
  void macro_message(const char *text, bool warning) override;
  // A macro played during a field entry: its characters typed into the
  // control being entered, as the keyboard types them.
  bool type_to_focus(const std::vector<int>& chars) override;
  // Prompts and boxes are the screen controls' (gui/qt/controls); the
  // other kinds keep their records.
  int gui_create_control(display_object *o, const char *text, int redo, int focus) override;
  int gui_update_control(display_object *o, int mode, uint32_t flags, double row, double column,
                         uint16_t fg, uint16_t bg, const char *text) override;
  void gui_remove_control(display_object *o, int mode) override;
  int gui_control_text(display_object *o, char *buffer, int size) override;
  int gui_accept_edit(display_object *field, char *buffer, int length, int options) override;
  int gui_accept_check(display_object *o) override;

  // Repaints the views whose cells changed (idle work).
  void refresh_views();
  // The widget keys go to: the current window's view, else the main frame.
  QWidget *key_target() const;
  // Writes a PNG of the main window.
  bool write_png(const std::string& file) const;

 protected:
  int cell_width() const override;
  int cell_height() const override;
  void deliver(const frontend::script_event& e) override;
  void advance_clock(int64_t ms) override;
  frontend::window_record *make_window_record(model_window *w) override;
  void window_shown(model_window *w) override;
  void window_going(model_window *w) override;
  void grab(const std::string& file) override { write_png(file); }
  void end_of_script() override;

 private:
  void click_through_view(const frontend::script_event& e, bool twice);
  // The root grew since it was last looked at: fonts, main window, relayout.
  void root_grew(ScreenWnd *screen);

  int root_width_ = 0, root_height_ = 0;
  uint32_t root_scroll_ = 0;
};

// The main window's services on Qt: the real clock, timers on the frame.
class QtGui : public ModelGui {
 public:
  void set_timer(int id, int64_t milliseconds) override;
  void kill_timer(int id) override;
};

// Waits ms milliseconds of real time while the window messages run;
// with until_wind_down, a termination request acted on meanwhile ends it.
void wait_real_time(int64_t ms, bool until_wind_down = false);

// Starts Qt and installs its services; false when Qt could not start
// (the caller goes on headless).  mode: the engine's GUI mode.
bool install(int& argc, char **argv, bool mode);

}  // namespace kor::qt
