// The chooser in which the user ticks mail recipients: the users in two
// columns with their tick, the current one's description and host, and
// type-ahead on the names.
#include <algorithm>
#include <cstring>

#include "runtime/base/messages/messages.h"
#include "runtime/base/os/alarm.h"
#include "runtime/base/services/screen.h"
#include "runtime/screen/dialogs.h"
#include "runtime/screen/io.h"
#include "runtime/screen/keys.h"
#include "runtime/screen/lists.h"
#include "tools/report_manager/mail/recipients.h"
#include "tools/report_manager/printer_choosers.h"

namespace kor::report_manager {

namespace {

// Shows the recipients in a window as a paged two-column list and lets the user tick them. One
// loop redraws the texts around the list, waits for a key and then moves, ticks or extends the
// type-ahead prefix. Ticks are written straight into the recipient list, so they stay however the
// window is left, and choose_recipients rebuilds the field's text from them. The column list,
// alarm handler and help line are shared with the caller and are put back at the end.
constexpr int kNameRows = 10, kNameColumns = 2, kNameWidth = 25;
constexpr int kPageNames = kNameRows * kNameColumns;
constexpr int kValueColumn = 17, kDescriptionWidth = 30, kHostWidth = 20;
constexpr size_t kPrefixLength = 30;
constexpr int kPrefixSeconds = 2;
constexpr int kChooserRows = 16, kChooserColumns = 51;

// The type-ahead prefix empties after two seconds without a key.
bool prefix_expired = false;
// Only raises the flag; the key loop empties the prefix itself once get_window_key has returned.
void prefix_alarm(int) { prefix_expired = true; }

// Padded with blanks to the full width, so a short text wipes a longer one shown before it.
void put_text(model_window *w, int row, int column, const std::string& text, int width) {
  std::string shown = text.substr(0, size_t(width));
  shown.resize(size_t(width), ' ');
  print_text_at(w, 0, row, column, shown.c_str(), width);
}

// "<- more", "<- more ->" or "more ->" at the right of row 0, or blanks.
void draw_more(model_window *w, int count) {
  // The page count is rounded up: 20 names make 1 page, 41 make (41 + 19) / 20 = 3.
  int page = column_list_page(), pages = (count + kPageNames - 1) / kPageNames;
  int widest = static_cast<int>(std::strlen(get_msg(6012)));
  const char *text = pages <= 1                          ? ""
                     : page > 0 && page < pages - 1      ? get_msg(6012)
                     : page > 0                          ? get_msg(6011)
                                                         : get_msg(6013);
  // Message 6012 must be the longest of the three, because the unsigned difference would wrap
  // around for a longer text.
  std::string shown(size_t(widest) - std::strlen(text), ' ');
  shown += text;
  print_text_at(w, 0, 0, w->width - widest, shown.c_str(), widest);
}

// The current recipient's description and host beside their texts.
void draw_current(model_window *w, const recipient_list *list) {
  int at = column_list_current();
  const recipient *r = at >= 0 && at < static_cast<int>(list->entries.size())
                           ? &list->entries[size_t(at)] : nullptr;
  put_text(w, w->height - 3, kValueColumn, r ? r->description : "", kDescriptionWidth);
  put_text(w, w->height - 2, kValueColumn, r ? r->host : "", kHostWidth);
}

}  // namespace

int recipient_chooser(recipient_list *list, int rows, int columns, int row, int column,
                      const char *title) {
  if (!list) return 0;
  model_window *w = dialog_window(WIN_TITLED, rows, columns, row, column, title);
  if (!w) return count_selected(list) > 0;
  print_text_at(w, 0, rows - 3, 1, get_msg(6004), 0);
  print_text_at(w, 0, rows - 2, 1, get_msg(6005), 0);
  print_text_at(w, 0, rows - 1, 1, get_msg(6006), 0);
  std::vector<std::string> names;
  // Kept in the order of the entries, so a type-ahead position in names is also an index into the
  // list.
  for (const recipient& r : list->entries) names.push_back(r.name);
  int count = static_cast<int>(names.size());
  auto saved = column_list_save();
  column_list_init(w, 2, 1, kNameWidth, kNameRows, kNameColumns, count,
                   [list](int marked, int item, int cell_row, int cell_column, model_window *win) {
                     std::string text;
                     if (item >= 0 && item < static_cast<int>(list->entries.size())) {
                       const recipient& r = list->entries[size_t(item)];
                       text = (r.selected ? "*" : " ") + r.name;
                     }
                     // Tick and name together are cut or padded to 24 of the 25 columns, which
                     // leaves a gap between the two name columns.
                     text.resize(kNameWidth - 1, ' ');
                     clear_window_area(win, cell_row, cell_column, 1, kNameWidth - 1, 1);
                     print_text_at(win, marked ? uint32_t{DF_CURRENT} : 0u, cell_row, cell_column,
                                   text.c_str(), kNameWidth - 1);
                   });
  column_list_show_page(0, 0);
  alarm_handler previous = alarm_handler_set(prefix_alarm);
  std::string help = screen().state().input_help_line;
  screen().state().input_help_line = get_msg(6007);
  std::string prefix;
  for (bool open = true; open;) {
    draw_more(w, count);
    draw_current(w, list);
    // Cleared before the alarm is set, or an earlier expiry would empty the prefix at the next
    // key.
    prefix_expired = false;
    alarm_set(kPrefixSeconds);
    int key = get_window_key(w);
    alarm_set(0);
    // After "a" and a pause of more than two seconds, "n" searches for "n" and not for "an".
    if (prefix_expired) prefix.clear();
    switch (key) {
      case KEY_ESCAPE: case KEY_ESCAPE_ALL: case KEY_PAGE_DOWN: case KEY_END:
        open = false;
        break;
      case KEY_CLICK: case KEY_DOUBLE_CLICK: case KEY_GRID_DOUBLE:
        // The click first makes the clicked name current, and the Enter case then ticks or unticks
        // that name.
        column_list_click();
        [[fallthrough]];
      case KEY_ENTER: {
        int at = column_list_current();
        if (at < 0 || at >= count) break;
        recipient& r = list->entries[size_t(at)];
        r.selected = r.selected ? 0 : 1;
        column_list_redraw();
        // Moving on lets repeated Enter work down the list; at the last name the position stays.
        if (at < count - 1) column_list_next();
        break;
      }
      case KEY_DOWN: column_list_next(); break;
      case KEY_UP: column_list_prev(); break;
      case KEY_RIGHT: column_list_right(); break;
      case KEY_LEFT: case KEY_BACK_TAB: column_list_left(); break;
      case KEY_PAGE_UP: column_list_page_up(0); break;
      case KEY_FOCUS_MOVED: case KEY_GRID_ROW: column_list_click(); break;
      default:
        if (key > ' ' && key < 127 && count > 0) {
          if (prefix.size() >= kPrefixLength) prefix.clear();
          prefix += static_cast<char>(key);
          column_list_goto(type_ahead_position(names, prefix));
        }
        break;
    }
  }
  alarm_handler_set(previous);
  screen().state().input_help_line = help;
  column_list_restore(std::move(saved));
  free_window(w);
  return count_selected(list) > 0 ? 1 : 0;
}

int choose_recipients(char *field) {
  // A list that is already loaded is kept, as loading it again would lose its ticks.
  if (!recipients()) load_recipients();
  // At width 80 the window's column is 80 - 51 - 2 = 27; a screen narrower than 53 columns gives
  // 0.
  int width = model().root ? model().root->width : 80;
  recipient_chooser(recipients(), kChooserRows, kChooserColumns, -1,
                    std::max(0, width - kChooserColumns - 2), get_msg(6003));
  // Typed names that are not ticked drop out here, since only addresses and ticked users are put
  // back.
  std::string text = rebuild_recipient_text(field, recipients());
  std::snprintf(field, kRecipientField, "%s", text.c_str());
  return 1;
}

}  // namespace kor::report_manager
