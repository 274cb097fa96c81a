// The engine's process-wide switches: the GUI front end's, the saved
// escape flag and the in-screen write flag.
#include "runtime/screen/record/record_entry.h"

namespace kor {

namespace {
struct GuiSwitches {
  bool menu_tree = false, behaviour_a = false, behaviour_b = false;
};
GuiSwitches& gui() {
  static GuiSwitches g;
  return g;
}
}  // namespace

void set_gui_mode() { gui() = {true, true, true}; }
bool gui_menu_tree() { return gui().menu_tree; }

int16_t& saved_escape_flag() {
  static int16_t flag = 0;
  return flag;
}

bool& in_screen_write() {
  static bool flag = false;
  return flag;
}

}  // namespace kor
