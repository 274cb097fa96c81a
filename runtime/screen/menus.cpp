// Menus, button rows and menu bars: menu items laid out and drawn as
// buttons, hot-key letters from their labels, neighbours by screen place,
// and the three choosers that wait on them.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/base/install/user.h"
#include "runtime/base/messages/messages.h"
#include "runtime/screen/dialogs.h"
#include "runtime/screen/io.h"
#include "runtime/screen/keys.h"

namespace kor {

namespace {

// Automatic places start here.
constexpr int kAutoRow = 21, kAutoColumn = 1;

// Written by button_row_select and menu_bar_select before they wait, and reached from outside
// through last_current_item(). menu_select leaves it alone.
int last_current = 0;

const char *label_of(menu_item& item) {
  // The message text is fetched once and kept in the item. The "" below lets callers walk the
  // result without a null test.
  if (!item.label) item.label = get_msg(static_cast<int>(item.label_message));
  return item.label ? item.label : "";
}

const char *help_of(menu_item& item) {
  // A message number below 1 means the item has no help line.
  if (!item.help && item.help_message >= 1) item.help = get_msg(static_cast<int>(item.help_message));
  return item.help ? item.help : "";
}

// The position of the label's marker letter, or -1: an ampersand before
// neither a blank nor a second ampersand.
int marker_at(const char *label) {
  // In "R&&D &Go" the doubled ampersand at 1 and 2 is skipped as a pair and the result is 6, the
  // place of the 'G'. Without the extra step, the second '&' would be taken for a marker before
  // the 'D'.
  for (int i = 0; label[i]; ++i) {
    if (label[i] != '&') continue;
    if (label[i + 1] == '&') {
      ++i;
      continue;
    }
    if (label[i + 1] && label[i + 1] != ' ') return i + 1;
  }
  return -1;
}

// The cast keeps characters above 127 from reaching toupper as negative values, which it isn't
// defined for.
int upper(int c) { return std::toupper(static_cast<unsigned char>(c)); }

// The item's letter: its hot key, else its first non-blank character.
int letter_of(menu_item& item) {
  // The marker isn't searched for here: draw_menu_items stores its letter in hot_key, in upper
  // case, so the items have to be laid out before their marked letters work.
  if (item.hot_key) return item.hot_key;
  const char *l = label_of(item);
  while (*l == ' ') ++l;
  return *l ? upper(*l) : 0;
}

// Reading order: -1 when a stands before b, 1 after, 0 at the same place.
int reading_order(const menu_item& a, const menu_item& b) {
  if (a.row != b.row) return a.row < b.row ? -1 : 1;
  if (a.column != b.column) return a.column < b.column ? -1 : 1;
  return 0;
}

void refresh(model_window *w) { screen().refresh_window(w); }

// The first visible item at or after `from`, or -1.
int first_visible(menu_item *items, int count, int from) {
  // A negative start counts as 0. There is no wrapping, so items before the start are not tried.
  for (int i = from < 0 ? 0 : from; i < count; ++i)
    if (item_visible(items[i])) return i;
  return -1;
}

// The next (step 1) or previous (-1) visible item in list order, wrapping.
int step_in_list(menu_item *items, int count, int current, int step) {
  for (int n = 1; n <= count; ++n) {
    // Adding count again after the first remainder keeps a backward step in range: with 4 items,
    // from 0 by -1, -1 % 4 is -1 and the result is 3. At n equal to count the index is current
    // itself.
    int i = ((current + step * n) % count + count) % count;
    if (item_visible(items[i])) return i;
  }
  return current;
}

// The layout step of every chooser: the first item the user may see, and
// all items drawn.  -1 when none may be seen.
int lay_out(model_window *w, menu_item *items, int count, int current, int centred,
            int minimum, bool with_current = true) {
  current = first_visible(items, count, current);
  // This also gives the items their places and hot-key letters, which the key handling of the
  // choosers relies on. The index passed is -1 when no item is to be highlighted, as for the menu
  // bar.
  draw_menu_items(w, items, count, with_current ? current : -1, centred, minimum);
  return current;
}

// Draws the current item as current, the one drawn before as normal.
void show_current(model_window *w, menu_item *items, int& drawn, int current, int centred,
                  int minimum) {
  // drawn is the caller's record of the highlighted item, -1 for none. It is updated here so that
  // the next call knows which item to set back to normal.
  if (drawn >= 0 && drawn != current) draw_menu_item(w, items, drawn, ITEM_NORMAL, centred, minimum);
  if (current >= 0) draw_menu_item(w, items, current, ITEM_CURRENT, centred, minimum);
  drawn = current;
}

int choose(model_window *w, menu_item *items, int drawn, int index, int centred, int minimum) {
  if (drawn >= 0 && drawn != index) draw_menu_item(w, items, drawn, ITEM_NORMAL, centred, minimum);
  draw_menu_item(w, items, index, ITEM_CHOSEN, centred, minimum);
  // The chooser returns right after this and doesn't pass through wait_on again, so the chosen
  // look has to be put on the screen here.
  refresh(w);
  return index;
}

int wait_on(model_window *w, menu_item& item) {
  refresh(w);
  // Going through uint16_t stops a negative key code from being sign-extended: -1 becomes 0xFFFF,
  // the same id draw_menu_item gives the button.
  return input_button(w, static_cast<uint32_t>(static_cast<uint16_t>(item.key_code)));
}

}  // namespace

// A reference, so a caller can also set the remembered item.
int& last_current_item() { return last_current; }

// A level equal to the item's minimum is enough.
bool item_visible(const menu_item& item) { return item.min_level <= user_profile().security_level; }

int menu_label_width(const char *label) {
  return static_cast<int>(menu_label_shown(label).size());
}

std::string menu_label_shown(const char *label) {
  // Pairs become one ampersand and the marker disappears: "R&&D" gives "R&D" and "&Save" gives
  // "Save". An ampersand at the end or before a blank stays. A null label gives an empty string.
  std::string out;
  if (!label) return out;
  for (int i = 0; label[i]; ++i) {
    if (label[i] == '&' && label[i + 1] == '&') {
      out += '&';
      ++i;
    } else if (label[i] == '&' && label[i + 1] && label[i + 1] != ' ') {
      continue;  // the marker itself
    } else {
      out += label[i];
    }
  }
  return out;
}

void draw_menu_items(model_window *w, menu_item *items, int count, int current, int centred,
                     int minimum) {
  int auto_row = kAutoRow, auto_column = kAutoColumn;
  for (int i = 0; i < count; ++i) {
    menu_item& item = items[i];
    const char *label = label_of(item);
    int width = menu_label_width(label);
    // A negative row asks for an automatic place. It is written back to the item, so later calls
    // find a fixed place and don't move the item.
    if (item.row < 0) {
      // With a window at column 0 and 80 wide, a label of 10 still fits at column 69 (79 < 80),
      // while at 70 it starts the next row.
      if (auto_column + width >= w->column + w->width) {
        ++auto_row;
        auto_column = 1;
      }
      item.row = static_cast<int16_t>(auto_row);
      item.column = static_cast<int16_t>(auto_column);
    } else {
      // An item with its own place also moves the running position, so automatic items after it
      // continue on its row, to its right.
      auto_column = item.column;
    }
    int at = marker_at(label);
    // Worked out again on each layout and 0 when the label has no marker; letter_of then falls
    // back to the first non-blank character.
    item.hot_key = at < 0 ? 0 : static_cast<uint8_t>(upper(label[at]));
    // An item the user may not see gets no button but still has its place and letter set, and its
    // width still counts, which leaves a gap in an automatic row.
    if (item_visible(item))
      draw_menu_item(w, items, i, i == current ? ITEM_CURRENT : ITEM_NORMAL, centred, minimum);
    auto_row = item.row;
    // One blank column between items: after a label of width 4 at column 1 the next one starts at
    // 6.
    auto_column += width + 1;
  }
}

// The label with a marker: its own, or one put before the hot-key letter
// (before the first character when the item has no letter).
static std::string display_label(menu_item& item) {
  std::string label = label_of(item);
  if (marker_at(label.c_str()) >= 0) return label;
  // With hot key 'X' and no marker, "Exit" becomes "E&xit". The letter is looked for without
  // regard to case, and the first hit is used.
  if (item.hot_key) {
    for (size_t i = 0; i < label.size(); ++i)
      if (upper(label[i]) == item.hot_key) return label.substr(0, i) + "&" + label.substr(i);
  }
  // No letter to mark, so the first character is marked and capitalised: "open" becomes "&Open".
  if (!label.empty()) label[0] = static_cast<char>(upper(label[0]));
  return "&" + label;
}

void draw_menu_item(model_window *w, menu_item *items, int index, int state, int centred,
                    int minimum) {
  menu_item& item = items[index];
  std::string label = display_label(item);
  // Chosen includes current: a chosen button carries both flags, a current one just DF_CURRENT and
  // a normal one neither.
  uint32_t wanted = state == ITEM_CURRENT ? uint32_t{DF_CURRENT}
                    : state == ITEM_CHOSEN ? DF_CURRENT | DF_CHECKED
                                           : 0;
  uint32_t flags = (centred ? uint32_t{DF_CENTRED} : 0u) | wanted;
  // An item without a key code takes its index plus 1. Starting at 1 matters because clicked_item
  // reads a click id of 0 as no click.
  if (item.key_code == 0) item.key_code = static_cast<int16_t>(index + 1);
  uint32_t id = static_cast<uint16_t>(item.key_code);
  // A button with this id is changed in place; a new one is made just when the window has none, so
  // redrawing doesn't pile up buttons.
  display_object *b = find_display_object(w, OBJ_BUTTON, id, -1, -1);
  if (b && b->id == id) {
    uint32_t have = b->flags & (DF_CURRENT | DF_CHECKED);
    // Mode 1 alone puts the bits on, and with 2 added they are taken off. With no bits, just the
    // place and the label are passed on.
    int mode = 1;
    uint32_t bits = 0;
    if (have == wanted) {
      bits = 0;
    } else if (state == ITEM_NORMAL) {
      mode |= 2;
      bits = DF_CURRENT | DF_CHECKED;
    } else if ((have & DF_CURRENT) && !(wanted & DF_CHECKED)) {
      // The button is chosen now and should be merely current, so just the checked mark comes off.
      mode |= 2;
      bits = DF_CHECKED;
    } else {
      bits = wanted;
    }
    change_display_object(b, mode, bits, item.row, item.column, label.c_str());
    return;
  }
  int width = menu_label_width(label.c_str());
  // A positive minimum is the exact width, a negative one a lower limit: -10 widens "&Save" from 4
  // to 10 but leaves a label of 14 as it is. With 0 the label's own width is used.
  if (minimum > 0) width = minimum;
  else if (minimum < 0 && width < -minimum) width = -minimum;
  b = new_display_object(OBJ_BUTTON, w, id, flags, 1, width, item.row, item.column);
  // No object may come back, and there is then nothing to label.
  if (b) set_display_text(b, label.c_str(), 0);
}

int hot_key_item(menu_item *items, int count, int current, int key, int& chosen) {
  chosen = 0;
  int found = -1;
  if (key > 0 && key < 256 && count > 0) {
    int want = upper(key);
    // The search begins behind the current item and ends on it, so a repeated key moves on through
    // the items sharing a letter.
    for (int n = 1; n <= count; ++n) {
      int i = ((current + n) % count + count) % count;
      if (!item_visible(items[i]) || letter_of(items[i]) != want) continue;
      // chosen is still 0 here. With "Save" current and "Send" after it, 's' returns Send as the
      // new current item without choosing it.
      if (found >= 0) return found;  // a second one: the key only moves
      found = i;
    }
  }
  if (found >= 0) {
    chosen = 1;
    return found;
  }
  // Reached when no visible item has the letter, and also for keys outside 1 to 255.
  beep();
  return current;
}

int next_item(menu_item *items, int count, int current) {
  // best is the nearest item after the current one in reading order, first the earliest of the
  // others, used to wrap round. Places decide, not the order of the list.
  int best = -1, first = -1;
  for (int i = 0; i < count; ++i) {
    if (i == current || !item_visible(items[i])) continue;
    if (first < 0 || reading_order(items[i], items[first]) < 0) first = i;
    if (reading_order(items[i], items[current]) > 0 &&
        (best < 0 || reading_order(items[i], items[best]) < 0))
      best = i;
  }
  return best >= 0 ? best : first >= 0 ? first : current;
}

int previous_item(menu_item *items, int count, int current) {
  int best = -1, last = -1;
  for (int i = 0; i < count; ++i) {
    if (i == current || !item_visible(items[i])) continue;
    // The >= takes the later of two items at the same place, where next_item takes the earlier, so
    // ties are resolved in opposite directions.
    if (last < 0 || reading_order(items[i], items[last]) >= 0) last = i;
    if (reading_order(items[i], items[current]) < 0 &&
        (best < 0 || reading_order(items[i], items[best]) >= 0))
      best = i;
  }
  return best >= 0 ? best : last >= 0 ? last : current;
}

// Up (direction -1) or down (1) in the current item's column, wrapping to
// the far end of that column.
static int in_column(menu_item *items, int count, int current, int direction) {
  int near = -1, far = -1;
  const menu_item& c = items[current];
  for (int i = 0; i < count; ++i) {
    const menu_item& it = items[i];
    if (!item_visible(it) || it.column != c.column) continue;
    // Distance in the direction of travel: positive ahead of the current item, negative behind it,
    // 0 on its own row.
    int d = (it.row - c.row) * direction;
    if (i != current && d > 0 && (near < 0 || (items[near].row - c.row) * direction > d)) near = i;
    // The item farthest behind is the wrap target. With rows 3, 5 and 7 in one column, moving down
    // from 7 gives distances -4, -2 and 0, so row 3 is picked. The current item takes part with 0,
    // so a column of one stays put.
    if (d <= 0 && (far < 0 || (items[far].row - c.row) * direction > d)) far = i;
  }
  return near >= 0 ? near : far >= 0 ? far : current;
}

int item_above(menu_item *items, int count, int current) {
  return in_column(items, count, current, -1);
}

int item_below(menu_item *items, int count, int current) {
  return in_column(items, count, current, 1);
}

int clicked_item(menu_item *items, int count, int current, int keep) {
  // The id is compared with the key codes that draw_menu_item fills in, so the items must have
  // been drawn before a click can be matched.
  uint32_t id = input().click_id;
  if (id)
    for (int i = 0; i < count; ++i)
      if (item_visible(items[i]) && static_cast<uint16_t>(items[i].key_code) == id) return i;
  // Focus moves pass keep to stay on the current item when nothing matches; clicks pass 0 and get
  // -1, to tell a click beside the items.
  return keep ? current : -1;
}

int menu_select(model_window *w, menu_item *items, int count, int current, int layout,
                int minimum) {
  if (layout) current = lay_out(w, items, count, current, 0, minimum);
  // Covers an empty list and the -1 of lay_out when the user may see none of the items.
  if (current < 0 || current >= count) return KEY_ESCAPE;
  int drawn = -1;
  bool by_focus = false;
  ScreenState& s = screen_state();
  for (;;) {
    show_current(w, items, drawn, current, 0, minimum);
    const char *help = help_of(items[current]);
    // After a focus move the help line stays blank for one wait; the flag is reset right away, so
    // the next turn shows help again.
    s.input_help_line = by_focus || !*help ? "" : help;
    by_focus = false;
    int key = wait_on(w, items[current]);
    int chosen = 0;
    switch (key) {
      case KEY_ESCAPE: case KEY_PAGE_UP: return key;
      case KEY_BACK_TAB: case KEY_LEFT: case 8: current = previous_item(items, count, current); break;
      case KEY_RIGHT: case ' ': current = next_item(items, count, current); break;
      case KEY_UP: current = item_above(items, count, current); break;
      case KEY_DOWN: current = item_below(items, count, current); break;
      case KEY_FOCUS_MOVED:
        current = clicked_item(items, count, current, 1);
        by_focus = true;
        break;
      case KEY_BUTTON: {
        int i = clicked_item(items, count, current, 0);
        // A click that hits no item is ignored, and the menu keeps waiting.
        if (i >= 0) return choose(w, items, drawn, i, 0, minimum);
        break;
      }
      case KEY_DOUBLE_CLICK: break;
      case KEY_ENTER: case KEY_END: case KEY_PAGE_DOWN:
        return choose(w, items, drawn, current, 0, minimum);
      default: {
        int i = hot_key_item(items, count, current, key, chosen);
        // When several items share the letter, chosen stays 0 and the highlight just moves to the
        // returned item.
        if (chosen) return choose(w, items, drawn, i, 0, minimum);
        current = i;
        break;
      }
    }
  }
}

int button_row_select(model_window *w, menu_item *items, int count, int current, int layout,
                      int minimum) {
  if (layout) current = lay_out(w, items, count, current, 1, minimum);
  if (current < 0 || current >= count) return KEY_ESCAPE;
  // helped is the item whose help line was last set, so the line is written again just when the
  // current item changes.
  int drawn = -1, helped = -1;
  ScreenState& s = screen_state();
  for (;;) {
    show_current(w, items, drawn, current, 1, minimum);
    if (current != helped) {
      s.input_help_line = help_of(items[current]);
      helped = current;
    }
    // Stored before the wait, so the item is remembered even when the row is left by escape or by
    // a key handed to the caller.
    last_current = current;
    int key = wait_on(w, items[current]);
    int chosen = 0;
    switch (key) {
      case KEY_ESCAPE: return key;
      // Moves go by list order here, unlike menu_select, which goes by place on the screen.
      case KEY_BACK_TAB: case KEY_LEFT: case 8: current = step_in_list(items, count, current, -1); break;
      case KEY_RIGHT: case ' ': current = step_in_list(items, count, current, 1); break;
      // Keys the row doesn't use itself go back to the caller, which has to act on them.
      case KEY_PAGE_UP: case KEY_UP: case KEY_DOWN: case KEY_DOUBLE_CLICK: return key;
      case KEY_END: case KEY_PAGE_DOWN: return KEY_PAGE_DOWN;
      case KEY_FOCUS_MOVED: current = clicked_item(items, count, current, 1); break;
      case KEY_BUTTON: {
        int i = clicked_item(items, count, current, 0);
        // A click beside the buttons ends the row and is reported as KEY_CLICK.
        if (i < 0) return KEY_CLICK;
        return choose(w, items, drawn, i, 1, minimum);
      }
      case KEY_ENTER: return choose(w, items, drawn, current, 1, minimum);
      default: {
        current = hot_key_item(items, count, current, key, chosen);
        last_current = current;
        if (chosen) return choose(w, items, drawn, current, 1, minimum);
        break;
      }
    }
  }
}

// The first visible item with the letter, or -1.
static int first_with_letter(menu_item *items, int count, int key) {
  // Unlike hot_key_item, this neither starts from the current item nor looks for a second match:
  // of several items with the letter, the first in the list wins.
  if (key <= 0 || key >= 256) return -1;
  for (int i = 0; i < count; ++i)
    if (item_visible(items[i]) && letter_of(items[i]) == upper(key)) return i;
  return -1;
}

int menu_bar_select(model_window *w, menu_item *items, int count, int current, int layout,
                    int minimum) {
  if (layout) {
    if (!(w->flags & WIN_MENU_BAR)) set_window_flags(w, 0, WIN_MENU_BAR);
    // The bar is drawn without a highlight, although current already names the item the wait is
    // made on.
    current = lay_out(w, items, count, current, 1, minimum, false);
  }
  if (current < 0 || current >= count) return KEY_ESCAPE;
  int drawn = -1;
  bool reached = false;  // the current item was reached again by a focus move
  ScreenState& s = screen_state();
  for (;;) {
    if (current >= 0) {
      // Until a focus move reaches an item, the current one is drawn as normal and drawn stays -1.
      if (reached) show_current(w, items, drawn, current, 1, minimum);
      else draw_menu_item(w, items, current, ITEM_NORMAL, 1, minimum);
    }
    last_current = current;
    s.input_help_line.clear();
    int key = wait_on(w, items[current < 0 ? 0 : current]);
    switch (key) {
      // The bar doesn't act on these keys itself; they end the wait and the caller decides what
      // they do.
      case KEY_ESCAPE: case KEY_SCROLL: case KEY_BACK_TAB: case KEY_CLICK: case KEY_LEFT:
      case KEY_RIGHT: case KEY_DOWN: case KEY_UP: case KEY_HELP: case KEY_PAGE_DOWN:
      case KEY_PAGE_UP: case KEY_DOUBLE_CLICK:
        return key;
      case KEY_ENTER: return KEY_END;
      case KEY_FOCUS_MOVED: {
        int i = clicked_item(items, count, current, 0);
        // The focus went to something outside the bar, so the highlight is removed before the
        // caller is told.
        if (i < 0) {
          if (current >= 0) draw_menu_item(w, items, current, ITEM_NORMAL, 1, minimum);
          return KEY_FOCUS_MOVED;
        }
        current = i;
        reached = true;
        break;
      }
      case KEY_BUTTON: {
        int i = clicked_item(items, count, current, 0);
        if (i < 0) return KEY_CLICK;
        return choose(w, items, drawn, i, 1, minimum);
      }
      default: {
        int i = first_with_letter(items, count, key);
        if (i >= 0) return choose(w, items, drawn, i, 1, minimum);
        beep();
        // An unknown letter puts the bar back to its starting look, with no item highlighted until
        // the next focus move.
        if (drawn >= 0) draw_menu_item(w, items, drawn, ITEM_NORMAL, 1, minimum);
        drawn = -1;
        reached = false;
        break;
      }
    }
  }
}

}  // namespace kor
