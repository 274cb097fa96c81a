// ScreenServices and the main-window GuiServices over the model.
#include "runtime/screen/model_screen.h"

#include <cstdio>

#include "runtime/screen/bridge.h"
#include "runtime/screen/dialogs.h"
#include "runtime/screen/io.h"
#include "runtime/screen/services.h"

namespace kor {

// Connects the abstract screen and GUI services to the window model and the front end. Most
// ModelScreen methods cast the caller's window to the model's type and pass the call to the kor
// function of the same name, while the ModelGui methods mainly go to the bridge. Some ModelGui
// setters let PlainGui take the value first and then tell the front end. Progress and the row
// count use state_, which the constructor sets to the model's 24 rows.
ModelScreen::ModelScreen() { state_.screen_rows = kScreenRows; }

ModelScreen::~ModelScreen() = default;

void ModelScreen::say(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
}

// The kor:: prefix is essential here and in the other forwarders: inside a member the bare name
// finds the member first, so this one would call itself without end.
void ModelScreen::init_root_window() { kor::init_root_window(); }
void ModelScreen::free_root_window() { kor::free_root_window(); }

screen_window *ModelScreen::new_window(screen_window *parent, uint32_t flags, int height,
                                       int width, int row, int column) {
  // as_model is an unchecked static_cast, so the parent must be null or a window the model
  // created; null stays null.
  return kor::new_window(as_model(parent), flags, height, width, row, column);
}

void ModelScreen::free_window(screen_window *w) { kor::free_window(as_model(w)); }

int ModelScreen::show_window(screen_window *w, const char *title) {
  return kor::show_window(as_model(w), title);
}

void ModelScreen::set_window_flags(screen_window *w, int option, uint32_t flags) {
  // Null is dropped here, whereas the other window calls pass it on to the model.
  if (w) kor::set_window_flags(as_model(w), option, flags);
}

void ModelScreen::set_window_help_topic(screen_window *w, const char *program_path,
                                        const char *screen_name) {
  kor::set_window_help_topic(as_model(w), program_path, screen_name);
}

void ModelScreen::clear_window(screen_window *w) { kor::clear_window(as_model(w)); }

void ModelScreen::clear_window_area(screen_window *w, int row, int column, int height,
                                    int width, int mode) {
  kor::clear_window_area(as_model(w), row, column, height, width, mode);
}

void ModelScreen::scroll_window_lines(screen_window *w, int first_row, int last_row,
                                      int direction) {
  kor::scroll_window_lines(as_model(w), first_row, last_row, direction);
}

void ModelScreen::set_window_cursor(screen_window *w, int row, int column) {
  kor::set_window_cursor(as_model(w), row, column);
}

void ModelScreen::print_at(screen_window *w, uint32_t flags, int row, int column,
                           const char *text) {
  kor::print_at(as_model(w), flags, row, column, text);
}

void ModelScreen::print_text_at(screen_window *w, uint32_t flags, int row, int column,
                                const char *text, int width) {
  kor::print_text_at(as_model(w), flags, row, column, text, width);
}

void ModelScreen::print_line_at(screen_window *w, uint32_t flags, int row, int column,
                                const char *text, int length) {
  // The model's int result is discarded, because this interface returns nothing.
  kor::print_line_at(as_model(w), flags, row, column, text, length);
}

void ModelScreen::draw_box(screen_window *w, uint32_t flags, int row, int column, int height,
                           int width) {
  kor::draw_box(as_model(w), flags, row, column, height, width);
}

void ModelScreen::beep() { kor::beep(); }

void ModelScreen::show_progress(int kind) {
  // A new progress display starts without an old cancel request. Kind 0 leaves the flag alone, so
  // a cancel can still be read afterwards.
  if (kind) state_.progress_cancel = false;
  bridge().gui_progress(kind);
}

// Goes straight to the bridge with arguments 0 and 1, where message_line uses 1 and 0. The pending
// text and flags stay untouched, so a later flush knows nothing of this text.
void ModelScreen::gui_status_text(const char *text) { bridge().gui_status_text(text, 0, 1); }

void ModelScreen::message_line(const char *text) { kor::message_line(text); }
void ModelScreen::clear_message_line() { kor::clear_message_line(); }
int ModelScreen::flush_message_line() { return kor::flush_message_line(); }
void ModelScreen::display_message(const char *text) { kor::display_message(text); }

void ModelScreen::message_box(const char *title, const char *text) {
  kor::message_box(title, text);
}

int ModelScreen::confirm_box(const char *title, int first_button, const char *text,
                             bool with_cancel, bool bottom_right) {
  return kor::confirm_box(title, first_button, text, with_cancel, bottom_right);
}

// The result passes through unchanged: -1 for refusal or no user, KEY_HELP for help, otherwise 0.
int ModelScreen::wait_acknowledge(screen_window *w) { return kor::wait_acknowledge(as_model(w)); }

int ModelScreen::input_at(screen_window *w, uint32_t flags, int row, int column, char *buffer,
                          int length) {
  return kor::input_at(as_model(w), flags, row, column, buffer, length);
}

int ModelScreen::get_window_key(screen_window *w) { return kor::get_window_key(as_model(w)); }

void ModelScreen::trace_back_lines(char *out, int limit) {
  // Gives an empty trace; the limit is tested because even the terminating zero needs one byte of
  // room.
  if (out && limit > 0) out[0] = 0;
}

void ModelScreen::end_forced_escape() { kor::end_forced_escape(); }

void ModelScreen::program_info_window() {}

void ModelGui::load_menu_tree(const char *name) { bridge().gui_menu_tree(name ? name : ""); }

void ModelGui::set_title_data_area(const char *name, int beta) {
  // The base class gets the name as it came, null included; only the bridge has null replaced by
  // an empty string.
  PlainGui::set_title_data_area(name, beta);
  bridge().gui_company_name(name ? name : "", beta);
}

// Whether the title really changed is not reported, as the 0 or 1 from kor::set_app_title is
// dropped.
void ModelGui::set_app_title(const char *name) { kor::set_app_title(name); }

const char *ModelGui::app_title() const { return kor::app_title(); }

void ModelGui::set_function_code(const char *code) {
  PlainGui::set_function_code(code);
  // Reads the code back through function_code() instead of sending the argument, so the base call
  // has to come first.
  bridge().gui_function_code(function_code());
}

void ModelGui::set_module_code(const char *code) {
  PlainGui::set_module_code(code);
  // The same order matters here: module_code() is read only after the base class has taken the new
  // code.
  bridge().gui_module_code(module_code());
}

void ModelGui::show_web_page(const char *name, int flag) {
  bridge().gui_background(name ? name : "", flag);
}

void ModelGui::enable_menu_bar(int flag) { bridge().gui_enable_menu_bar(flag); }
void ModelGui::show_toolbar(int flag) { bridge().gui_show_toolbar(flag); }
void ModelGui::enable_status_bar(int flag) { bridge().gui_show_status_bar(flag); }

// The chooser answers 0 when it is cancelled: the start value is returned.
int32_t ModelGui::ask_colour(int32_t colour) {
  uint16_t start = colour_chooser_start(colour);
  uint16_t chosen = bridge().gui_choose_colour(start);
  // With a start value of 5, an answer of 7 returns 7 and an answer of 0 returns 5. Both values
  // are 16-bit, so the result is never negative.
  return chosen ? chosen : start;
}

int ModelGui::screen_metric(int index) {
  // An index that known_metric rejects yields 0 and never reaches the front end.
  return known_metric(index) ? bridge().gui_screen_metric(index) : 0;
}
int ModelGui::gui_sleep(int seconds) { return bridge().gui_sleep(seconds); }
void ModelGui::gui_idle_pump() { bridge().gui_idle_pump(); }

}  // namespace kor
