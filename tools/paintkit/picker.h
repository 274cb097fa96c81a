// The paged two-column pick list the painters share: its entries, the
// page shown and the cursor, the cursor moves, and which dictionary the
// field pickers have open.  Each painter draws its own list.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kor::paint {

// One entry: a screen (value: its kind flags) or a field (value: its
// subscript, -1 for none); a local field carries its screen as prefix.
struct PickerEntry {
  std::string name;
  std::string prefix;
  int16_t value = -1;
};

inline constexpr int kPickerRows = 12;        // rows 2 to 13
inline constexpr int kPickerPage = 24;        // two columns of 12
inline constexpr int kPickerFirstRow = 2;
inline constexpr int kPickerLastRow = 13;
inline constexpr int kPickerLeft = 2, kPickerRight = 42;

struct PickerState {
  std::vector<PickerEntry> entries;
  int first = 0;                  // the first entry of the page shown
  int row = kPickerFirstRow;      // 2 .. 13
  int column = kPickerLeft;       // 2 or 42
  bool details = false;           // the details view (F2)
  int count() const { return static_cast<int>(entries.size()); }
  int pages() const { return (count() - 1) / kPickerPage + 1; }
  int page() const { return first / kPickerPage; }
  bool last_page() const { return page() + 1 >= pages(); }
  // The entry at a row and column of the page shown.
  int index_at(int r, int c) const {
    return first + r - kPickerFirstRow + (c == kPickerRight ? kPickerRows : 0);
  }
  int index() const { return index_at(row, column); }
  // The page holding the entry, the cursor on it.
  void show_entry(int i);
  // A page from its first entry, the cursor on row 2, column 2.
  void open_page(int first_index);
};

// One row up; from row 2 to the last row of the column that holds an entry.
void picker_up(PickerState& s);
// One row down while a further entry is there below row 13, else row 2.
void picker_down(PickerState& s);
// Left column: to the right column when an entry is there.  Right
// column: to the next row's left column.
void picker_right(PickerState& s);
// Right column: to the left column.  Left column: to the previous row's
// right column when the list reaches it.
void picker_left(PickerState& s);

// Which dictionary the field pickers use: the global one (KORDICT) or
// the user's local one (KORUSRDICT).
struct DictionaryChoice {
  bool local_open = false;
  bool used = false;              // the flow ran before
  std::string name;               // the path shown in the titles
};
DictionaryChoice& dictionary_choice();
// Closes the open dictionaries and opens the other one: the local one
// when the global one was open and a local one is named, else the global
// one.  0, or -1 when it does not open.
int switch_dictionary();

}  // namespace kor::paint
