// The GUI bridge: the only way from the screen runtime to a front end.
// Every effect on the screen is one of these operations; the front end
// (headless or Qt) implements all of them.  The runtime owns what the
// front end reads and writes: the key ring and input state
// (runtime/screen/keys.h), the pending-key word, the click record, the
// progress cancel flag and the data grid's requests (gui().sort_request,
// filters, highlight mode, aggregate column).
//
// Where a window or control is missing, an operation does nothing and
// gives 0 where there is nothing to update and -1 where a result is needed.
//
// Two operations go by the names the screen runtime gives them: the grid
// column's sort mark is gui_grid_column_property and the saved view is
// gui_restore_initial_view.
#pragma once
#include <cstdint>
#include <vector>

#include "runtime/screen/model.h"

namespace kor {

class GuiBridge {
 public:
  virtual ~GuiBridge() = default;

  // Windows.
  virtual int gui_show_window(model_window *w, const char *title, int flag) = 0;
  virtual void gui_destroy_window(model_window *w) = 0;
  virtual void gui_window_flags(model_window *w, int mode, uint32_t flags, int a, int b,
                                int c) = 0;
  // Makes the window current (and active); without a front-end window the
  // model's current and active windows simply become it.
  virtual void set_current_window(model_window *w, int flag) = 0;
  virtual void gui_resize_screen(int flag) = 0;
  virtual int gui_restore_initial_view(model_window *w) = 0;
  virtual const char *gui_window_title(model_window *w) = 0;

  // Controls.
  virtual int gui_create_control(display_object *o, const char *text, int zero,
                                 int focus) = 0;
  virtual int gui_update_control(display_object *o, int mode, uint32_t flags, double row,
                                 double column, uint16_t fg, uint16_t bg,
                                 const char *text) = 0;
  virtual void gui_remove_control(display_object *o, int mode) = 0;
  virtual int gui_control_text(display_object *o, char *buffer, int size) = 0;
  virtual void gui_grid_column_property(display_object *column, int mark) = 0;
  virtual void *gui_load_picture(const char *file) = 0;
  virtual void gui_free_picture(void *picture) = 0;

  // Scroll regions and data grids.
  virtual void gui_mark_row(display_object *o, int row) = 0;
  virtual void gui_grid_shift_rows(display_object *grid, int from, int to, int direction) = 0;
  virtual void gui_grid_clear_rows(display_object *grid, int from, int to) = 0;
  virtual int gui_scroll_percent(display_object *o, int percent) = 0;

  // Input.
  virtual int gui_accept_edit(display_object *field, char *buffer, int length,
                              int options) = 0;
  virtual int gui_accept_cell(display_object *column, int row, char *buffer, int length,
                              int options) = 0;
  virtual int gui_accept_button(model_window *w, uint32_t id) = 0;
  virtual int gui_accept_check(display_object *o) = 0;
  virtual int gui_read_key(model_window *w) = 0;
  virtual void queue_key(int key);
  virtual void gui_drain_messages() = 0;
  virtual void gui_idle_pump() = 0;
  virtual int gui_sleep(int seconds) = 0;
  // One round of the wait pump: takes what the user gave (false when the
  // application is quitting).  get_key calls it while the ring is empty.
  virtual bool pump_waiting() = 0;

  // Caret and status line.
  virtual void gui_show_caret(model_window *w) = 0;
  virtual void gui_hide_caret(model_window *w) = 0;
  virtual void gui_set_caret_pos(model_window *w, int row, int column) = 0;
  virtual void gui_status_text(const char *text, int wide, int only_if_normal) = 0;
  virtual void gui_beep() = 0;

  // Main frame.
  virtual void gui_menu_tree(const char *name) = 0;
  virtual void gui_company_name(const char *name, int beta) = 0;
  virtual void gui_background(const char *name, int kind) = 0;
  virtual void gui_app_title(const char *title) = 0;
  virtual void gui_frame_text(const char *text) = 0;
  virtual void gui_function_code(const char *text) = 0;
  virtual void gui_module_code(const char *text) = 0;
  virtual void gui_progress(int kind) = 0;
  virtual void gui_enable_menu_bar(int on) = 0;
  virtual void gui_show_toolbar(int on) = 0;
  virtual void gui_show_status_bar(int on) = 0;
  // The colour chosen, starting from the given one; 0 when cancelled.
  virtual uint16_t gui_choose_colour(uint16_t colour) = 0;
  virtual int gui_screen_metric(int selector) = 0;

  // What the hot keys' programs are given: the main window's id (0
  // without one), and whether a terminal window can open on the display.
  virtual unsigned long main_window_id() { return 0; }
  virtual bool terminal_windows() { return false; }
  // Keyboard macros: characters played into the control that has the
  // focus during a field entry, as typed (13 Enter); false (nothing
  // typed) when none has it.  Their message boxes are titled "KORVEL";
  // without a front end of their own, the screen runtime's box.
  virtual bool type_to_focus(const std::vector<int>& chars);
  virtual void macro_message(const char *text, bool warning);

  // Child programs.
  virtual void foreground_child(int mode) = 0;
  virtual bool may_take_focus();
};

// The installed bridge; until one is installed, one without a front end
// (windows show, nothing is drawn, every read gives -1).
GuiBridge& bridge();
GuiBridge *set_bridge(GuiBridge *b);

// The bookkeeping of child programs that the program starter writes.
struct child_program_state {
  long waited_thread = 0;          // the child waited for (0 none)
  int64_t background_start_ms = 0; // when a program was started in the background
};
child_program_state& child_programs();

}  // namespace kor
