// The end of a field entry: clicks, focus moves and ending keys by the
// table of what keeps the typed text.
#include "gui/records/entry_end.h"

#include <algorithm>
#include <cstring>

#include "runtime/screen/io.h"
#include "runtime/screen/keys.h"

namespace kor::frontend {

namespace {

// The end keys whose typed text is kept (the window may keep more).
bool keeps_text(int r, const model_window *w) {
  // The mask accepts codes 0x8000 to 0xffff: 0x8123 gives 0x8000, but 0x18123 gives 0x18000 and
  // fails.
  if (r == KEY_PAGE_DOWN || r == KEY_END || r == KEY_DOWN || (r & 0xffff8000) == 0x8000)
    return true;
  bool nav = r == KEY_LEFT || r == KEY_RIGHT || r == KEY_UP || r == KEY_BACK_TAB;
  return nav && (w->flags & WIN_KEEP_TYPED);
}

// Asked only after keeps_text has refused the key, so the four moving keys restore the old text
// only in windows without WIN_KEEP_TYPED.
bool restores(int r) {
  return r == KEY_ESCAPE || r == KEY_PAGE_UP || r == KEY_LEFT || r == KEY_RIGHT || r == KEY_UP ||
         r == KEY_BACK_TAB;
}

}  // namespace

// Returns either the count of characters put in buffer, which gets no closing NUL, or the code of
// the key that ended the entry.
int end_field_entry(const field_entry_end& a, const std::string& start, std::string& text,
                    char *buffer) {
  input_state& in = input();
  model_window *w = a.field->window;
  display_object *m = a.moved_to;
  uint32_t e = a.events;
  if (e & EV_SKIPPED) return KEY_BUTTON;
  int r = 0;
  if ((e & (EV_CLICKED | EV_FOCUS_IN)) && m && m != a.field) {
    // Object positions are relative to the window: row 3 in a window at row 10 is stored as 13.
    in.click_row = m->row + w->row;
    in.click_column = m->column + w->column;
    in.click_id = m->id;
    r = m->type == OBJ_BUTTON ? KEY_BUTTON : KEY_CLICK;
    bool ok_button = r == KEY_BUTTON && m->id == kOkButtonId;
    if (!(w->flags & WIN_KEEP_TYPED) && !ok_button) {
      if (a.one_row) text = start;
      return r;
    }
  } else if (e & EV_SPECIAL) {
    r = get_key();
    if (!keeps_text(r, w)) {
      if (a.one_row && restores(r)) text = start;
      return r;
    }
  }
  int n;
  if (text.empty()) {
    // A field that was emptied reports one blank, since a count of 0 stands for no change.
    n = start.empty() ? 0 : 1;
    if (n) buffer[0] = ' ';
  } else if ((!(a.flags & IN_REPORT_UNCHANGED) && text == start) ||
             ((a.flags & IN_ROW_NAVIGATION) && r == KEY_DOWN && text == start)) {
    n = 0;
  } else {
    n = std::min<int>(static_cast<int>(text.size()), std::max(a.length, 0));
    std::memcpy(buffer, text.data(), static_cast<size_t>(n));
  }
  if (r == 0) return n;
  // Without new text the key itself is the result; otherwise the text goes first and the key is
  // left pending.
  if (n == 0) return r;
  if (r == KEY_BUTTON && in.click_id == kCancelButtonId) return KEY_ESCAPE;
  if (r == KEY_BUTTON && in.click_id == kOkButtonId)
    in.pending_flags |= PK_OK;
  else
    record_pending_key(r);
  return n;
}

}  // namespace kor::frontend
