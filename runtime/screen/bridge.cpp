// The installed bridge, the operations the runtime itself answers, and the
// bridge of a program without a front end.
#include "runtime/screen/bridge.h"

#include "runtime/base/services/gui.h"
#include "runtime/base/services/screen.h"
#include "runtime/screen/keys.h"

namespace kor {

// How long, in milliseconds, a program started in the background keeps the focus from being taken.
static constexpr int64_t kFocusHoldMs = 5000;

static child_program_state children;
child_program_state& child_programs() { return children; }

// The key goes into the runtime's own key ring, so a front end that does not override this still
// feeds the normal key readers.
void GuiBridge::queue_key(int key) { put_key(key, 0); }

bool GuiBridge::type_to_focus(const std::vector<int>&) { return false; }

// The warning flag has no effect in this default; an override can make use of it.
void GuiBridge::macro_message(const char *text, bool) { screen().message_box("KORVEL", text); }

// A start time of 0 means nothing holds the focus. With a start at 10000, a call at 14999 is
// refused and one at 15000 allowed. That call also clears the start, so later ones pass without
// asking the clock; a refusal leaves it in place.
bool GuiBridge::may_take_focus() {
  if (children.background_start_ms == 0) return true;
  if (gui().clock_ms() - children.background_start_ms < kFocusHoldMs) return false;
  children.background_start_ms = 0;
  return true;
}

namespace {

// No front end: windows "show", nothing is drawn, every read gives -1.
class NoFrontEnd : public GuiBridge {
 public:
  int gui_show_window(model_window *, const char *, int) override { return 0; }
  void gui_destroy_window(model_window *w) override {
    // The parent takes over before the window's link is cleared, and becomes active as well as
    // current. When another window is current, both stay as they are.
    if (model().current == w) set_current_window(w->parent, 0);
    w->gui_window = nullptr;
  }
  void gui_window_flags(model_window *, int, uint32_t, int, int, int) override {}
  void set_current_window(model_window *w, int) override {
    // The model is kept right even though nothing is drawn, because runtime code reads the current
    // window from it.
    model().current = model().active = w;
  }
  void gui_resize_screen(int) override {}
  int gui_restore_initial_view(model_window *) override { return 0; }
  // An empty string, not null, so the result can be read like any title.
  const char *gui_window_title(model_window *) override { return ""; }
  int gui_create_control(display_object *, const char *, int, int) override { return -1; }
  int gui_update_control(display_object *, int, uint32_t, double, double, uint16_t, uint16_t,
                         const char *) override {
    return 0;
  }
  // The link is cleared so that the object no longer claims to have a control.
  void gui_remove_control(display_object *o, int) override { o->control = nullptr; }
  int gui_control_text(display_object *, char *, int) override { return 0; }
  void gui_grid_column_property(display_object *, int) override {}
  void *gui_load_picture(const char *) override { return nullptr; }
  void gui_free_picture(void *) override {}
  void gui_mark_row(display_object *, int) override {}
  void gui_grid_shift_rows(display_object *, int, int, int) override {}
  void gui_grid_clear_rows(display_object *, int, int) override {}
  int gui_scroll_percent(display_object *, int) override { return 0; }
  int gui_accept_edit(display_object *, char *, int, int) override { return -1; }
  int gui_accept_cell(display_object *, int, char *, int, int) override { return -1; }
  int gui_accept_button(model_window *, uint32_t) override { return -1; }
  int gui_accept_check(display_object *) override { return -1; }
  int gui_read_key(model_window *) override { return -1; }
  void gui_drain_messages() override {}
  void gui_idle_pump() override {}
  int gui_sleep(int) override { return 0; }
  // False is the sign that the application is quitting, so a reader waiting on an empty ring has
  // no reason to wait for keys that cannot come.
  bool pump_waiting() override { return false; }
  void gui_show_caret(model_window *) override {}
  void gui_hide_caret(model_window *) override {}
  void gui_set_caret_pos(model_window *, int, int) override {}
  void gui_status_text(const char *, int, int) override {}
  void gui_beep() override {}
  void gui_menu_tree(const char *) override {}
  void gui_company_name(const char *, int) override {}
  void gui_background(const char *, int) override {}
  void gui_app_title(const char *) override {}
  void gui_frame_text(const char *) override {}
  void gui_function_code(const char *) override {}
  void gui_module_code(const char *) override {}
  void gui_progress(int) override {}
  void gui_enable_menu_bar(int) override {}
  void gui_show_toolbar(int) override {}
  void gui_show_status_bar(int) override {}
  uint16_t gui_choose_colour(uint16_t) override { return 0; }
  int gui_screen_metric(int) override { return 0; }
  void foreground_child(int) override {}
};

NoFrontEnd no_front_end;
// Null means that no front end is installed; it is not owned here.
GuiBridge *current = nullptr;

}  // namespace

// The fallback is chosen at each call, so the reference is valid before the first set_bridge, but
// one kept across a set_bridge still names the old bridge.
GuiBridge& bridge() { return current ? *current : no_front_end; }

// Gives the bridge that was installed, null if there was none, so passing the result back restores
// the earlier state. Nothing is deleted: the caller keeps the bridge alive while it is installed.
// Null brings the fallback back.
GuiBridge *set_bridge(GuiBridge *b) {
  GuiBridge *old = current;
  current = b;
  return old;
}

}  // namespace kor
