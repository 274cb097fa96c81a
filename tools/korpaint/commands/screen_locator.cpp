// The screen list: every screen, menu and procedure of the file, in file
// order or by name, from which the developer paints, edits, prints,
// shows or finds an entry.
#include <algorithm>

#include "runtime/base/services/screen.h"
#include "runtime/screen/dialogs.h"
#include "runtime/screen/io.h"
#include "runtime/screen/model.h"
#include "tools/korpaint/grid/grid.h"
#include "tools/korpaint/run/messages.h"
#include "tools/korpaint/source/objects.h"
#include "tools/korpaint/commands/paint_editor.h"
#include "tools/korpaint/run/painter.h"
#include "tools/korpaint/commands/pick_list.h"

namespace kor::korpaint {

namespace {

// One slot of the screen table.
struct ScreenSlot {
  std::string name;
  int kind_flags = 0;
  bool displayed = false;
};

struct Locator {
  std::vector<ScreenSlot> table;       // in file order
  std::vector<int> shown;              // the list's entries as table slots
  bool ordered = false;
  int first = 0, row = 0, column = 0;  // where the list was left
};
Locator& locator() {
  static Locator l;
  return l;
}

// Folds only a to z, whatever the locale; other characters keep their value.
char folded(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Rebuilds the table from the session's screens, carrying the displayed mark over by name. A
// renamed screen therefore loses its mark. The new table is built aside because the old one is
// still searched meanwhile.
void fill_table() {
  Locator& l = locator();
  std::vector<ScreenSlot> fresh;
  for (const ScreenEntry& e : session().screens) {
    ScreenSlot slot{e.name, e.kind_flags(), false};
    for (const ScreenSlot& old : l.table)
      if (old.name == e.name) slot.displayed = old.displayed;
    fresh.push_back(slot);
  }
  l.table = std::move(fresh);
}

// The list position and the table slot differ once the list is ordered: with B, A in the file,
// shown becomes 1, 0. Go from one to the other only through shown. The sort is stable, so equal
// names stay in file order.
void build_entries() {
  Locator& l = locator();
  l.shown.clear();
  for (std::size_t i = 0; i < l.table.size(); ++i) l.shown.push_back(static_cast<int>(i));
  if (l.ordered)
    std::stable_sort(l.shown.begin(), l.shown.end(), [&](int a, int b) {
      return compare_names(l.table[static_cast<std::size_t>(a)].name,
                           l.table[static_cast<std::size_t>(b)].name) < 0;
    });
  paint::PickerState& p = picker();
  p.entries.clear();
  for (int i : l.shown) {
    const ScreenSlot& s = l.table[static_cast<std::size_t>(i)];
    p.entries.push_back({s.name, "", static_cast<int16_t>(s.kind_flags)});
  }
}

// Needs a cursor on a real entry. locate_screen leaves before an empty list is shown, and
// pick_from_list brings a cursor past the end back to the first page.
ScreenSlot& slot_under_cursor() {
  Locator& l = locator();
  return l.table[static_cast<std::size_t>(l.shown[static_cast<std::size_t>(picker().index())])];
}

// Makes the first screen entry of the name under the cursor the current one.
void choose_entry() {
  const std::string& name = slot_under_cursor().name;
  PaintSession& s = session();
  for (std::size_t i = 0; i < s.screens.size(); ++i)
    if (s.screens[i].name == name) {
      s.current = static_cast<int>(i);
      return;
    }
}

void display_entry() {
  choose_entry();
  PaintSession& s = session();
  s.display_only = true;
  // Cleared first so that the test at the end sees only what this display did: the entry is marked
  // when the screen was shown and the flag is still clear.
  paint_state().redraw = false;
  int shown = paint_screen();
  if (shown > 0) {
    render_screen(1);
    // Holds the painted screen until a key is pressed; the list is drawn over it as soon as this
    // returns.
    input_button(static_cast<model_window *>(paint_state().window), 0);
  }
  // Put back even when nothing was shown, since a flag left on would carry into the next use of
  // the session.
  s.display_only = false;
  paint_state().display_mode = false;
  if (shown > 0 && !paint_state().redraw) slot_under_cursor().displayed = true;
}

void remember_place() {
  Locator& l = locator();
  const paint::PickerState& p = picker();
  l.first = p.first;
  l.row = p.row;
  l.column = p.column;
}

}  // namespace

int compare_names(const std::string& a, const std::string& b) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    char x = folded(a[i]), y = folded(b[i]);
    // Compared as unsigned, so characters above 127 sort after the letters. When one name begins
    // the other, the shorter comes first: "ab" before "ABC", while "abc" and "ABC" are equal.
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y) ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

void locate_by_pattern() {
  std::string pattern;
  // Escape and an empty pattern both leave the cursor where it is.
  if (!one_answer_box(msg(M_LOCATE_TITLE), msg(M_PATTERN), 16, pattern, 38, nullptr) ||
      pattern.empty())
    return;
  paint::PickerState& p = picker();
  // The search starts at the first entry in the order shown, not at the cursor, so repeating a
  // pattern finds the same entry. Case matters here, unlike in the sorting.
  for (int i = 0; i < p.count(); ++i)
    if (p.entries[static_cast<std::size_t>(i)].name.find(pattern) != std::string::npos) {
      p.show_entry(i);
      return;
    }
  show_message(msg(M_NO_MATCH));
}

int locate_screen() {
  Locator& l = locator();
  // The hooks are shared by all lists, so the caller's set is kept and put back on both ways out.
  ListHooks saved = list_hooks();
  for (;;) {
    // Read again each round, because painting or editing an entry may have changed the file's
    // screens, and a new order takes effect only here.
    fill_table();
    build_entries();
    if (picker().entries.empty()) {
      show_message(msg(M_NO_SCREENS));
      list_hooks() = saved;
      return 0;
    }
    ListHooks& h = list_hooks();
    // Emptied first so that no hook of an earlier list stays set.
    h = ListHooks{};
    h.title_name = files().source_path;
    h.screen_mark = [&l](int i) {
      return l.table[static_cast<std::size_t>(l.shown[static_cast<std::size_t>(i)])].displayed
                 ? '*' : '\0';
    };
    h.spool = [] {
      choose_entry();
      print_work_file();
    };
    h.display = display_entry;
    h.locate = locate_by_pattern;
    // On the first visit the remembered row is 0, which opens the first page; later rounds come
    // back to the place where the list was left.
    int r = pick_from_list('s', l.row, l.column, l.first);
    remember_place();
    if (r == KEY_ESCAPE || r == KEY_PAGE_UP) break;
    switch (r) {
      case 0: case PICK_PAINT:
        choose_entry();
        session().display_only = false;
        paint_screen();
        // The boxes and display codes belong to the screen just painted and are emptied before
        // another entry is chosen.
        tables().boxes.clear();
        display_codes() = DisplayCodeMap{};
        break;
      case PICK_EDIT:
        choose_entry();
        // Cleared before the external editor runs, so that the file is parsed again only if this
        // edit changed it.
        session().screen_changed = false;
        edit_in_editor(0);
        if (session().screen_changed) reparse_in_window();
        break;
      // Only the flag changes; the next round builds the new order. The cursor keeps its position
      // in the list, so it may then stand on another name.
      case PICK_ORDER: l.ordered = true; break;
      case PICK_UNORDER: l.ordered = false; break;
      case PICK_VERBOSE: toggle_verbose_rows(); break;
    }
  }
  list_hooks() = saved;
  return l.first;
}

}  // namespace kor::korpaint
