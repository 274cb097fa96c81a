// The main screen's dialogs: the confirmation box, Others (the report's
// header values), Add Command Group and Select Field.
#include <cctype>

#include "runtime/screen/dialogs.h"
#include "runtime/screen/io.h"
#include "runtime/screen/keys.h"
#include "tools/report_painter/main_screen/main_screen.h"
#include "tools/report_painter/run/messages.h"
#include "tools/report_painter/run/painter.h"
#include "tools/report_painter/source/report_model.h"
#include "tools/report_painter/source/source_parser.h"
#include "tools/report_painter/source/source_rewrite.h"
#include "tools/report_painter/run/text_routines.h"

namespace kor::rpaint {

namespace {

// Runs modal windows over the main screen, each looping on keys or buttons until the user leaves.
// The header dialog copies numbers from report_model() into text buffers, checks them field by
// field and writes them back once accepted. Adding a group works from the kinds still on offer;
// for a break it first opens the field list, whose choice goes on to add_command_group(). Both
// lists move and draw through the shared ScrollList routines, and the small text helpers decide
// what counts as a number.
constexpr uint32_t kHighlight = 0x20;
constexpr int kMsgAccept = 21, kMsgAcceptHelp = 1021, kMsgCorrect = 9, kMsgCorrectHelp = 1009;
constexpr int kMsgNextScr = 14, kMsgPrevScr = 15;

menu_item button(int row, int column, int label, int help) {
  menu_item b;
  b.row = static_cast<int16_t>(row);
  b.column = static_cast<int16_t>(column);
  b.label_message = static_cast<uint32_t>(label);
  b.help_message = static_cast<uint32_t>(help);
  return b;
}

// An empty text is not a number here, and a sign fails too, so "-5" is refused. The cast matters:
// isdigit() is undefined for a negative char.
bool digits_only(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// Null counts as empty. For " 12 " the first non-blank is at 1 and the last at 2, so 2 + 1 - 1 = 2
// characters are kept.
std::string trimmed(const char *value) {
  std::string s = value ? value : "";
  std::size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(' ') + 1 - a);
}

// A header value as typed: empty or a whole number up to the limit.
bool valid_value(const char *value, int limit) {
  // The order of the tests protects std::stoi: digits first, then at most five of them, so the
  // number fits an int. With a limit of 32767, "40000" is converted and refused, while "123456" is
  // refused by its length.
  std::string s = trimmed(value);
  return s.empty() || (digits_only(s) && s.size() <= 5 && std::stoi(s) <= limit);
}

// Call it for a text that valid_value() accepts, since std::stoi throws on anything that doesn't
// start as a number.
int value_of(const char *value, int none) {
  std::string s = trimmed(value);
  return s.empty() ? none : std::stoi(s);
}

const char *const kGroupKinds[] = {"report header", "header", "before", "after",
                                   "detail", "footer", "report footer"};

// A kind is left out once a section's name begins with it, whatever the case. "before" and "after"
// stay on offer because a report can have a break for more than one field.
std::vector<std::string> offered_kinds() {
  std::vector<std::string> out;
  for (const char *kind : kGroupKinds) {
    std::string k = kind;
    bool taken = false;
    if (k != "before" && k != "after")
      for (const ReportSection *s : report_model().sections)
        if (s->name.size() >= k.size() && compare_nocase(s->name, k, k.size()) == 0) taken = true;
    if (!taken) out.push_back(k);
  }
  return out;
}

}  // namespace

// The text is printed from column 2, so the four extra columns leave two on each side: 30
// characters give 34, and 10 give the minimum of 24.
int confirm_width(const std::string& text) { return std::max(24, static_cast<int>(text.size()) + 4); }

int ask_confirm(const std::string& text, bool default_no) {
  clear_message_line();
  int width = confirm_width(text);
  model_window *w = dialog_window(WIN_TITLED, 5, width, 9, std::max(0, (80 - width) / 2), "Confirm");
  if (!w) return -1;
  print_at(w, 0, 1, 2, text.c_str());
  menu_item buttons[3] = {button(3, 2, kMsgYes, M_YES_HELP), button(3, 9, kMsgNo, M_NO_HELP),
                          button(3, 15, kMsgCancel, M_CANCEL_HELP)};
  int result = -1;
  for (;;) {
    // The cursor starts on No when default_no is set. Cancel is choice 2 and leaves the result at
    // -1, as do Escape and Page Up; other keys go round again.
    int choice = button_row_select(w, buttons, 3, default_no ? 1 : 0, 1, 0);
    if (choice == 0 || choice == 1) result = choice == 0 ? 1 : 0;
    if (choice >= 0 || choice == KEY_ESCAPE || choice == KEY_PAGE_UP) break;
  }
  free_window(w);
  return result;
}

int others_dialog() {
  ReportModel& m = report_model();
  model_window *w = dialog_window(WIN_TITLED, 10, 80, 13, 0, msg(M_OTHERS).c_str());
  if (!w) return 0;
  print_at(w, 0, 1, 26, msg(M_NON_GROUP_COMMANDS).c_str());
  struct Row {
    int width, help, invalid, limit;
    int16_t *value;
  };
  // Each row ties an input width, its help and error messages and its upper limit to the model
  // value it edits. The order must match the five consecutive labels that start at M_WIDTH_LABEL.
  Row rows[5] = {{6, 20133, 20134, 32767, &m.report_width},
                 {6, 20135, 20136, 32767, &m.report_depth},
                 {6, 20137, 20138, 32767, &m.page_length},
                 {4, 20139, 20140, 32767, &m.report_margin},
                 {3, 20141, 20142, kFontMax, &m.default_font}};
  // Eight bytes hold any int16_t as text: "-32768" takes seven with its terminator.
  char values[5][8] = {};
  dialog_field fields[5];
  for (int i = 0; i < 5; ++i) {
    print_at(w, 0, 3 + i, 2, msg(M_WIDTH_LABEL + i).c_str());
    int v = *rows[i].value;
    // Zero means "not set" for the four sizes and is shown blank, but it is a real font number, so
    // the font is blank only when negative. The conversion back keeps to this with 0 and -1 as the
    // values for an empty field.
    if (i < 4 ? v != 0 : v >= 0) std::snprintf(values[i], sizeof values[i], "%d", v);
    dialog_field& f = fields[i];
    f.row = 3 + i;
    f.column = 17;
    f.value = values[i];
    f.input_length = rows[i].width;
    f.width = rows[i].width + 1;
    f.help_message = rows[i].help;
    int invalid = rows[i].invalid, limit = rows[i].limit;
    // The message number and limit are captured by value because they are locals of the loop body,
    // gone by the time the form runs the check. A refused value is emptied as well as reported.
    f.check = [invalid, limit](char *value) {
      if (valid_value(value, limit)) return 0;
      painter_box(msg(invalid));
      value[0] = 0;
      return 1;
    };
  }
  menu_item buttons[2] = {button(9, 30, kMsgAccept, kMsgAcceptHelp),
                          button(9, 40, kMsgCorrect, kMsgCorrectHelp)};
  int r = run_form_buttons(w, fields, 5, buttons, 2, 0,
                           [](model_window *win, dialog_field *f, int n, int choice) {
                             // Correct goes back into the fields; -1 from there is passed on and
                             // cancels the dialog, as tested below.
                             if (choice == 1) return dialog_form_entry(win, f, n, 1) == -1 ? -1 : 1;
                             return choice == 0 ? 0 : choice < 0 && choice != -1 ? 1 : choice;
                           },
                           1);
  free_window(w);
  if (r == -1) return 0;
  for (int i = 0; i < 5; ++i) {
    // Checked again before the conversion, which needs an empty text or a number within the limit.
    if (!valid_value(values[i], rows[i].limit)) return 0;
    *rows[i].value = static_cast<int16_t>(value_of(values[i], i < 4 ? 0 : -1));
  }
  return 1;
}

// With nothing selected, index 2 selects 0, 1 and 2; index 1 after that clears 1 alone and leaves
// 0 and 2. An index outside the list is ignored, which also covers an empty list.
void toggle_field(std::vector<bool>& selected, int index) {
  if (index < 0 || index >= static_cast<int>(selected.size())) return;
  if (selected[static_cast<std::size_t>(index)]) {
    selected[static_cast<std::size_t>(index)] = false;
    return;
  }
  for (int i = 0; i <= index; ++i) selected[static_cast<std::size_t>(i)] = true;
}

int select_sort_field(std::vector<const paint::FieldDef *>& chosen) {
  const ReportModel& m = report_model();
  // The first list that isn't empty wins: sort on, then group by, then order by. Without any of
  // them the user is told so and picks from the code fields.
  const std::vector<paint::FieldDef *> *offered = !m.sort_on_list.empty()    ? &m.sort_on_list
                                                  : !m.group_by_list.empty() ? &m.group_by_list
                                                  : !m.order_by_list.empty() ? &m.order_by_list
                                                                             : nullptr;
  if (!offered) {
    painter_box(msg(M_NO_SORT_FIELDS));
    offered = &m.code_fields;
  }
  const std::vector<paint::FieldDef *>& fields = *offered;
  int count = static_cast<int>(fields.size());
  std::vector<bool> selected(fields.size(), false);
  model_window *w = dialog_window(WIN_TITLED, 21, 40, 2, 20, "");
  if (!w) return 0;
  print_at(w, 0, 1, 14, msg(M_SELECT_FIELD).c_str());
  ScrollList l;
  l.row = 3;
  l.column = 2;
  l.rows = 16;
  auto draw = [&](int item, int row, bool current) {
    std::string text = "  ";
    uint32_t flags = current ? kHighlight : 0;
    if (item >= 0) {
      bool on = selected[static_cast<std::size_t>(item)];
      text = (on ? "*" : " ") + std::string(" ") + fields[static_cast<std::size_t>(item)]->name;
      // The highlight of the current row wins over the colour of a selected one; the star still
      // shows the selection there.
      if (on && !current) flags = 0x40;
    }
    print_line_at(w, item >= 0 ? flags : 0, row, l.column, text.c_str(), 34);
  };
  menu_item buttons[3] = {button(19, 3, M_SELECT_DESELECT, M_SELECT_DESELECT_HELP),
                          button(19, 20, kMsgNextScr, M_NEXT_SCR_HELP),
                          button(19, 30, kMsgPrevScr, M_PREV_SCR_HELP)};
  bool full = true;
  for (;;) {
    list_draw(w, l, count, full, draw);
    full = false;
    int choice = button_row_select(w, buttons, 3, 0, 1, 0);
    // Escape is the way out and doesn't undo anything: the fields selected so far are returned.
    if (choice == KEY_ESCAPE) break;
    if (choice == 0 || choice == KEY_DOUBLE_CLICK || choice == KEY_GRID_DOUBLE) {
      // A double click acts on the row under the mouse, so the list must move there first; one
      // outside the rows does nothing.
      if (choice != 0 && !list_click(l, w, count, 34)) continue;
      toggle_field(selected, l.current);
      // Selecting can change every row above the current one, so redrawing two rows would not do.
      full = true;
      // Moving on lets repeated presses extend the selection. The test keeps the last row from
      // giving the "At end" message.
      if (l.current < count - 1) list_down(l, count);
    } else if (choice == 1 || choice == KEY_PAGE_DOWN) {
      list_page_down(l, count);
    } else if (choice == 2 || choice == KEY_PAGE_UP) {
      list_page_up(l);
    } else if (choice == KEY_UP) {
      list_up(l);
    } else if (choice == KEY_DOWN) {
      list_down(l, count);
    } else if (choice == KEY_CLICK || choice == KEY_GRID_ROW) {
      list_click(l, w, count, 34);
    }
  }
  free_window(w);
  // Emptied here, so a caller's old contents don't mix in; when the window can't be opened they
  // stay as they were. The pointers refer to the model's own fields.
  chosen.clear();
  for (int i = 0; i < count; ++i)
    if (selected[static_cast<std::size_t>(i)]) chosen.push_back(fields[static_cast<std::size_t>(i)]);
  return static_cast<int>(chosen.size());
}

int add_group_dialog() {
  model_window *w = dialog_window(WIN_TITLED, 11, 21, 2, 0, "");
  if (!w) return 0;
  print_at(w, 0, 1, 1, msg(M_ADD_GROUP).c_str());
  ScrollList l;
  l.row = 3;
  l.column = 2;
  // Seven rows hold all of kGroupKinds, so this list fits without scrolling.
  l.rows = 7;
  std::vector<std::string> kinds = offered_kinds();
  int added = 0;
  bool full = true;
  for (;;) {
    int count = static_cast<int>(kinds.size());
    list_draw(w, l, count, full, [&](int item, int row, bool current) {
      print_line_at(w, item >= 0 && current ? kHighlight : 0, row, l.column,
                    item >= 0 ? kinds[static_cast<std::size_t>(item)].c_str() : "", 17);
    });
    full = false;
    int key = get_window_key(w);
    if (key == KEY_ESCAPE) break;
    if (key == KEY_ENTER || key == KEY_DOUBLE_CLICK) {
      if (key == KEY_DOUBLE_CLICK && !list_click(l, w, count, 17)) continue;
      if (count == 0) continue;
      std::string kind = kinds[static_cast<std::size_t>(l.current)];
      std::vector<const paint::FieldDef *> fields;
      // A break needs at least one field; choosing none returns to the list with nothing added.
      if ((kind == "before" || kind == "after") && select_sort_field(fields) == 0) continue;
      if (add_command_group(kind, fields)) added = 1;
      // The new group may have used up its kind, so the list is built again and the position
      // pulled back inside it: with six kinds left, current 6 becomes 5.
      kinds = offered_kinds();
      l.current = std::min(l.current, std::max(0, static_cast<int>(kinds.size()) - 1));
      l.first = std::min(l.first, l.current);
      full = true;
    } else if (key == KEY_UP) {
      list_up(l);
    } else if (key == KEY_DOWN) {
      list_down(l, count);
    } else if (key == KEY_PAGE_UP) {
      list_page_up(l);
    } else if (key == KEY_PAGE_DOWN) {
      list_page_down(l, count);
    } else if (key == KEY_CLICK) {
      list_click(l, w, count, 17);
    }
  }
  free_window(w);
  return added;
}

// Factor "5" at section 3 of 6 gives min(5, 3) = 3, counting the section itself. Blanks around the
// number are allowed; an empty text, a sign, zero or more than four digits gives 1.
int multi_paint_repeat(const std::string& factor, int section_index, int section_count) {
  std::string s = trimmed(factor.c_str());
  if (!digits_only(s) || s.size() > 4) return 1;
  int n = std::stoi(s);
  if (n <= 0) return 1;
  return std::min(n, std::max(1, section_count - section_index));
}

}  // namespace kor::rpaint
