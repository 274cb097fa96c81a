// The screen model under test: the model's screen services over a bridge
// that records every call ("create 2 Hi", "update 1 ..."), message boxes
// recorded, and the model, keys and input state reset around each test.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/base/os/alarm.h"
#include "runtime/base/install/regional.h"
#include "runtime/screen/bridge.h"
#include "runtime/screen/io.h"
#include "runtime/screen/keys.h"
#include "runtime/screen/model_screen.h"
#include "tests/support/recording_services.h"

// Takes the place of the GUI behind the screen model, so tests can script input and compare output
// as text. Calls worth checking are appended to one log, and waits for input are answered from one
// key queue, whichever kind of wait it is. A control is a heap string hung on its display object:
// creating and updating write it, reading its text copies it, and removing it frees it. The test
// fixture below installs this bridge and a recording message box screen before each test, and
// tears down the windows before the previous bridge returns.
class RecordingBridge : public kor::GuiBridge {
 public:
  std::vector<std::string> calls;
  std::vector<int> keys;  // what the waits read, in order (empty: -1)

  void record(const std::string& s) { calls.push_back(s); }
  // Matches by prefix, so "mark 1" also counts "mark 10"; give enough text to tell entries apart.
  int count(const std::string& prefix) const {
    int n = 0;
    for (auto& c : calls) n += c.compare(0, prefix.size(), prefix) == 0;
    return n;
  }
  // An exhausted queue gives -1 rather than blocking, so a test that supplies too few keys still
  // returns from the wait.
  int next_key() {
    if (keys.empty()) return -1;
    int k = keys.front();
    keys.erase(keys.begin());
    return k;
  }

  int gui_show_window(kor::model_window *w, const char *title, int) override {
    record("show " + std::string(title ? title : ""));
    // Any non-null value will do as the handle. gui_read_key tests it, so a window must have been
    // shown before it can read keys.
    if (!w->gui_window) w->gui_window = this;
    return 0;
  }
  void gui_destroy_window(kor::model_window *w) override {
    record("destroy");
    // Steps back to the parent only when the destroyed window was the current one; otherwise the
    // current window stays.
    if (kor::model().current == w) kor::model().current = w->parent;
    w->gui_window = nullptr;
  }
  void gui_window_flags(kor::model_window *, int mode, uint32_t flags, int, int, int) override {
    char b[40];
    std::snprintf(b, sizeof b, "flags %d 0x%x", mode, flags);
    record(b);
  }
  void set_current_window(kor::model_window *w, int) override {
    kor::model().current = kor::model().active = w;
  }
  void gui_resize_screen(int) override { record("resize"); }
  int gui_restore_initial_view(kor::model_window *) override { return 0; }
  const char *gui_window_title(kor::model_window *) override { return ""; }
  int gui_create_control(kor::display_object *o, const char *text, int, int focus) override {
    // The first call for an object logs "create", later ones "display". A null text is logged as
    // "(null)" and leaves the stored text unchanged.
    bool first = !o->control;
    if (first) o->control = new std::string;
    if (text) *static_cast<std::string *>(o->control) = text;
    record(std::string(first ? "create " : "display ") + std::to_string(o->type) + " " +
           (text ? text : "(null)") + (focus ? " focus" : ""));
    return 0;
  }
  int gui_update_control(kor::display_object *o, int mode, uint32_t flags, double row,
                         double column, uint16_t, uint16_t, const char *text) override {
    // An object without a control is skipped and not logged, so an "update" entry proves that the
    // control existed.
    if (!o->control) return 0;
    // A negative row or column means keep the present one. The fraction survives in drow while row
    // is cut: 2.5 gives drow 2.5 and row 2.
    if (row >= 0) o->row = static_cast<int>(o->drow = row);
    if (column >= 0) o->column = static_cast<int>(o->dcolumn = column);
    if (text) *static_cast<std::string *>(o->control) = text;
    // Entries are cut to 79 characters, so a long text is logged only in part, while the control
    // keeps it whole.
    char b[80];
    std::snprintf(b, sizeof b, "update %d mode %d 0x%x %g %g %s", o->type, mode, flags, row,
                  column, text ? text : "(null)");
    record(b);
    return 0;
  }
  void gui_remove_control(kor::display_object *o, int) override {
    record("remove " + std::to_string(o->type));
    // The cast restores the type allocated in gui_create_control, so that the string's destructor
    // runs.
    delete static_cast<std::string *>(o->control);
    // Cleared so that a later gui_create_control counts as a first creation and allocates again.
    o->control = nullptr;
  }
  int gui_control_text(kor::display_object *o, char *buffer, int size) override {
    if (!o->control) return 0;
    std::string& t = *static_cast<std::string *>(o->control);
    std::snprintf(buffer, size, "%s", t.c_str());
    // Returns the number of characters that fitted: a 10-character text read with size 5 copies 4
    // and returns 4.
    return static_cast<int>(std::min<size_t>(t.size(), size - 1));
  }
  void gui_grid_column_property(kor::display_object *, int) override {}
  void *gui_load_picture(const char *) override { return nullptr; }
  void gui_free_picture(void *) override {}
  void gui_mark_row(kor::display_object *, int row) override {
    record("mark " + std::to_string(row));
  }
  void gui_grid_shift_rows(kor::display_object *, int, int, int) override { record("shift"); }
  void gui_grid_clear_rows(kor::display_object *, int, int) override { record("clear rows"); }
  int gui_scroll_percent(kor::display_object *, int percent) override {
    record("scroll " + std::to_string(percent));
    return 0;
  }
  // Field entries are recorded as "edit R,C"; a positive key takes the
  // next of typed into the buffer.
  std::vector<std::string> typed;
  std::function<void(kor::display_object *)> on_edit;  // at each field entry
  int gui_accept_edit(kor::display_object *o, char *buffer, int length, int) override {
    record("edit " + std::to_string(o->row) + "," + std::to_string(o->column));
    // Runs before the key and the text are taken, so the callback can still queue both for this
    // very entry.
    if (on_edit) on_edit(o);
    int k = next_key();
    if (k > 0 && !typed.empty()) {
      // Text longer than the field is cut to length characters; the buffer needs one byte more for
      // the terminator.
      std::snprintf(buffer, length + 1, "%s", typed.front().c_str());
      typed.erase(typed.begin());
    }
    return k;
  }
  int gui_accept_cell(kor::display_object *, int, char *, int, int) override { return next_key(); }
  // Called at each button wait, before the key is read.
  std::function<void(kor::model_window *, uint32_t)> on_wait;
  int gui_accept_button(kor::model_window *w, uint32_t id) override {
    // The window is still up at this point, so a test can inspect its size and buttons before the
    // key answers it.
    if (on_wait) on_wait(w, id);
    return next_key();
  }
  int gui_accept_check(kor::display_object *) override { return next_key(); }
  // For a window not shown, or already destroyed, this gives -1 and leaves the queue untouched.
  int gui_read_key(kor::model_window *w) override { return w->gui_window ? next_key() : -1; }
  void gui_drain_messages() override { record("drain"); }
  void gui_idle_pump() override {}
  int gui_sleep(int) override { return 0; }
  bool pump_waiting() override { return false; }
  void gui_show_caret(kor::model_window *) override {}
  void gui_hide_caret(kor::model_window *) override {}
  void gui_set_caret_pos(kor::model_window *, int, int) override {}
  void gui_status_text(const char *text, int wide, int) override {
    record("status " + std::to_string(wide) + " " + (text ? text : ""));
  }
  void gui_beep() override { record("beep"); }
  void gui_menu_tree(const char *) override {}
  void gui_company_name(const char *, int) override {}
  void gui_background(const char *, int) override {}
  void gui_app_title(const char *t) override { record(std::string("title ") + t); }
  void gui_frame_text(const char *) override {}
  void gui_function_code(const char *) override {}
  void gui_module_code(const char *) override {}
  void gui_progress(int) override {}
  void gui_enable_menu_bar(int) override {}
  void gui_show_toolbar(int) override {}
  void gui_show_status_bar(int) override {}
  // Answers with the colour offered, as if the user had accepted it unchanged.
  uint16_t gui_choose_colour(uint16_t c) override { return c; }
  int gui_screen_metric(int) override { return 0; }
  void foreground_child(int) override {}
};

