// The main screen and its dialogs: the list of the file's sections (or a
// program's screens, menus and procedures) with "whole report", its
// buttons, Multi-Paint, Add Command Group with Select Field, Others, the
// confirmation box, the scrolling lists they share and the painter's
// dialog field entry.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "runtime/screen/model.h"
#include "tools/paintkit/field_def.h"

namespace kor::rpaint {

// 0 when the user leaves with Home or the file has no sections.
int report_main_screen();
// A painting session for the selection (2 view, 3 edit, 4 edit over the
// background, 5 background only): 1 done, 0 refused, -1 nothing loaded.
int paint_section(int mode);
// The other marked entries painted into the background image: 1 when any.
int paint_marked_sections(int current);

int add_group_dialog();
// The fields chosen for a break, in list order; their number.
int select_sort_field(std::vector<const paint::FieldDef *>& chosen);
// Selects or deselects a field of the Select Field list: a selected one
// is deselected alone; an unselected one selects every field from the
// first down to it.
void toggle_field(std::vector<bool>& selected, int index);
// 1 when accepted (the header values changed in memory), 0 cancelled.
int others_dialog();
// 1 Yes, 0 No, -1 Cancel.
int ask_confirm(const std::string& text, bool default_no);
// The confirmation box's width for a text: as wide as the text, at least 24.
int confirm_width(const std::string& text);
// Multi-Paint's repeat for a typed factor: the factor when positive, but
// never past the last section; 1 otherwise.
int multi_paint_repeat(const std::string& factor, int section_index, int section_count);

void check_report_syntax();
void test_report();

// A scrolling list of the dialogs.
struct ScrollList {
  int first = 0, drawn_first = -1;
  int current = 0, drawn_current = -1;
  int row = 0, column = 0, rows = 0;
};
int list_up(ScrollList& l);
int list_down(ScrollList& l, int count);
int list_page_up(ScrollList& l);
int list_page_down(ScrollList& l, int count);
int list_click(ScrollList& l, model_window *w, int count, int width);

void list_draw(model_window *w, ScrollList& l, int count, bool full,
               const std::function<void(int item, int row, bool current)>& draw_row);

// The dialog field entry's shared state.
struct FieldEntry {
  bool accept_rest = false;
  bool dialog_as_form = false;
  bool keep_typed = false;
  bool dialog_takes_clicks = false;
  std::string answer;
};
FieldEntry& field_entry();
int dialog_field_input(model_window *w, int row, int column, int width, const std::string& text);
int plain_field_input(model_window *w, int row, int column, int width, const std::string& text);
int yes_no_field(model_window *w, int row, int column, bool yes);

}  // namespace kor::rpaint
