// The screen and the main window: escape indicator, screen size, mouse,
// modes of the top screen, review_row, wait_for_input; titles, codes,
// pictures and bars of the main window, the colour chooser, metrics,
// quick links; and the key store (registry) values.
#include "runtime/base/services/gui.h"
#include "runtime/base/services/screen.h"
#include "runtime/base/services/screen_statements.h"
#include "runtime/interp/builtins/builtin_call.h"
#include "runtime/interp/frames/screen_frame.h"
#include "runtime/interp/run/runtime_main.h"

namespace kor::builtin {

namespace {

namespace ot = optab;

// Goes through screen() on each call and hands back a reference, so a handler that writes, such as
// do_wait_for_input, changes the state the others read.
ScreenState& screen_state() { return screen().state(); }

void do_escape(BuiltinCall& c) { set_number(c, screen_state().escape_indicator); }
void do_screen_columns(BuiltinCall& c) { set_number(c, screen_state().screen_columns); }
void do_screen_lines(BuiltinCall& c) { set_number(c, screen_state().screen_rows); }
// The answer is one above the stored column, so a stored 0 comes back as 1.
void do_mouse_column(BuiltinCall& c) { set_number(c, screen_state().mouse_column + 1.0); }
void do_mouse_row(BuiltinCall& c) { set_number(c, screen_state().mouse_row + 1.0); }
void do_one(BuiltinCall& c) { set_number(c, 1); }

// The current mode's mode_record of the top screen, 0 when none.
uint32_t current_mode() {
  ScreenFrame *top = screen_top();
  return top ? top->current_mode : 0;
}

// The mode is an offset into a program's table, and its record there holds the name that becomes
// the answer.
void do_mode_name(BuiltinCall& c) {
  uint32_t mode = current_mode();
  // A zero mode means either no top screen or a top screen without a mode. Past this test top
  // can't be null, which is why the next lines use it unchecked.
  if (!mode) return set_c_text(c, "show");
  ScreenFrame *top = screen_top();
  // The offset only makes sense in the table of the program the screen belongs to; a screen that
  // names no program is read against the current one.
  const ot::Table& t = (top->program ? top->program : current_program())->table;
  std::string_view name = t.text(t.rec(mode, ot::mode::size).get(ot::mode::name));
  set_text(c, name.data(), static_cast<int>(name.size()));
}

// Answers the record's offset itself, not a running number of the mode; -1 keeps "no mode" apart
// from the 0 that do_search_mode gives.
void do_screen_mode(BuiltinCall& c) {
  uint32_t mode = current_mode();
  set_number(c, mode ? static_cast<double>(mode) : -1);
}

// A top screen with modes answers 0. With no top screen the call falls through to do_screen_mode,
// which then answers -1.
void do_search_mode(BuiltinCall& c) {
  ScreenFrame *top = screen_top();
  if (top && top->has_modes()) return set_number(c, 0);
  do_screen_mode(c);
}

// The row stays 0 unless the top screen has a proc whose flag bit 1 is set.
void do_review_row(BuiltinCall& c) {
  ScreenFrame *top = screen_top();
  double row = 0;
  if (top && top->proc) {
    ot::Rec p = top->program ? top->program->table.rec(top->proc, ot::proc::size)
                             : current_program()->table.rec(top->proc, ot::proc::size);
    // The first term is cast, so the whole sum is done in double. With review_start_row 5,
    // review_entry 2 and row_offset 3 the row is 10.
    if (p.get(ot::proc::proc_flags) & 1)
      row = static_cast<double>(p.get(ot::proc::review_start_row)) + top->review_entry + top->row_offset;
  }
  set_number(c, row);
}

// Turns key_wait on just for the one key read and answers the key as a number.
void do_wait_for_input(BuiltinCall& c) {
  ScreenState& s = screen_state();
  // The old value is put back afterwards, not cleared, so a wait that was already on stays on.
  unsigned char saved = s.key_wait;
  s.key_wait = 1;
  ScreenFrame *top = screen_top();
  // The top screen's own window is preferred; current_window serves when there is no top screen or
  // it has no window.
  int key = screen().get_window_key(top && top->window ? top->window : s.current_window);
  s.key_wait = saved;
  // Only the low 16 bits count, and they are read as signed: 65535 becomes -1.
  set_number(c, static_cast<int16_t>(key));
}

// Answers 0 without reading an argument or calling gui().
void do_window_title(BuiltinCall& c) { set_number(c, 0, 0x2080); }

// The window and the run frame may end up with different lengths: of a 70-character name gui()
// gets all 70, while the frame keeps the first 59.
void do_data_area_name(BuiltinCall& c) {
  CText<199> name(c, 0);
  gui().set_title_data_area(name.s, is_beta_release());
  if (ProgFrame *run = run_frame()) run->title.assign(name.s, name.n < 59 ? name.n : 59);
  set_number(c, 0, 0x2080);
}

// As with the title, the frame keeps a shorter copy: a 12-character code is stored as its first 9.
// Without a run frame only the window changes.
void do_function_code(BuiltinCall& c) {
  CText<99> code(c, 0);
  gui().set_function_code(code.s);
  if (ProgFrame *run = run_frame()) run->function_code.assign(code.s, code.n < 9 ? code.n : 9);
  set_number(c, 0, 0x2080);
}

void do_module_code(BuiltinCall& c) {
  CText<99> code(c, 0);
  gui().set_module_code(code.s);
  if (ProgFrame *run = run_frame()) run->module_code.assign(code.s, code.n < 9 ? code.n : 9);
  set_number(c, 0, 0x2080);
}

// Shared by the two handlers below, which differ only in the flag passed on: 0 for do_background,
// 1 for do_foreground.
void web_page(BuiltinCall& c, int flag) {
  CText<99> name(c, 0, false);
  gui().show_web_page(name.s, flag);
  set_number(c, 0, 0x2080);
}
void do_background(BuiltinCall& c) { web_page(c, 0); }
void do_foreground(BuiltinCall& c) { web_page(c, 1); }

void do_app_title(BuiltinCall& c) {
  CText<99> name(c, 0, false);
  gui().set_app_title(name.s);
  set_number(c, 1, 0x2480);
}

// Without a current program both values are dropped, and the answer is 0 either way.
void do_help_context(BuiltinCall& c) {
  CText<99> file(c, 0, false);
  int32_t context = lng(c, 1);
  if (ProgFrame *p = current_program()) {
    p->help_file = file.s;
    p->help_context = context;
  }
  set_number(c, 0, 0x2080);
}

// The argument goes to gui() unchanged, and the answer is 1 whatever it was; the tool bar and
// status bar handlers work the same way.
void do_menu_bar(BuiltinCall& c) {
  gui().enable_menu_bar(lng(c, 0));
  set_number(c, 1, 0x2500);
}
void do_tool_bar(BuiltinCall& c) {
  gui().show_toolbar(lng(c, 0));
  set_number(c, 1, 0x2500);
}
void do_status_bar(BuiltinCall& c) {
  gui().enable_status_bar(lng(c, 0));
  set_number(c, 1, 0x2500);
}

void do_colour_picker(BuiltinCall& c) { set_in_place(c, gui().ask_colour(lng(c, 0))); }
void do_system_metrics(BuiltinCall& c) { set_number(c, gui().screen_metric(lng(c, 0)), 0x2480); }

// The lookup needs the top screen's query, so no screen or no query answers 0 without running it.
void do_quick_links(BuiltinCall& c) {
  ScreenFrame *top = screen_top();
  if (!top || !top->query) return set_number(c, 0);
  set_number(c, screen_statements().quick_links_lookup(top->query, 0, 0));
}

// Key store values: paths of at most 255 characters, values of 1024.
void do_get_registry(BuiltinCall& c) {
  CText<1024> path(c, 0);
  char value[1025];
  // A zero or negative count, from a failure or an empty value, becomes the empty text, so the
  // caller can't tell the two apart.
  int n = gui().reg_get_value(path.s, value, sizeof value);
  if (n <= 0) return set_c_text(c, "", TL_STRING);
  // The cap keeps the copy inside value even if the service reports a length beyond the buffer.
  set_copied_text(c, value, n < 1024 ? n : 1024, TL_STRING);
}

void do_set_registry(BuiltinCall& c) {
  // A number as the value is refused with 0 before the key store is touched.
  if (entry_is_number(c.arg[1])) return set_number(c, 0, 0x2080);
  CText<1024> value(c, 1);
  CText<255> path(c, 0);
  set_number(c, gui().reg_set_value(path.s, value.s) ? 1 : 0, 0x2080);
}

void do_delete_registry(BuiltinCall& c) {
  CText<255> path(c, 0);
  set_number(c, gui().reg_delete_value(path.s) ? 1 : 0, 0x2080);
}

}  // namespace

// Each row ties a built-in's code to its handler. A handler must be listed here to be reached
// through this table.
const BuiltinHandlerRow kScreenBuiltins[] = {
    {25, do_escape},         {53, do_screen_columns}, {54, do_screen_lines},
    {57, do_mode_name},      {72, do_review_row},     {73, do_screen_mode},
    {74, do_search_mode},    {131, do_mouse_column},  {132, do_mouse_row},
    {133, do_wait_for_input}, {134, do_one},          {157, do_get_registry},
    {159, do_window_title},  {179, do_data_area_name}, {180, do_function_code},
    {181, do_module_code},   {182, do_background},    {183, do_help_context},
    {186, do_menu_bar},      {187, do_tool_bar},      {189, do_foreground},
    {190, do_app_title},     {191, do_set_registry},  {192, do_delete_registry},
    {196, do_colour_picker}, {197, do_system_metrics}, {198, do_status_bar},
    {199, do_quick_links},
};
// Taken from the array's size, so an added row is counted without an edit here.
const int kScreenBuiltinCount = sizeof kScreenBuiltins / sizeof kScreenBuiltins[0];

}  // namespace kor::builtin
