// The printer chooser (in the file's order, or sorted with type-ahead),
// the report directory chooser, and the checks of a typed printer.
#include "tools/report_manager/printer_choosers.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "runtime/base/messages/messages.h"
#include "runtime/base/os/alarm.h"
#include "runtime/base/print/printer.h"
#include "runtime/base/services/screen.h"
#include "runtime/screen/dialogs.h"
#include "runtime/screen/io.h"
#include "runtime/screen/keys.h"
#include "runtime/screen/lists.h"
#include "tools/report_manager/forms/forms.h"
#include "tools/report_manager/forms/forms_screens.h"
#include "tools/report_manager/manager.h"
#include "tools/report_manager/personal_defaults.h"
#include "tools/report_manager/report_file.h"

namespace kor::report_manager {

namespace {

// Lets the user pick a printer or report directory from a window, and checks printer and form
// names typed into fields. A choice or an accepted form goes into manager().current, where the
// print screens' values are kept; the printer checks also remember the last accepted name to put
// back after a refusal. Both printer choosers run the same key loop over a copy of the printer
// list, and only the sorted one adds type-ahead. The field checks build on check_printer and may
// rewrite the caller's buffer even when they accept.
constexpr int kChooserRows = 14, kChooserColumns = 52;
constexpr int kNameRows = 10, kNameColumns = 2, kNameWidth = 25;
constexpr int kPageNames = kNameRows * kNameColumns;
constexpr size_t kCompareLength = 15;
// The size put_back assumes for a printer field: 16 characters and the terminator. Each buffer
// passed to the printer checks must hold at least this many bytes.
constexpr int kPrinterSize = 17;

std::vector<std::string> printer_names() {
  std::vector<std::string> out;
  const dyn_array *list = manager().printer_list;
  for (int i = 0; list && i < list->count; ++i)
    if (const std::string *s = string_item(list, i)) out.push_back(*s);
  return out;
}

std::string lowered(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// "<- more   ", "<- more ->", "   more ->", or blanks when one page holds all.
void draw_more_marker(model_window *w, int count) {
  // The page count rounds up: 41 names at 20 a page give (41 + 19) / 20 = 3 pages.
  int page = column_list_page(), pages = (count + kPageNames - 1) / kPageNames;
  char buf[32];
  std::snprintf(buf, sizeof buf, page > 0 && page < pages - 1 ? "<- %s ->"
                                 : page > 0                  ? "<- %s   "
                                                             : "   %s ->",
                get_msg(11121));
  // With one page the marker becomes blanks of the same width, so the text is placed alike in both
  // cases.
  std::string text = pages > 1 ? buf : std::string(std::strlen(buf), ' ');
  print_text_at(w, 0, 0, w->width - static_cast<int>(text.size()), text.c_str(), 0);
}

// The type-ahead prefix empties after a second without a key.
bool prefix_expired = false;
// The handler only raises a flag; the key loop empties the prefix itself once get_window_key has
// returned.
void prefix_alarm(int) { prefix_expired = true; }

// Returns 1 after storing the chosen name as the current printer, and 0 on escape, without a
// window or when the current item is outside the list. With type_ahead the names must already be
// sorted, because the search takes the first name not below the prefix.
int run_printer_chooser(std::vector<std::string> names, bool type_ahead) {
  int count = static_cast<int>(names.size());
  model_window *w = dialog_window(WIN_TITLED, kChooserRows, kChooserColumns, -1, -1,
                                  get_msg(11185));
  if (!w) return 0;
  print_text_at(w, 0, kChooserRows - 1, 1, get_msg(11186), 0);
  // The column list keeps its state outside this function, so the state of a list already in use
  // is saved here and put back before returning.
  auto saved = column_list_save();
  column_list_init(w, 2, 1, kNameWidth, kNameRows, kNameColumns, count,
                   [&names](int marked, int item, int row, int column, model_window *win) {
                     // Cells past the last name are drawn as blanks, padded to 24 characters like
                     // the names.
                     std::string text = item >= 0 && item < static_cast<int>(names.size())
                                            ? names[size_t(item)] : "";
                     text.resize(kNameWidth - 1, ' ');
                     // A fresh cell, so that the mark is drawn with it.
                     clear_window_area(win, row, column, 1, kNameWidth - 1, 1);
                     print_text_at(win, marked ? uint32_t{DF_CURRENT} : 0u, row, column,
                                   text.c_str(), kNameWidth - 1);
                   });
  column_list_show_page(0, 0);
  alarm_handler previous = type_ahead ? alarm_handler_set(prefix_alarm) : nullptr;
  std::string prefix;
  if (type_ahead) screen().state().input_help_line = get_msg(11187);
  int chosen = -1;
  for (;;) {
    draw_more_marker(w, count);
    if (type_ahead) {
      // The flag is cleared before the alarm is set, so an expiry seen below belongs to this wait.
      prefix_expired = false;
      alarm_set(1);
    }
    int key = get_window_key(w);
    if (type_ahead) {
      alarm_set(0);
      // An expired prefix is dropped before the key is handled, so this key starts a new one.
      if (prefix_expired) prefix.clear();
    }
    if (key == KEY_ESCAPE || key == KEY_ESCAPE_ALL) break;
    if (key == KEY_ENTER) {
      chosen = column_list_current();
      break;
    }
    // In this switch continue waits for the next key, while break leaves the switch and reaches
    // the break below it, which ends the loop with a choice.
    switch (key) {
      case KEY_DOWN: column_list_next(); continue;
      case KEY_UP: column_list_prev(); continue;
      case KEY_RIGHT: column_list_right(); continue;
      case KEY_LEFT: column_list_left(); continue;
      case KEY_PAGE_DOWN: column_list_page_down(0); continue;
      case KEY_PAGE_UP: column_list_page_up(0); continue;
      case KEY_FOCUS_MOVED: case KEY_CLICK: case KEY_GRID_ROW: column_list_click(); continue;
      case KEY_DOUBLE_CLICK: case KEY_GRID_DOUBLE:
        column_list_click();
        chosen = column_list_current();
        break;
      default:
        if (type_ahead && key > ' ' && key < 127) {
          // Names are ordered by their first 15 characters only, so a full prefix starts again
          // with the next key.
          if (prefix.size() >= kCompareLength) prefix.clear();
          prefix += static_cast<char>(key);
          column_list_goto(type_ahead_position(names, prefix));
        }
        continue;
    }
    break;
  }
  if (type_ahead) {
    // The previous handler returns on every way out of the loop, as each exit passes through here.
    alarm_handler_set(previous);
    screen().state().input_help_line.clear();
  }
  column_list_restore(std::move(saved));
  free_window(w);
  if (chosen < 0 || chosen >= count) return 0;
  manager().current.printer = names[size_t(chosen)];
  return 1;
}

// The value a check puts back, and the last accepted one.
std::string remembered_printer;

// An empty old value falls back to the current printer. The text is cut to 16 characters.
void put_back(char *value, const std::string& old) {
  const std::string& back = old.empty() ? manager().current.printer : old;
  std::snprintf(value, kPrinterSize, "%s", back.c_str());
}

bool blank(const char *v) { return std::strspn(v, " ") == std::strlen(v); }

// An empty printer list accepts every name, since there is nothing to check against.
bool in_printer_list(const std::string& name) {
  std::vector<std::string> names = printer_names();
  return names.empty() || std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

// With "alpha", "lp1", "lp2" and "zeta", the prefix "LP" gives 1, "m" gives 3 and "zz" also gives
// 3, the last index. An empty list gives -1.
int type_ahead_position(const std::vector<std::string>& names, const std::string& prefix) {
  for (size_t i = 0; i < names.size(); ++i)
    if (lowered(names[i]).compare(0, prefix.size(), lowered(prefix)) >= 0)
      return static_cast<int>(i);
  return static_cast<int>(names.size()) - 1;
}

int printer_name_compare(const std::string& a, const std::string& b) {
  return lowered(a.substr(0, kCompareLength)).compare(lowered(b.substr(0, kCompareLength)));
}

int choose_any_printer() { return run_printer_chooser(printer_names(), false); }

// The returned function keeps the bare pointer, so the buffer must outlive it. It returns 1
// whether or not a printer was chosen, and leaves the buffer alone on escape.
std::function<int(int)> printer_help(char *buffer, size_t size) {
  return [buffer, size](int) {
    if (choose_any_printer())
      std::snprintf(buffer, size, "%s", manager().current.printer.c_str());
    return 1;
  };
}

int choose_printer_sorted() {
  std::vector<std::string> names = printer_names();
  // Names that agree in their first 15 characters compare equal, and the stable sort keeps them in
  // list order.
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return printer_name_compare(a, b) < 0;
  });
  return run_printer_chooser(names, true);
}

int choose_printer() {
  print_values& v = manager().current;
  // The form's own printers are offered only when forms are listed and the current form is a known
  // one. Otherwise the form values are reset first, so that none of them stays behind with a
  // freely chosen printer.
  if (listed_forms() && listed_forms()->count > 0 && v.form != manager().none_form &&
      find_form(v.form, ""))
    return choose_form_printer();
  v.form = manager().none_form;
  v.printcap.clear();
  v.preprinted.clear();
  v.description.clear();
  return choose_any_printer();
}

// path is changed only when a directory was chosen.
int choose_report_dir(std::string& path) {
  std::vector<std::string> dirs;
  const dyn_array *list = manager().report_dirs;
  for (int i = 0; list && i < list->count; ++i)
    if (const std::string *s = string_item(list, i)) dirs.push_back(*s);
  dialog_text heading;
  heading.row = 2;
  heading.column = 1;
  heading.message = 11190;
  menu_item buttons[3];
  const uint32_t labels[3] = {17, 14, 15}, helps[3] = {11189, 0, 0};
  for (int i = 0; i < 3; ++i) {
    buttons[i].label_message = labels[i];
    buttons[i].help_message = helps[i];
    buttons[i].row = 11;
    // The three buttons start at columns 1, 11 and 21.
    buttons[i].column = static_cast<int16_t>(1 + i * 10);
  }
  int chosen = -1;
  auto draw = [&dirs](int item, int row, model_window *w) {
    std::string text = item >= 0 && item < static_cast<int>(dirs.size()) ? dirs[size_t(item)] : "";
    text.resize(40, ' ');
    print_text_at(w, 0, row, 1, text.c_str(), 40);
  };
  auto callback = [&chosen](model_window *, int choice) {
    switch (choice) {
      case 0: case KEY_DOUBLE_CLICK:  // Select, Enter or a choosing click
        // Without a current entry the box stays open after the message; chosen is set only for a
        // valid one.
        if (pick_list_current() < 0) {
          report_message(get_msg(11191));
          return 0;
        }
        chosen = pick_list_current();
        return KEY_ESCAPE;
      case 1: pick_list_page_down(0); return 1;
      case 2: pick_list_page_up(0); return 2;
      case KEY_DOWN: pick_list_line_down(); return 0;
      case KEY_UP: pick_list_line_up(); return 0;
      case KEY_PAGE_DOWN: pick_list_page_down(0); return 0;
      case KEY_PAGE_UP: pick_list_page_up(0); return 0;
      case KEY_CLICK: case KEY_FOCUS_MOVED: pick_list_click(); return 0;
      default: return choice == KEY_ESCAPE ? KEY_ESCAPE : 0;
    }
  };
  pick_list_box(12, 60, -1, -1, get_msg(11189), &heading, 1, buttons, 3, 0, 3, 10,
                static_cast<int>(dirs.size()), 0, 0, draw, callback, 0);
  if (chosen < 0) return 0;
  path = dirs[size_t(chosen)];
  return 1;
}

// An accepted name is also left in the field in lower case, which is the form from_printers_file
// stores and the list search needs, as that search is case-sensitive.
int check_printer(char *value) {
  if (blank(value)) {
    report_message(get_msg(11392));
    put_back(value, remembered_printer);
    return -1;
  }
  std::string name = lowered(value);
  put_back(value, name);
  // The name held in message 11188 is accepted with a notice, without being looked up in the
  // printer list.
  if (name == get_msg(11188)) {
    report_message(get_msg(11393));
    remembered_printer = name;
    return 0;
  }
  // find_printer gets a copy, so name stays as typed for the message and for remembered_printer.
  std::string found = name;
  // A name must be in the list and known to find_printer. With an empty list both tests are passed
  // over.
  if (!in_printer_list(name) || (!printer_names().empty() && find_printer(found) < 0)) {
    report_message_fmt("%s '%s' %s", get_msg(11129), name.c_str(), get_msg(11394));
    put_back(value, remembered_printer);
    return -1;
  }
  remembered_printer = name;
  return 0;
}

// After the check, the entry for the current form on this printer supplies the print values.
// Without such an entry only the description is cleared; form, printcap and preprinted keep their
// values.
int check_form_printer(char *value) {
  if (blank(value)) {
    value[0] = '\0';
  } else if (check_printer(value) < 0) {
    return -1;
  }
  print_values& v = manager().current;
  v.description.clear();
  if (const printer_form *f = find_form(v.form, value)) {
    v.form = f->name;
    v.printcap = f->printcap;
    v.preprinted = f->preprinted;
    v.description = f->description;
  }
  return 0;
}

int check_form(char *value, size_t size) {
  print_values& v = manager().current;
  static std::string accepted;
  // Blank becomes the none form, which the next test then accepts.
  if (blank(value)) std::snprintf(value, size, "%s", manager().none_form.c_str());
  if (manager().none_form == value) {
    v.printcap.clear();
    v.preprinted.clear();
    v.description.clear();
    v.form = accepted = value;
    return 0;
  }
  // A form found by name alone also sets the current printer, unlike the none form above, which
  // leaves it.
  if (const printer_form *f = find_form(value, "")) {
    v.form = value;
    v.printer = f->printer;
    v.printcap = f->printcap;
    v.preprinted = f->preprinted;
    v.description = f->description;
    accepted = value;
    return 0;
  }
  // The name accepted last passes even if the forms no longer hold it, and the current values stay
  // unchanged. Any other unknown name is replaced by the report's form type, or by the none form
  // if it has none.
  if (accepted == value) return 0;
  report_message_fmt("%s '%s' %s", get_msg(11128), value, get_msg(11391));
  const std::string& type = report().form_type;
  std::snprintf(value, size, "%s", type.empty() ? manager().none_form.c_str() : type.c_str());
  return -1;
}

int check_printer_or_blank(char *value) {
  if (blank(value)) {
    value[0] = '\0';
    return 0;
  }
  return check_printer(value);
}

int check_printer_default(char *value) {
  // If no default printer is set, put_back uses the current printer instead.
  if (blank(value)) put_back(value, settings().default_printer);
  return check_printer(value);
}

int check_printer_mandatory(char *value) {
  // Blank has to be refused here, because check_printer_default would fill in a printer for it.
  if (blank(value)) {
    report_message(get_msg(11392));
    put_back(value, remembered_printer);
    return -1;
  }
  return check_printer_default(value);
}

}  // namespace kor::report_manager
