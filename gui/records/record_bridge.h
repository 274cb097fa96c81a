// The GUI bridge as records: what every front end keeps beside the
// model's windows and objects (a window's title and shown switch; a
// control's text, grid cells and marks), field entry by the edit's rules,
// the button, check-box and key waits, clicks and focus moves as the user
// makes them, the key script's actions and the screen dump.  The headless
// front end is these records alone; the Qt front end paints them
// (gui/headless, gui/qt).
#pragma once
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "gui/records/key_script.h"
#include "runtime/screen/bridge.h"
#include "runtime/screen/model_screen.h"

namespace kor::frontend {

// Exit code of a program whose main window was closed.
inline constexpr int kClosedExitCode = 15;
// Exit code of a run whose key script is not one.
inline constexpr int kBadScriptExitCode = 255;

// A window's record beside the model's window.
struct window_record {
  virtual ~window_record() = default;
  std::string title;
  bool shown = false;
};

// A control's record beside the model's object.
struct control_record {
  virtual ~control_record() = default;
  std::string text;                // text, label, title or heading
  int displays = 0;                // times Display ran
  int sort_mark = 0;               // grid column
  int scroll_percent = 0;          // region or grid
  std::vector<std::string> cells;  // grid column: one text per row
  std::string entry;               // grid column: the text given for the next cell entry
  bool has_entry = false;
  std::vector<int> marked_rows;    // grid: rows with the highlight mark
};

// A picture a display object holds: the file it was loaded from.  Front
// ends that load pictures keep theirs in a record derived from this one.
struct picture_record {
  virtual ~picture_record() = default;
  std::string name;
};

// The control classes by screen_object_type: a type with a factory gets
// the record it makes (a control of its own kind), a type with a class
// but no factory a plain record; types without a class get none.
using control_factory = control_record *(*)(display_object *o);
inline constexpr int kObjectTypes = 16;
std::array<control_factory, kObjectTypes>& control_factories();
bool has_control_class(uint8_t type);

window_record *window_rec(const model_window *w);
// A field's text as its edit holds it: right-aligned ones lose leading
// blanks, one-row ones trailing blanks (at most 1023 characters).
std::string edit_text(const display_object *o, const char *text);
control_record *control_rec(const display_object *o);

// The windows that are shown, in the order they were made.
std::vector<model_window *> shown_windows();
// A shown window's cells as the dump draws them: one text a row.
std::vector<std::string> window_cells(const model_window *w);
// The cells one object draws, from its own row and column: one text a row.
std::vector<std::string> object_cells(const display_object *o);

class RecordBridge : public GuiBridge {
 public:
  // scripted: the script is what the user does (headless, or KORVEL_KEYS
  // under Qt): its end closes the main window.
  explicit RecordBridge(KeyScript script, bool scripted = true)
      : script_(std::move(script)), scripted_(scripted) {}

  int gui_show_window(model_window *w, const char *title, int flag) override;
  void gui_destroy_window(model_window *w) override;
  void gui_window_flags(model_window *w, int mode, uint32_t flags, int a, int b, int c) override;
  void set_current_window(model_window *w, int flag) override;
  void gui_resize_screen(int) override {}
  int gui_restore_initial_view(model_window *) override { return 0; }
  const char *gui_window_title(model_window *w) override;

  int gui_create_control(display_object *o, const char *text, int zero, int focus) override;
  int gui_update_control(display_object *o, int mode, uint32_t flags, double row, double column,
                         uint16_t fg, uint16_t bg, const char *text) override;
  void gui_remove_control(display_object *o, int mode) override;
  int gui_control_text(display_object *o, char *buffer, int size) override;
  void gui_grid_column_property(display_object *column, int mark) override;
  void *gui_load_picture(const char *file) override;
  void gui_free_picture(void *picture) override;

  void gui_mark_row(display_object *, int) override {}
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

  void gui_show_caret(model_window *) override {}
  void gui_hide_caret(model_window *) override {}
  void gui_set_caret_pos(model_window *, int, int) override {}
  void gui_beep() override { ++beeps; }

