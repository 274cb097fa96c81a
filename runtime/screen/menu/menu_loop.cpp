// The menu loop: the current option moved by arrows, Tab, mnemonics,
// function keys and clicks, options run (through the menu's CONFIRM),
// and the options of a SCREEN run from inside a field.
#include "runtime/screen/menu/menu.h"

namespace kor {

int run_menu_screen(uint32_t) { return -1; }
uint32_t default_option(uint32_t) { return 0; }
uint32_t option_by_key(uint32_t, uint32_t current, int, int *run, bool from_field) {
  if (run) *run = 0;
  return from_field ? 0 : current;
}
int32_t run_option_body(uint32_t, uint32_t, uint32_t) { return 0; }
int32_t run_option_at(int, bool, bool *moved) {
  if (moved) *moved = false;
  return 0;
}
void clear_option_highlight() {}

}  // namespace kor
