// The database-state notice of the file server: shown when the state
// differs from the one shown last, and always while the database is locked.
#include <string>

#include "runtime/base/messages/messages.h"
#include "runtime/base/services/screen.h"
#include "runtime/interp/load/loader.h"
#include "runtime/interp/load/loader_internal.h"

namespace kor {

using namespace loader;

namespace {
int shown_state = 0;
}

int show_db_state(int state, const std::string& reason) {
  if (state == shown_state && state != 1) return 0;
  shown_state = state;
  ScreenServices& s = screen();
  bool with_reason = !reason.empty() && state != 0;
  screen_window *w = s.new_window(nullptr, 0x800, with_reason ? 7 : 6, 79, with_reason ? 16 : 17, 0);
  if (!w) {
    show("Error allocating window");
    return -1;
  }
  s.show_window(w, "");
  s.beep();
  s.draw_box(w, 2, 0, 0, w->height, w->width);
  int result = 0;
  if (state == 2) {
    s.print_at(w, 0, 2, 2, get_msg(10068));
    s.print_at(w, 0, 3, 2, get_msg(10069));
  } else if (state != 0) {
    s.print_at(w, 0, 2, 2, get_msg(10071));
    s.print_at(w, 0, 3, 2, get_msg(10072));
    result = -1;
  } else {
    s.print_at(w, 0, 2, 2, get_msg(10073));
  }
  if (with_reason) s.print_at(w, 0, 4, 2, (get_msg(10070) + reason.substr(0, 60)).c_str());
  s.wait_acknowledge(w);
  s.free_window(w);
  s.flush_screen();
  return result;
}

}  // namespace kor