  void gui_menu_tree(const char *) override {}
  void gui_company_name(const char *, int) override {}
  void gui_background(const char *, int) override {}
  void gui_app_title(const char *) override {}
  void gui_frame_text(const char *text) override { frame_text = text ? text : ""; }
  void gui_function_code(const char *) override {}
  void gui_module_code(const char *) override {}
  void gui_enable_menu_bar(int) override {}
  void gui_show_toolbar(int) override {}
  void gui_show_status_bar(int) override {}
  uint16_t gui_choose_colour(uint16_t colour) override { return colour; }
  int gui_screen_metric(int selector) override;
  void foreground_child(int) override {}
  // A macro played during a field entry: into the field's edit.
  bool type_to_focus(const std::vector<int>& chars) override;

  // What the user does, as the front end delivers it.  A character: into
  // the edit of the field being entered, else put_key (repeat as given).
  void type_char(int c, int repeat = 0);
  // A control character (Backspace, Tab, Enter, Escape): the edit's
  // handling during a field entry, else put_key; queued: a key typed
  // ahead that the entry takes from the queue (captured there already).
  void type_control(int c, bool shift, int repeat = 0, bool queued = false);
  // A named key through translate_key by the kind of control that has the
  // focus, then the edit's own handling when translate_key leaves it.
  void named_key(key_name key, bool shift, bool ctrl, int repeat = 0);
  // A click on the screen cell row, column.
  void click_cell(int row, int column, bool twice);
  // The object is chosen as a click on it chooses it (a key script's press).
  void press_object(display_object *o) { object_chosen(o, false); }

  // Writes the shown windows (a dump) to the stream.
  void dump(std::FILE *out) const;
  // Runs the dump lines still waiting (at the end of a run).
  void flush_dumps();
  // Has the close key been given at the end of the script?
  bool closing() const { return closing_; }
  const KeyScript& script() const { return script_; }

  struct edit_state;
  // Enter in a multi-row edit: a line end at the caret.
  void new_line(edit_state *ed);
  // The text of the field being entered was set anew: the caret at its
  // end, nothing selected.
  void new_edit_text();
  // Selects the whole text of the field being entered (the next typed
  // character replaces it).
  void select_edit_text();
  // The field being entered (null when none) and its caret.
  const display_object *editing_field() const;
  size_t editing_caret() const;

  int beeps = 0;
  int status_width = 256;      // pane 0: 256 normal, 512 while a message shows
  std::string status;          // pane 0's text
  std::string frame_text;

 protected:
  // The cell size the metrics give.
  virtual int cell_width() const { return 8; }
  virtual int cell_height() const { return 16; }
  // A script line: key and click lines go through deliver, which a front
  // end with real input overrides; the rest act on the records alike.
  virtual void deliver(const script_event& e) { act(e); }
  // Lets ms milliseconds pass on the program's clock.
  virtual void advance_clock(int64_t ms) = 0;
  // A window's record is made, shown or is about to go.
  virtual window_record *make_window_record(model_window *) { return new window_record; }
  virtual void window_shown(model_window *) {}
  virtual void window_going(model_window *) {}
  // Writes a PNG of the main window (nothing without one).
  virtual void grab(const std::string&) {}
  void act(const script_event& e);
  // One round of the script: its next line (with the rest of a text line,
  // typed ahead), or the close key at its end.  IDLE when nothing came
  // within the time (standard input).
  KeyScript::result script_round(int64_t timeout_ms);
  // The end of the script: the close key, and at the next input the end
  // of the run (15).
  virtual void end_of_script();
  void take_passing_events();

  KeyScript script_;
  bool scripted_;
  bool closing_ = false;

 private:
  void object_chosen(display_object *o, bool twice);
  void focus_to(display_object *o);
  void column_filter_request(const script_event& e);
  void write_dump(const std::string& file);
  void enlarge_root(const model_window *w);

  edit_state *editing_ = nullptr;
  size_t filter_values_used_ = 0;  // of gui().filter_values, by the pending filter request
};

// Is KORVEL_KEYS set?
bool keys_from_file();
// The key script named by KORVEL_KEYS, else (standard_input) standard
// input or none; a script that is not one stops the run before it starts
// (255).
KeyScript script_from_environment(bool standard_input);

// The installed record bridge (null when none): the front end's records.
RecordBridge *installed_records();
void set_installed_records(RecordBridge *b);

}  // namespace kor::frontend
