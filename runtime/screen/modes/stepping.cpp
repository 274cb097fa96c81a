// Stepping the screen's query one record forward or back, with the review
// area's current row kept in step, and the messages at the ends of the list.
#include <string>

#include "runtime/base/messages/messages.h"
#include "runtime/base/services/screen.h"
#include "runtime/data/file_driver.h"
#include "runtime/data/objects/objects.h"
#include "runtime/data/objects/records.h"
#include "runtime/interp/select/screen_query.h"
#include "runtime/screen/entry/entry.h"
#include "runtime/screen/io.h"
#include "runtime/screen/modes/modes.h"
#include "runtime/screen/statements/display.h"

namespace kor {

namespace ot = optab;
namespace pr = optab::proc;

namespace {

constexpr uint32_t kScrollLogReads = 0x400000;

// One fetch in a direction of the query's order (1 next, 2 previous):
// true with the row given to the program.
bool fetch_step(int direction) { return fetch_row(direction) == 0; }

bool last_step_moved = false;

int opposite(int direction) { return direction == sel_next ? sel_previous : sel_next; }

// The review area's index moved by one entry, scrolling at its ends.
void move_index(uint32_t proc, ScreenFrame& f, bool forward) {
  ot::Rec p = proc_rec(proc);
  int rows = static_cast<int>(p.get(pr::review_rows));
  if (forward) {
    if (++f.review_entry < rows) return;
    f.review_entry = 0;
    review_delete_entry(proc);
    f.review_entry = static_cast<int16_t>(rows - 1);
    return;
  }
  if (--f.review_entry >= 0) return;
  review_insert_entry(proc, false);
  f.review_entry = 0;
}

// One step: forward for review_next, back for review_previous; user_step
// shows the end-of-list message and acts on a pending restart.
int step(uint32_t proc, bool forward, bool user_step) {
  ScreenFrame *f = screen_top();
  SelQuery *q = f ? static_cast<SelQuery *>(f->query) : nullptr;
  last_step_moved = false;
  if (!q) return 0;
  ot::Rec p = proc_rec(proc);
  uint32_t review = p.get(pr::review_flags);
  bool bottom_up = review & pr::bottom_to_top;
  int state = sel_status(q);
  if (bottom_up && (state == 1 || state == -1)) state = -state;
  int direction = (forward != bottom_up) ? sel_next : sel_previous;
  bool moved = fetch_step(direction);
  last_step_moved = moved;
  if (!moved) {
    if (user_step) {
      forward ? show_at_end(proc) : show_at_start(proc);
      if (q->flags & qf_restart_at_end) return reselect_review(*f, 0);
    } else if (read_fault(iserrno)) {
      // A record that cannot be read is told of on any step.
      forward ? show_at_end(proc) : show_at_start(proc);
    }
    if (state == 0) fetch_step(opposite(direction));  // back onto the row it was on
  }
  if (review & pr::review) unmark_current_row(*f);
  // The index follows a real move from a row (or from past the end).
  bool from_row = state == 0 || state == (forward ? 1 : -1);
  if ((review & pr::review) && moved && from_row) move_index(proc, *f, forward);
  return sel_status(q) == 0 ? 1 : 0;
}

// The message of a beginning of the list reached after a find.
// The message at the beginning of a list, and the reposition menu after a find.
void beginning_of_list(ScreenFrame& f, const ot::Rec& p) {
  uint32_t primary = p.get(pr::primary);
  if (!primary || (object_info(primary).obj_flags & kScrollLogReads)) message_line(get_msg(10006));
  const SelQuery *q = static_cast<const SelQuery *>(f.query);
  if (q && (q->flags & qf_log_restarted)) reposition_menu(f);
}

}  // namespace

void set_review_scroll(uint32_t proc, int percent) {
  ScreenFrame *f = screen_top();
  if (!f || !f->window || !proc) return;
  ot::Rec p = proc_rec(proc);
  uint32_t review = p.get(pr::review_flags);
  if (!(review & pr::review)) return;
  model_window *w = as_model(f->window);
  uint8_t type = (review & pr::data_grid) ? OBJ_GRID : OBJ_REGION;
  display_object *area =
      find_display_object_at(w, type, p.get(pr::unit_number) + 1, -1, -1, 0, 0, 0);
  if (area) set_region_scroll(w, area, percent);
}

bool review_moved() { return last_step_moved; }

std::string end_of_list_text(int status, const char *plain) {
  switch (status) {
    case 0: case 110: case 111: case -1:
      return plain;
    case 10000:
      return get_msg(10004);
    case 10002:
      return get_msg(10005);
    default: {
      // The status's own description, without its class and number.
      std::string text = io_error_text(status);
      size_t dash = text.find(" - ");
      if (dash != std::string::npos) text.erase(0, dash + 3);
      return std::string(plain) + " (" + text + ")";
    }
  }
}

int review_next(uint32_t proc) { return step(proc, true, true); }
int review_previous(uint32_t proc) { return step(proc, false, true); }
int review_first(uint32_t proc) { return step(proc, true, false); }

void show_at_start(uint32_t proc) {
  int status = iserrno;
  ScreenFrame *f = screen_top();
  if (status == 10004 && f) {
    beginning_of_list(*f, proc_rec(proc));
    status = 0;
  }
  message_line(end_of_list_text(status, get_msg(1)).c_str());
  set_review_scroll(proc, 1);
}

void show_at_end(uint32_t proc) {
  message_line(end_of_list_text(iserrno, get_msg(2)).c_str());
  set_review_scroll(proc, 100);
}

}  // namespace kor