// Message boxes recorded as "box <title>|<text>".
class BoxScreen : public kor::ModelScreen {
 public:
  std::vector<std::string> boxes;
  void message_box(const char *title, const char *text) override {
    boxes.push_back(std::string(title) + "|" + text);
  }
};

// The screen and the bridge are members, so they are still alive while TearDown frees the windows
// that refer to them.
struct ScreenModel : testing::Test {
  kor_test::RecordingServices rec;  // the throwing end hook, a manual clock
  BoxScreen screen;
  RecordingBridge bridge;
  kor::GuiBridge *old_bridge = nullptr;

  void SetUp() override {
    kor::set_screen(&screen);
    // The previous bridge is kept for TearDown to put back.
    old_bridge = kor::set_bridge(&bridge);
    kor::reset_keys();
    kor::reset_input();
    kor::batch_log_reset();
  }
  void TearDown() override {
    // Must come before the old bridge is restored: the controls hold strings made by this bridge,
    // and only its gui_remove_control knows how to free them.
    kor::free_root_window();
    kor::batch_log_reset();
    // Alarm state is global, so a time or handler left by one test would carry over into the next.
    kor::alarm_set(0);
    kor::alarm_handler_set(nullptr);
    kor::set_bridge(old_bridge);
  }
  // Creates the window and shows it at once, because an unshown window reads no keys.
  kor::model_window *window(int height = 10, int width = 40, int row = 0, int column = 0,
                            uint32_t flags = 0) {
    kor::model_window *w = kor::new_window(nullptr, flags, height, width, row, column);
    kor::show_window(w, "");
    return w;
  }
  // The window's objects, oldest first, as "type row,column hxw".
  static std::vector<std::string> objects(const kor::model_window *w) {
    // Height comes before width: type 2 at row 1, column 5, one high and ten wide reads "2 1,5
    // 1x10".
    std::vector<std::string> out;
    for (const kor::display_object *o = w->oldest; o; o = o->newer)
      out.push_back(std::to_string(o->type) + " " + std::to_string(o->row) + "," +
                    std::to_string(o->column) + " " + std::to_string(o->height) + "x" +
                    std::to_string(o->width));
    return out;
  }
};
