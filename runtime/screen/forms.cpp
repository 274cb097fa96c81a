// Entry forms in text windows: the fields drawn as input fields, entered
// one after the other (in list order, or freely by screen place when
// correcting), each value checked, and the form accepted by End.
#include <cstdlib>
#include <cstring>

#include "runtime/base/messages/messages.h"
#include "runtime/screen/dialogs.h"
#include "runtime/screen/io.h"
#include "runtime/screen/keys.h"

namespace kor {

namespace {

// Runs an entry form over an array of fields. dialog_form_entry draws them, reads the current one
// through enter_field, checks its value and picks the next index, until the index passes the end
// or the user leaves. Display objects are not kept in the fields but found again by row and
// column, so each field needs a place of its own. Once the accept switch is set, the loop stops
// reading fields that have a check and just checks them, which is how End accepts the rest of the
// form.
bool accept_switch = false;

int lines_of(const dialog_field& f) { return f.lines > 0 ? f.lines : 1; }
// Without an input length one column of the width is held back: a width of 21 takes 20 characters.
int length_of(const dialog_field& f) { return f.input_length > 0 ? f.input_length : f.width - 1; }
// A null enable pointer or a value above 0 lets the field be entered; 0 shows the value but passes
// the field over; below 0 passes it over and keeps its value off the screen.
bool hidden(const dialog_field& f) { return f.enable && *f.enable < 0; }
bool enabled(const dialog_field& f) { return !f.enable || *f.enable > 0; }

display_object *object_of(model_window *w, const dialog_field& f) {
  display_object *o = find_display_object(w, OBJ_FIELD, 0, f.row, f.column);
  // The object found must start exactly at the field's place, or a neighbour could be changed in
  // its stead.
  return o && o->row == f.row && o->column == f.column ? o : nullptr;
}

// The field's display after a move: a one-line field shows its value, a
// multi-line one gives its value back from the control.
void refresh_field(model_window *w, dialog_field& f) {
  display_object *o = object_of(w, f);
  if (!o || !f.value) return;
  // The size passed counts the closing zero, so the value buffer must hold length_of(f) + 1
  // characters.
  if (lines_of(f) > 1)
    get_display_text(o, f.value, length_of(f) + 1);
  else if (!hidden(f))
    change_display_object(o, 0, 0, -1, -1, f.value);
}

const char *help_of(dialog_field& f) {
  if (!f.help && f.help_message > 0) f.help = get_msg(f.help_message);
  return f.help ? f.help : "";
}

// The value as entered: cut at the length, trailing blanks and controls gone.
void trim_value(char *value, int length) {
  // This writes one place past the text, so the buffer needs room for it. A value of nothing but
  // blanks ends as an empty string.
  value[length] = 0;
  while (length > 0 && static_cast<unsigned char>(value[length - 1]) <= 32) value[--length] = 0;
}

// Reading order: -1 before, 1 after, 0 the same place.
int order(const dialog_field& a, const dialog_field& b) {
  if (a.row != b.row) return a.row < b.row ? -1 : 1;
  if (a.column != b.column) return a.column < b.column ? -1 : 1;
  return 0;
}

// The nearest enabled field on an earlier (direction -1) or later (1) row,
// closest in column; else, wrapping, one on the far row (the lowest going
// up, the highest going down), closest in column.
int field_by_row(dialog_field *fields, int count, int current, int direction) {
  const dialog_field& c = fields[current];
  int near = -1, far = -1;
  // The lower rank wins, and column distance decides between equal ranks. With both equal the
  // field earlier in the list stays, since the comparison is strict.
  auto closer = [&](int best, int i, int rank_best, int rank_i) {
    if (best < 0 || rank_i != rank_best) return best < 0 || rank_i < rank_best;
    return std::abs(fields[i].column - c.column) < std::abs(fields[best].column - c.column);
  };
  for (int i = 0; i < count; ++i) {
    if (i == current || !enabled(fields[i])) continue;
    // The distance is positive just in the wanted direction: from row 5 going up, row 3 gives (3 -
    // 5) * -1 = 2 and row 7 gives -2. A field on the same row gives 0, so it can be reached
    // through the wrap but not as the nearest.
    int d = (fields[i].row - c.row) * direction;
    if (d > 0 && closer(near, i, near < 0 ? 0 : (fields[near].row - c.row) * direction, d))
      near = i;
    // The sign makes one comparison serve both ways: going up, rows 2 and 9 rank -2 and -9, so row
    // 9 wins; going down, row 2 does.
    if (closer(far, i, far < 0 ? 0 : fields[far].row * direction, fields[i].row * direction))
      far = i;
  }
  return near >= 0 ? near : far >= 0 ? far : current;
}

}  // namespace

// Gives the switch itself, not a copy, so code called during the entry can set it. A value set
// before dialog_form_entry is lost, because the entry starts by clearing it.
bool& form_accept_switch() { return accept_switch; }

void draw_form_fields(model_window *w, dialog_field *fields, int count) {
  for (int i = 0; i < count; ++i) {
    dialog_field& f = fields[i];
    display_object *o = object_of(w, f);
    // An object that is already there is updated and not made again, so the form can be redrawn at
    // any time during the entry.
    if (o) {
      if (!hidden(f) && lines_of(f) <= 1 && f.value) change_display_object(o, 0, 0, -1, -1, f.value);
      continue;
    }
    o = new_display_object(OBJ_FIELD, w, 0, 0, lines_of(f), f.width - 1, f.row, f.column);
    if (o) set_display_text(o, hidden(f) || !f.value ? "" : f.value, 0);
  }
}

// Wraps round in reading order: with fields at (1,5), (1,30) and (3,5), the one after (1,30) is
// (3,5), and after (3,5) comes (1,5). A sole field gives back its own index.
int dialog_next_field(dialog_field *fields, int count, int current) {
  int best = -1, first = -1;
  for (int i = 0; i < count; ++i) {
    if (i == current) continue;
    if (first < 0 || order(fields[i], fields[first]) < 0) first = i;
    if (order(fields[i], fields[current]) > 0 && (best < 0 || order(fields[i], fields[best]) < 0))
      best = i;
  }
  return best >= 0 ? best : first >= 0 ? first : current;
}

int dialog_prev_field(dialog_field *fields, int count, int current) {
  int best = -1, last = -1;
  for (int i = 0; i < count; ++i) {
    if (i == current) continue;
    // The >= lets the later of two fields at the same place win, the mirror of the strict < in
    // dialog_next_field.
    if (last < 0 || order(fields[i], fields[last]) >= 0) last = i;
    if (order(fields[i], fields[current]) < 0 && (best < 0 || order(fields[i], fields[best]) >= 0))
      best = i;
  }
  return best >= 0 ? best : last >= 0 ? last : current;
}

int dialog_field_above(dialog_field *fields, int count, int current) {
  return field_by_row(fields, count, current, -1);
}

int dialog_field_below(dialog_field *fields, int count, int current) {
  return field_by_row(fields, count, current, 1);
}

int dialog_field_at_mouse(model_window *w, dialog_field *fields, int count, int current) {
  // Clicks come in screen coordinates and field places are relative to the window.
  int row = input().click_row - w->row, column = input().click_column - w->column;
  for (int i = 0; i < count; ++i) {
    const dialog_field& f = fields[i];
    if (row >= f.row && row < f.row + lines_of(f) && column >= f.column &&
        column < f.column + f.width)
      return i;
  }
  return current;
}

// The previous enabled field in list order, or the current one.
static int previous_in_list(dialog_field *fields, int current) {
  for (int i = current - 1; i >= 0; --i)
    if (enabled(fields[i])) return i;
  return current;
}

// Enters one field; the input's result.
static int enter_field(model_window *w, dialog_field& f, int options, bool show_help) {
  ScreenState& s = screen_state();
  if (show_help) s.input_help_line = help_of(f);
  if (lines_of(f) <= 1) {
    display_object *o = object_of(w, f);
    if (o) set_display_text(o, f.value, 1);
  }
  // Set just for a field with a help key of its own, since the loop handles KEY_HELP itself for
  // such a field, and cleared again so that later input is not affected.
  input().help_pass = static_cast<bool>(f.help_key);
  int r = input_field(w, 0, f.row, f.column, f.value, length_of(f), options, lines_of(f),
                      f.width - 1);
  input().help_pass = false;
  return r;
}

// Gives KEY_ESCAPE when the user leaves, KEY_PAGE_DOWN when the form ends with the switch set, and
// 0 when the last field is passed without it. With no field to enter it gives 0 at once.
int dialog_form_entry(model_window *w, dialog_field *fields, int count, int entry_mode) {
  draw_form_fields(w, fields, count);
  accept_switch = false;
  int current = 0, last_entered = -1;
  while (current < count) {
    int next = current + 1;
    dialog_field& f = fields[current];
    if (!enabled(f) || !f.value) {
      current = next;
      continue;
    }
    int options = IN_KEEP_TEXT;
    if (entry_mode && !f.check) {
      // In entry mode a field without a check is read even after End: the switch is taken back
      // here so that acceptance cannot skip a mandatory field.
      accept_switch = false;
      options = IN_MANDATORY;
    }
    bool to_check = true;
    if (!accept_switch) {
      int r = enter_field(w, f, options, current != last_entered);
      last_entered = current;
      to_check = false;
      if (r > 0) {
        trim_value(f.value, r);
        input_state& in = input();
        if (in.pending_flags & (PK_END | PK_OK)) {
          // The flags are used up here; left set, they would still be pending at the next input.
          in.pending_flags &= ~(PK_END | PK_OK);
          accept_switch = true;
        }
        to_check = true;
      } else if (r == 0) {
        to_check = true;
      } else if (r == KEY_ESCAPE || r == KEY_PAGE_UP) {
        refresh_field(w, f);
        return KEY_ESCAPE;
      } else if (entry_mode && (r == KEY_BACK_TAB || r == KEY_LEFT || r == KEY_UP) &&
                 previous_in_list(fields, current) != current) {
        // In entry mode the back keys go to the previous enabled field in list order. On the first
        // such field this branch is not taken and the key ends in the beep below.
        next = previous_in_list(fields, current);
      } else if (r == KEY_END || r == KEY_PAGE_DOWN) {
        accept_switch = true;
        to_check = true;
      } else if (!entry_mode && r == KEY_UP) {
        next = dialog_field_above(fields, count, current);
      } else if (!entry_mode && r == KEY_DOWN) {
        next = dialog_field_below(fields, count, current);
      } else if (!entry_mode && (r == KEY_LEFT || r == KEY_BACK_TAB)) {
        next = dialog_prev_field(fields, count, current);
      } else if (!entry_mode && r == KEY_RIGHT) {
        next = dialog_next_field(fields, count, current);
      } else if ((r == KEY_HELP || r == KEY_DOUBLE_CLICK) && f.help_key) {
        int h = f.help_key(current);
        draw_form_fields(w, fields, count);
        // A result of 0 or -1 stays on the field unchecked; another result counts as an entry, so
        // the value is checked and the form moves on.
        if (h == 0 || h == -1) next = current;
        else to_check = true;
      } else if (r == KEY_FOCUS_MOVED || r == KEY_CLICK) {
        next = entry_mode ? current : dialog_field_at_mouse(w, fields, count, current);
      } else {
        beep();
        next = current;
      }
    }
    // Cursor keys and the mouse leave a field without a check; a value entered, an empty input and
    // End go through it.
    if (to_check) {
      int c = f.check ? f.check(f.value) : 0;
      // From the check, 0 goes on, 2 accepts the form, and 3 or more redraws all the fields and
      // goes on. Other results hold the entry on this field and take back the acceptance.
      if (c >= 3) {
        draw_form_fields(w, fields, count);
      } else if (c == 2) {
        accept_switch = true;
      } else if (c != 0) {
        bool was = accept_switch;
        accept_switch = false;
        next = current;
        if (!was) message_line(kDataMandatory);
      }
    }
    refresh_field(w, f);
    current = next;
  }
  return accept_switch ? KEY_PAGE_DOWN : 0;
}

}  // namespace kor
