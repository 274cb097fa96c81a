// The pick list's cursor moves and the dictionary switch.
#include "tools/paintkit/picker.h"

#include <cstdlib>

#include "runtime/data/dictionary/dictionary.h"

namespace kor::paint {

namespace {

// Entries of the page shown in a column.
int rows_in(const PickerState& s, int column) {
  int on_page = s.count() - s.first;
  if (on_page > kPickerPage) on_page = kPickerPage;
  // The right column gets what is left after the first 12. With 30 entries and first at 24, six
  // are on the page, so the left column has 6 rows and the right works out at -6, returned as 0.
  int n = column == kPickerLeft ? on_page : on_page - kPickerRows;
  if (n > kPickerRows) n = kPickerRows;
  return n < 0 ? 0 : n;
}

bool holds(const PickerState& s, int row, int column) {
  return row >= kPickerFirstRow && row <= kPickerLastRow && s.index_at(row, column) < s.count();
}

std::string env_text(const char *name) {
  const char *v = std::getenv(name);
  return v ? v : "";
}

}  // namespace

void PickerState::show_entry(int i) {
  if (i < 0) i = 0;
  // The page is opened before the cursor is placed, because open_page puts the cursor back to the
  // top left. Entry 40 opens the page at 24 and lies 16 after it, which gives the right column,
  // row 2 + 4 = 6.
  open_page(i / kPickerPage * kPickerPage);
  int at = i - first;
  column = at >= kPickerRows ? kPickerRight : kPickerLeft;
  row = kPickerFirstRow + at % kPickerRows;
}

void PickerState::open_page(int first_index) {
  first = first_index < 0 ? 0 : first_index;
  row = kPickerFirstRow;
  column = kPickerLeft;
}

void picker_up(PickerState& s) {
  if (s.row > kPickerFirstRow) {
    --s.row;
    return;
  }
  int n = rows_in(s, s.column);
  if (n > 0) s.row = kPickerFirstRow + n - 1;
}

void picker_down(PickerState& s) {
  // The test on the next entry makes a short column turn back to row 2 after the last entry.
  if (s.row < kPickerLastRow && s.index() + 1 < s.count())
    ++s.row;
  else
    s.row = kPickerFirstRow;
}

void picker_right(PickerState& s) {
  if (s.column == kPickerLeft) {
    if (holds(s, s.row, kPickerRight)) s.column = kPickerRight;
    return;
  }
  int row = s.row < kPickerLastRow ? s.row + 1 : kPickerFirstRow;
  if (holds(s, row, kPickerLeft)) {
    s.row = row;
    s.column = kPickerLeft;
  }
}

void picker_left(PickerState& s) {
  if (s.column == kPickerRight) {
    s.column = kPickerLeft;
    return;
  }
  // Row 2 leads to row 13 on the right; when the list ends before that place, holds refuses it and
  // the cursor stays.
  int row = s.row > kPickerFirstRow ? s.row - 1 : kPickerLastRow;
  if (holds(s, row, kPickerRight)) {
    s.row = row;
    s.column = kPickerRight;
  }
}

DictionaryChoice& dictionary_choice() {
  static DictionaryChoice c;
  return c;
}

int switch_dictionary() {
  DictionaryChoice& c = dictionary_choice();
  std::string local = env_text("KORUSRDICT"), global = env_text("KORDICT");
  close_dictionaries();
  // With no global path the local one is taken whenever it is named, even if it is open already;
  // with both named, each call swaps them.
  bool to_local = global.empty() ? !local.empty() : !c.local_open && !local.empty();
  c.local_open = to_local;
  c.name = to_local ? local : global;
  c.used = true;
  return open_dictionary(c.name.c_str(), true);
}

}  // namespace kor::paint
