// The painter's pick lists on the paint window: the screen list and the
// dictionary and field pickers, with their menu bars, and the one-answer
// boxes they ask with.
#pragma once
#include <functional>
#include <string>

#include "tools/paintkit/picker.h"

namespace kor::korpaint {

// The list shown now (builders save it, run their own, put it back).
paint::PickerState& picker();

// Results of pick_from_list beside the keys -1 (Escape) and -2 (PgUp).
enum PickResult : int {
  PICK_FIELD = 1, PICK_NEXT_DICT = 2, PICK_FIND_FIELD = 4, PICK_OBJECT = 5, PICK_CODE = 6,
  PICK_PAINT = 112, PICK_EDIT = 101, PICK_ORDER = 111, PICK_UNORDER = 117, PICK_VERBOSE = 118,
};

// What a list of the kind does beside its own keys; set by the builders.
struct ListHooks {
  std::string title_name;  // the file, dictionary or object named in the title
  // Screen list: the mark left of an entry ("*" once displayed).
  std::function<char(int index)> screen_mark;
  // Screen list only: Spool, Display and Locate run inside the list.
  std::function<void()> spool, display, locate;
  // Field lists: placed on the screen already; a key field.
  std::function<bool(int index)> placed, key_field;
  // Object lists: Find; Other-field on every field picker.
  std::function<int()> find_object, other_field;
};
ListHooks& list_hooks();

// Shows and runs one list of the kind 's', 'o', 'f' or 'c'; a start row
// of 0 starts on the first page at row 2, column 2.
int pick_from_list(char kind, int start_row, int start_column, int first_index);
// Clears the rows the lists use.
void clear_paint_window();

// A box of one answer: the label at row 1, column 1, the answer at
// column 18; the answer's text, false after Escape.
bool one_answer_box(const std::string& title, const std::string& label, int label_width,
                    std::string& answer, int width, const std::function<int(char *)>& check);

}  // namespace kor::korpaint

namespace kor::korpaint {

// The screen list; the first index shown when left, 0 after "No screens
// found in file".
int locate_screen();
// Names compared with a-z taken as A-Z.
int compare_names(const std::string& a, const std::string& b);
// "Locate": the first entry whose name holds the typed text.
void locate_by_pattern();
void picker_header(char kind);
void picker_footer(char kind);

}  // namespace kor::korpaint
