// The report list screen: the totals, the filter of unprinted reports,
// the sort, one row per report with its tag order, and the command row
// over the current or tagged reports.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "runtime/base/messages/messages.h"
#include "runtime/base/services/screen.h"
#include "runtime/screen/dialogs.h"
#include "runtime/screen/keys.h"
#include "runtime/screen/lists.h"
#include "tools/report_manager/list_screens.h"
#include "tools/report_manager/manager.h"
#include "tools/report_manager/printing/print_commands.h"
#include "tools/report_manager/personal_defaults.h"
#include "tools/report_manager/report_file.h"
#include "tools/report_manager/report_list.h"
#include "tools/report_manager/review.h"

namespace kor::report_manager {

namespace {

// Runs the full-screen report list as two nested loops. The outer loop in report_list_screen
// rebuilds the window: totals, then filter, then sort, then headings and rows. The inner loop in
// run_commands handles one key or button at a time, until Escape ends the screen or a change to
// the list calls for a rebuild. Both loops work on the shared report list, whose current index
// tells commands which report to act on and tells the next rebuild where to put the cursor.
constexpr int kRows = 23, kColumns = 80;
// Rows 4 to 20 hold 17 reports. Above them are the totals on row 0, the headings on row 2 and a
// line on row 3; below them are a line on row 21 and the buttons on row 22.
constexpr int kFirstRow = 4, kLastRow = 20;
constexpr int kOwnerCompare = 10;

enum command : int16_t {
  kPrint = 1, kShow, kRemove, kTag, kUntagAll, kDetail, kFlag, kAll, kUnprinted, kOther,
  kXtra, kWindow,
};

menu_item button(const char *label, uint32_t label_message, uint32_t help, int16_t key) {
  return command_button(label, label_message, help, key);
}

// Orders two entries by the list sort: the owner's first ten characters
// first when it is "U", then the time.
bool sorts_before(const report_entry_rec *a, const report_entry_rec *b, bool by_owner) {
  // Owners that agree in their first ten characters count as equal, so those reports fall through
  // to the time order, oldest first.
  if (by_owner) {
    int c = std::strncmp(a->owner.c_str(), b->owner.c_str(), kOwnerCompare);
    if (c != 0) return c < 0;
  }
  return a->created < b->created;
}

// Sorts a copy of the elements and writes them back into the same slots, so the array keeps its
// storage and count. T must be the exact element type the array holds, as the slots are cast to
// it; entry_of turns an element into its report entry. Equal entries keep their earlier order.
template <class T, class Get>
void sort_array(dyn_array *a, Get entry_of, bool by_owner) {
  if (!a) return;
  std::vector<T> items;
  for (int i = 0; i < a->count; ++i) items.push_back(*static_cast<T *>(array_item(a, i)));
  std::stable_sort(items.begin(), items.end(), [&](const T& x, const T& y) {
    return sorts_before(entry_of(x), entry_of(y), by_owner);
  });
  for (int i = 0; i < a->count; ++i) *static_cast<T *>(array_item(a, i)) = items[size_t(i)];
}

void sort_list() {
  report_list *list = reports();
  if (!list) return;
  screen().message_line(get_msg(11118));
  bool by_owner = settings().list_sort == "U";
  // The filter holds indexes into entries, so only the indexes are reordered here. Moving the
  // entries while a filter is in force would leave its indexes pointing at other reports.
  if (list->filter) {
    sort_array<int32_t>(list->filter, [&](int32_t i) {
      return *static_cast<report_entry_rec **>(array_item(list->entries, i));
    }, by_owner);
  } else {
    sort_array<report_entry_rec *>(list->entries, [](report_entry_rec *e) { return e; },
                                   by_owner);
  }
  screen().clear_message_line();
}

std::string row_text(const report_entry_rec& e) {
  std::string line(kColumns, ' ');
  auto put = [&](int column, const std::string& text) {
    // Text past column 79 is cut, so the row stays exactly kColumns wide. Later fields overwrite
    // an earlier one that runs too long.
    for (size_t i = 0; i < text.size() && column + i < line.size(); ++i)
      line[size_t(column) + i] = text[i];
  };
  char buf[64];
  if (e.tag_order > 0) {
    std::snprintf(buf, sizeof buf, "%3d", e.tag_order);
    put(1, buf);
  }
  std::snprintf(buf, sizeof buf, "%-7s", e.file_name.c_str());
  put(5, buf);
  const char *status = e.status == kStatusPrinted ? "Y" : e.status == kStatusBatched ? "B"
                       : e.status == kStatusSpooling ? "S" : " ";
  put(29, status);
  time_t t = e.created;
  char when[32] = {};
  // ctime_r gives text such as "Thu Jan  1 00:00:00 1970"; 12 characters from offset 4 leave "Jan
  // 1 00:00", without weekday, seconds and year.
  if (ctime_r(&t, when)) put(31, std::string(when).substr(4, 12));
  if (e.pages != 0) {
    std::snprintf(buf, sizeof buf, "%4d", e.pages);
    put(44, buf);
  }
  // The title is padded or cut to 31 characters, which fill columns 49 to 79 exactly.
  std::snprintf(buf, sizeof buf, "%-31s", e.title.c_str());
  put(49, std::string(buf).substr(0, 31));
  return line;
}

// An item without an entry is drawn as a full row of blanks, which wipes whatever the row showed
// before.
void draw_row(int item, int row, model_window *w) {
  report_entry_rec *e = item >= 0 ? report_entry(item) : nullptr;
  std::string text = e ? row_text(*e) : std::string(kColumns, ' ');
  print_text_at(w, 0, row, 0, text.c_str(), kColumns);
}

void draw_totals(model_window *w) {
  const scan_counters& c = scan_counts();
  char buf[128];
  clear_window_area(w, 0, 0, 1, kColumns, 1);
  if (!manager().user_filter.empty()) {
    std::snprintf(buf, sizeof buf, "%s = %6ld %s = %6ldK", get_msg(11378),
                  static_cast<long>(c.selected), get_msg(11242), static_cast<long>(c.selected_kb));
    print_text_at(w, 0, 0, 0, buf, 0);
  }
  std::snprintf(buf, sizeof buf, "%s = %6ld %s = %6ldK", get_msg(11241),
                static_cast<long>(c.seen), get_msg(11242), static_cast<long>(c.seen_kb));
  print_text_at(w, 0, 0, 40, buf, 0);
  print_text_at(w, 0, 0, 77, settings().list_filter == "Y" ? "   " : get_msg(11094), 3);
}

void draw_headings(model_window *w) {
  print_text_at(w, 0, 2, 1, get_msg(11379), 0);
  print_text_at(w, 0, 2, 6, get_msg(11380), 0);
  // Right-aligned to end at column 29, above the status letter: a seven-letter heading starts at
  // column 23.
  const char *printed = get_msg(11092);
  print_text_at(w, 0, 2, 30 - static_cast<int>(std::strlen(printed)), printed, 0);
  print_text_at(w, 0, 2, 31, get_msg(11382), 0);
  print_text_at(w, 0, 2, 44, get_msg(11383), 0);
  print_text_at(w, 0, 2, 51, get_msg(11384), 0);
  draw_box(w, 0, 3, 0, 1, kColumns);
  draw_box(w, 0, kRows - 2, 0, 1, kColumns);
}

void draw_tagged(model_window *w) {
  char buf[32];
  report_list *list = reports();
  // The count is padded on the right to three places, so going from 10 to 9 keeps the text's
  // length and start column and leaves no old digit behind.
  std::snprintf(buf, sizeof buf, "%s = %-3d", get_msg(11385), list ? list->tagged_count : 0);
  print_text_at(w, 0, 2, kColumns - static_cast<int>(std::strlen(buf)), buf, 0);
}

void draw_warning(model_window *w) {
  int bad = scan_counts().inaccessible;
  if (bad <= 0) return;
  char buf[160];
  std::snprintf(buf, sizeof buf, "%s: %ld %s", get_msg(11309), static_cast<long>(bad),
                get_msg(11377));
  screen().message_line(buf);
  (void)w;
}

std::vector<menu_item> list_buttons(bool xml) {
  menu_item first = button(nullptr, 11324, 11364, kPrint);
  menu_item second = button(nullptr, 11326, 11365, kShow);
  if (!print_first()) std::swap(first, second);
  std::vector<menu_item> b = {
      first, second, button(nullptr, 10, 11366, kRemove), button("Tag", 0, 11368, kTag),
      button("U&ntag-All", 0, 11370, kUntagAll), button("Detail", 0, 11372, kDetail),
      button(nullptr, 11329, 11373, kFlag), button(nullptr, 11094, 11322, kAll),
      button("Unprinted", 0, 11376, kUnprinted), button(nullptr, 11332, 11333, kOther),
      button(nullptr, 11334, 11335, kXtra), button(nullptr, 11260, 11374, kWindow)};
  // Relies on the kWindow button being the last in the list above.
  if (xml) b.back().min_level = 999;
  place_row(b.data(), static_cast<int>(b.size()), kRows - 1);
  return b;
}

void apply_filter() {
  if (settings().list_filter == "Y") filter_reports(is_unprinted);
  else clear_filter();
}

// The command row over the list; false when the screen ends.
bool run_commands(model_window *w, int count) {
  int current = 0;
  for (;;) {
    report_list *list = reports();
    // The pick list was set up for count rows. Once a command changes the number of reports, the
    // caller has to filter, sort and set it up again.
    if (!list || report_count() != count) return true;
    draw_tagged(w);
    draw_warning(w);
    int item = pick_list_current();
    report_entry_rec *e = report_entry(item < 0 ? 0 : item);
    // Stored on every pass because toggle_tag takes this index and the caller reads it as the
    // place to return to. No current item counts as 0.
    list->current = item < 0 ? 0 : item;
    std::vector<menu_item> b = list_buttons(e && e->xml);
    int n = static_cast<int>(b.size());
    clear_window_area(w, kRows - 1, 0, 1, kColumns, 1);
    int choice = button_row_select(w, b.data(), n, current, 1, 0);
    if (choice == KEY_ESCAPE) return false;
    // Movement keys go back to the top of the loop, so the current entry and its buttons are
    // worked out again for the new row.
    switch (choice) {
      case KEY_DOWN: pick_list_line_down(); continue;
      case KEY_UP: pick_list_line_up(); continue;
      case KEY_PAGE_DOWN: pick_list_page_down(0); continue;
      case KEY_PAGE_UP: pick_list_page_up(0); continue;
      case KEY_CLICK: pick_list_click(); continue;
      default: break;
    }
    if (choice < 0 || choice >= n || !e) continue;
    current = choice;
    // Dispatch goes by key code and not by position, since Print and Show may change places:
    // choice 0 can be either.
    switch (b[size_t(choice)].key_code) {
      case kShow: show_report(e->file_name, true); break;
      case kWindow: show_report(e->file_name, false); break;
      case kRemove: remove_reports(true); break;
      case kTag:
        toggle_tag(list->current);
        pick_list_redraw_row();
        // Moves on after tagging, so repeated Tag walks down the list; with 5 reports it stays put
        // at index 4.
        if (list->current < count - 1) pick_list_line_down();
        break;
      case kUntagAll:
        if (list->tagged_count > 0) untag_all();
        // Any visible row may have carried a tag, so the whole page is redrawn with the same item
        // on the same row.
        pick_list_show(pick_list_current(), pick_list_current_row());
        break;
      case kDetail:
        show_detail();
        pick_list_show(pick_list_current(), pick_list_current_row());
        break;
      case kAll:
        toggle_list_filter();
        // Returns even if the number of reports stays the same, because the caller applies the new
        // filter setting.
        return true;
      case kXtra: extra_menu(w); break;
      case kPrint: print_reports(false); break;
      case kOther: print_reports(true); break;
      case kUnprinted: print_unprinted_dialog(); break;
      case kFlag:
        toggle_printed();
        pick_list_show(pick_list_current(), pick_list_current_row());
        break;
      default: not_available_yet(); break;
    }
  }
}

}  // namespace

void report_list_screen() {
  selection_state& s = selection();
  set_screen_size(kRows + 1, kColumns);
  model_window *w = new_window(model().root, 0, kRows, kColumns, 0, 0);
  if (!w || show_window(w, get_msg(11116)) < 0) {
    report_message(get_msg(11083));
    return;
  }
  bool was_list = s.list_mode;
  s.list_mode = true;
  if (reports()) reports()->list_screen = 1;
  // The pick list calls share one state, so the state of whoever was using it is set aside here
  // and put back on leaving.
  std::unique_ptr<pick_list_state> saved = pick_list_save();
  int place = 0;
  bool first_pass = true;
  for (;;) {
    clear_window(w);
    draw_totals(w);
    // Must come before sort_list, which sorts either the filter or the entries depending on
    // whether a filter is in force.
    apply_filter();
    sort_list();
    draw_headings(w);
    int count = std::max(0, report_count());
    pick_list_init(w, kFirstRow, kLastRow, count, draw_row);
    // Keeps the cursor near its old place when the list shrinks: place 9 with 8 reports left
    // becomes 7.
    pick_list_show(first_pass ? 0 : std::min(place, std::max(0, count - 1)), 0);
    first_pass = false;
    if (count == 0) {
      // A nonzero result means the filter was toggled, so the list is built again and may now have
      // rows; otherwise the screen ends.
      if (empty_list_screen(kRows, kColumns, w)) continue;
      break;
    }
    if (!run_commands(w, count)) break;
    place = reports() ? reports()->current : 0;
  }
  pick_list_restore(std::move(saved));
  if (reports()) reports()->list_screen = 0;
  s.list_mode = was_list;
  free_window(w);
}

}  // namespace kor::report_manager
