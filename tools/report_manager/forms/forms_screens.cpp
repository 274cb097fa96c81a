// The forms screens: a list of forms under a button row (the chooser, the
// administration screen, the personal default forms), the form dialog,
// and the Personal Defaults dialog.
#include "tools/report_manager/forms/forms_screens.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "runtime/base/messages/messages.h"
#include "runtime/base/services/screen.h"
#include "runtime/base/values/letter_case.h"
#include "runtime/screen/dialogs.h"
#include "runtime/screen/keys.h"
#include "runtime/screen/lists.h"
#include "tools/report_manager/field_checks.h"
#include "tools/report_manager/forms/forms.h"
#include "tools/report_manager/forms/forms_lock.h"
#include "tools/report_manager/list_screens.h"
#include "tools/report_manager/manager.h"
#include "tools/report_manager/personal_defaults.h"
#include "tools/report_manager/printer_choosers.h"
#include "tools/report_manager/report_file.h"
#include "tools/report_manager/report_list.h"
#include "tools/report_manager/settings.h"

namespace kor::report_manager {

namespace {

using form_list = std::vector<printer_form *>;

bool same_text(std::string a, std::string b) {
  lower_str(a);
  lower_str(b);
  return a == b;
}

// Exactly width characters, so that columns line up: "ABC" in width 5 gets two blanks, and a
// longer text is cut.
std::string cell(const std::string& text, size_t width) {
  std::string s = text.substr(0, width);
  s.resize(width, ' ');
  return s;
}

// Writes over the line from the column on and fills any gap before it with blanks: "AB" at column
// 3 of an empty line gives three blanks and "AB".
void put(std::string& line, int column, const std::string& text) {
  if (line.size() < column + text.size()) line.resize(column + text.size(), ' ');
  line.replace(size_t(column), text.size(), text);
}

// A copy of the pointers only; the forms stay owned by the forms file's list, and a reload or
// removal there makes the copy stale.
form_list forms_of(const dyn_array *list) {
  form_list out;
  for (int i = 0; form_at(list, i); ++i) out.push_back(form_at(list, i));
  return out;
}

void say(int message) { report_message(get_msg(message)); }

// A list of forms in a window under a row of buttons.  The handler gets
// the chosen button's index (or a key) with the current form (null when
// none) and gives 0 to go on, 1 to end the screen.
struct list_screen_def {
  int height, width, first_row, last_row, button_row;
  const char *title;
  std::vector<dialog_text> texts;
  std::vector<menu_item> buttons;
  std::function<std::string(const printer_form&)> row;
  std::function<void(model_window *, const printer_form *)> footer;
};

// Shows the list until Escape or a handler result of 1, and gives the handler's last result, or -1
// when the window cannot be opened. Besides 0 and 1 the handler may give 2, to draw the list again
// at the same place, or 3, to draw it again at the current form's new place. The handler may
// replace the contents of shown, which is why it is taken by reference.
int run_list(const list_screen_def& def, form_list& shown,
             const std::function<int(int, printer_form *)>& handler, int choosing_button) {
  model_window *w = dialog_window(WIN_TITLED, def.height, def.width, -1, -1, def.title);
  if (!w) return -1;
  std::vector<dialog_text> texts = def.texts;
  draw_text_items(w, texts.data(), static_cast<int>(texts.size()));
  std::vector<menu_item> buttons = def.buttons;
  place_row(buttons.data(), static_cast<int>(buttons.size()), def.button_row);
  // The pick_list calls name no list, so there is one current list for the whole program. It is
  // saved here because a handler may run another run_list inside this one, as Maintain does.
  auto saved = pick_list_save();
  int line_width = def.width - 2;
  // Reads shown when a row is drawn, so it follows changes made by the handler. The padding to the
  // full line, 74 columns in a window of 76, wipes what the row showed before.
  auto draw = [&](int item, int row, model_window *win) {
    std::string text = item >= 0 && item < static_cast<int>(shown.size())
                           ? def.row(*shown[size_t(item)]) : "";
    text.resize(size_t(line_width), ' ');
    print_text_at(win, 0, row, 0, text.c_str(), line_width);
  };
  int place = 0, current = 0, result = 0;
  for (bool rebuild = true;;) {
    if (rebuild) {
      pick_list_init(w, def.first_row, def.last_row, static_cast<int>(shown.size()), draw);
      // Keeps the place inside a list that has become shorter: with place 4 and 4 forms left the
      // last row, 3, is taken; an empty list gives 0.
      pick_list_show(std::min(place, std::max(0, static_cast<int>(shown.size()) - 1)), 0);
      rebuild = false;
    }
    int item = pick_list_current();
    // Null for an empty list; footers and handlers must allow for it.
    printer_form *f = item >= 0 && item < static_cast<int>(shown.size()) ? shown[size_t(item)] : nullptr;
    if (def.footer) def.footer(w, f);
    int choice = button_row_select(w, buttons.data(), static_cast<int>(buttons.size()), current, 1, 0);
    if (choice == KEY_ESCAPE) break;
    switch (choice) {
      case KEY_DOWN: pick_list_line_down(); continue;
      case KEY_UP: pick_list_line_up(); continue;
      case KEY_PAGE_DOWN: pick_list_page_down(0); continue;
      case KEY_PAGE_UP: pick_list_page_up(0); continue;
      case KEY_CLICK: case KEY_FOCUS_MOVED: case KEY_GRID_ROW: pick_list_click(); continue;
      case KEY_DOUBLE_CLICK: case KEY_GRID_DOUBLE:
        // The click moves the list to the row under the pointer, so the item and form read before
        // it are out of date and are read again. choosing_button is an index into the buttons, not
        // a key code.
        pick_list_click();
        choice = choosing_button;
        item = pick_list_current();
        f = item >= 0 && item < static_cast<int>(shown.size()) ? shown[size_t(item)] : nullptr;
        break;
      default: break;
    }
    if (choice < 0 || choice >= static_cast<int>(buttons.size())) continue;
    current = choice;
    place = std::max(0, item);
    int key = buttons[size_t(choice)].key_code;
    // Key codes 100 and 101 are the paging buttons. They are used up here, so a handler never sees
    // them and must not use these codes for its own buttons.
    if (key == 100) { pick_list_page_down(0); continue; }
    if (key == 101) { pick_list_page_up(0); continue; }
    result = handler(key, f);
    if (result == 1) break;
    if (result == 2) rebuild = true;
    if (result == 3) {
      rebuild = true;
      // The form is found by its pointer, as a new sort may have moved it, say from row 2 to row
      // 5. If it is no longer in the list, as when maintain_choice has put another form in its
      // place, the old row number is kept.
      auto at = std::find(shown.begin(), shown.end(), f);
      place = at == shown.end() ? place : static_cast<int>(at - shown.begin());
    }
  }
  pick_list_restore(std::move(saved));
  free_window(w);
  return result;
}

menu_item key_button(uint32_t label, uint32_t help, int16_t key) {
  return command_button(nullptr, label, help, key);
}

dialog_text text_at(int row, int column, uint32_t message) {
  dialog_text t;
  t.row = uint32_t(row);
  t.column = uint32_t(column);
  t.message = message;
  return t;
}

// The three headings of a form list on a row.
void add_headings(std::vector<dialog_text>& texts, int row, int form_column) {
  texts.push_back(text_at(row, form_column, 11128));
  texts.push_back(text_at(row, 27, 11129));
  texts.push_back(text_at(row, 43, 11130));
}

// The description ends at column 72, which just fills the 73 columns inside the administration
// screen's window of 75. The mark is one character, "S", "U" or a blank.
std::string form_row(const printer_form& f, const char *mark) {
  std::string line;
  put(line, 1, mark);
  put(line, 3, cell(f.name, 23));
  put(line, 27, cell(f.printer, 16));
  put(line, 43, cell(f.description, 30));
  return line;
}

// Without a form the 55 blanks wipe the value of the form shown before.
void draw_preprinted(model_window *w, int row, const printer_form *f) {
  print_text_at(w, 0, row, 1, get_msg(11159), 0);
  print_text_at(w, 0, row, 19, cell(f ? f->preprinted : "", 55).c_str(), 55);
}

// The printer comes separately, since the chooser can send a form to another printer than its own.
// The rest, the printer capability included, is taken from the form.
void take_form(const printer_form& f, const std::string& printer) {
  print_values& v = manager().current;
  v.form = f.name;
  v.printer = printer;
  v.printcap = f.printcap;
  v.preprinted = f.preprinted;
  v.description = f.description;
}

// Algorithms of the form chooser: 1 chosen, 0 not.
int pick_form_window(form_list shown) {
  list_screen_def def{17, 76, 3, 12, 16, get_msg(11027), {}, {}, nullptr, nullptr};
  add_headings(def.texts, 2, 1);
  def.buttons = {key_button(17, 11161, 1), key_button(11162, 0, 2)};
  def.row = [](const printer_form& f) {
    std::string line;
    put(line, 1, cell(f.name, 24));
    put(line, 27, cell(f.printer, 16));
    put(line, 43, cell(f.description, 30));
    return line;
  };
  def.footer = [](model_window *w, const printer_form *f) { draw_preprinted(w, 14, f); };
  int chosen = 0;
  // The first button takes the form with its own printer. The second asks for a printer first and
  // then reads it from the current print values, so take_form must come after choose_any_printer;
  // when none is chosen the list stays open.
  run_list(def, shown, [&chosen](int key, printer_form *f) {
    if (!f) {
      say(11144);
      return 0;
    }
    if (key == 1) {
      take_form(*f, f->printer);
      chosen = 1;
      return 1;
    }
    if (!choose_any_printer()) return 0;
    take_form(*f, manager().current.printer);
    chosen = 1;
    return 1;
  }, 0);
  return chosen;
}

// The form dialog: true when accepted with a name.
bool form_dialog(printer_form& f, bool fields_first) {
  // The fields edit these copies, so f stays as it was unless the dialog is accepted. Each size is
  // the input width below plus one for the ending null; a longer value is cut.
  char name[31], printer[17], preprinted[56], description[31];
  std::snprintf(name, sizeof name, "%s", f.name.c_str());
  std::snprintf(printer, sizeof printer, "%s", f.printer.c_str());
  std::snprintf(preprinted, sizeof preprinted, "%s", f.preprinted.c_str());
  std::snprintf(description, sizeof description, "%s", f.description.c_str());
  dialog_text texts[4] = {text_at(2, 0, 11146), text_at(3, 0, 11147), text_at(4, 0, 11149),
                          text_at(5, 0, 11150)};
  dialog_field fields[4];
  char *values[4] = {name, printer, preprinted, description};
  const int widths[4] = {30, 16, 55, 30}, helps[4] = {0, 11013, 0, 0};
  for (int i = 0; i < 4; ++i) {
    fields[i].row = 2 + i;
    fields[i].column = 18;
    fields[i].value = values[i];
    fields[i].width = widths[i] + 1;
    fields[i].input_length = widths[i];
    fields[i].help_message = helps[i];
  }
  fields[0].check = check_form_name_mandatory;
  fields[1].check = check_printer_mandatory;
  fields[1].help_key = printer_help(printer, sizeof printer);
  fields[2].check = check_preprinted_form;
  fields[3].check = [](char *) { return 0; };
  menu_item buttons[2];
  accept_correct_buttons(buttons, 7);
  int rc = dialog_form_box(8, 75, -1, -1, get_msg(11145), texts, 4, fields, 4, buttons, 2, 0,
                           correct_form_callback, fields_first ? 1 : 0);
  // Page Down accepts the dialog just as 0 does; any other result is a cancel. The printer
  // capability has no field here, so f keeps the one it had.
  if (rc != 0 && rc != KEY_PAGE_DOWN) return false;
  f.name = name;
  f.printer = printer;
  f.preprinted = preprinted;
  f.description = description;
  f.has_description = !f.description.empty();
  return !f.name.empty();
}

// The form type the administration screen starts with ("" for every form).
std::string current_form_type() {
  report_list *list = reports();
  if (list && list->list_screen && list->tagged_count > 0) {
    std::string common;
    for (report_entry_rec *e = list->first_tagged; e; e = e->next_tagged) {
      if (e != list->first_tagged && e->form_type != common) return "";
      common = e->form_type;
    }
    return common == manager().none_form ? "" : common;
  }
  const std::string& type = report().form_type;
  return type == manager().none_form ? "" : type;
}

// Starts from all forms, not the listed ones, so forms on printers outside the printer list can be
// maintained too.
form_list admin_list(bool all_mode, const std::string& type) {
  form_list out;
  for (printer_form *f : forms_of(all_forms()))
    if (all_mode || type.empty() || same_text(f->name, type)) out.push_back(f);
  return out;
}

// The pointer is set to the last match and left alone when there is none, so it tells something
// only when the count is 1.
int count_named(const form_list& shown, const std::string& name, printer_form **only) {
  int n = 0;
  for (printer_form *f : shown)
    if (same_text(f->name, name)) {
      ++n;
      *only = f;
    }
  return n;
}

// Clears the flags on every form of the name, even those not shown, before setting the one, so a
// name has a single default. It does not sort; the flags are part of the order, so the caller must
// see to that.
void make_default(printer_form *chosen) {
  for (printer_form *f : forms_of(all_forms()))
    if (same_text(f->name, chosen->name)) f->system_default = f->user_choice = 0;
  chosen->system_default = chosen->user_choice = 1;
}

// Is the form, printer and preprinted form already taken (by another form)?
bool not_unique(const form_list& shown, const printer_form& f, const printer_form *self) {
  for (printer_form *g : shown) {
    if (!same_text(g->name, f.name) || !same_text(g->printer, f.printer)) continue;
    if (g == self) return false;
    if (same_text(g->preprinted, f.preprinted)) {
      say(11440);
      return true;
    }
    return false;
  }
  return false;
}

// Keeps a default for a name whose other forms have gone: with INV on LP1 and LP2, removing LP1
// makes LP2 the default. With two or more left the flags stay as they are.
void default_if_alone(const form_list& shown, const std::string& name) {
  printer_form *only = nullptr;
  if (count_named(shown, name, &only) == 1) make_default(only);
}

// Carries out one button and gives run_list's result codes. Each change is made in the lists in
// memory, and shown is then built again from them; the file is written only when the screen ends,
// by forms_admin.
int admin_command(int key, printer_form *f, form_list& shown, bool& all_mode,
                  const std::string& type) {
  const print_values saved = manager().current;
  int result = 0;
  if (key == 1) {  // Add
    printer_form values;
    bool tagged = reports() && reports()->list_screen && reports()->tagged_count > 0;
    // Offers the current report's form type as the name. With tagged reports there may be several
    // types, so the name starts empty.
    if (!tagged && report().form_type != manager().none_form) values.name = report().form_type;
    if (form_dialog(values, true) && !not_unique(shown, values, nullptr)) {
      auto *added = new printer_form(values);
      printer_form *only = nullptr;
      // The first form of a name becomes its default at once. The count is taken before the form
      // is added, or it would count itself.
      added->system_default = added->user_choice = count_named(shown, values.name, &only) == 0;
      add_form(added);
      shown = admin_list(all_mode, type);
      f = added;
      result = 3;
    }
  } else if (key == 6) {  // All
    all_mode = !all_mode;
    shown = admin_list(all_mode, type);
    return 2;
  } else if (!f) {
    say(11144);
    return 0;
  } else if (key == 2) {  // Correct
    // Works on a copy, so that a cancelled or refused correction leaves the form in the list
    // untouched.
    printer_form values = *f;
    bool same = false;
    if (form_dialog(values, false)) {
      // When only the description or letter case changes, the form's own entry must not be taken
      // for a duplicate, so the test for one is passed over.
      same = same_text(values.name, f->name) && same_text(values.printer, f->printer) &&
             same_text(values.preprinted, f->preprinted);
      if (same || !not_unique(shown, values, f)) {
        f->name = values.name;
        f->printer = values.printer;
        f->preprinted = values.preprinted;
        f->description = values.description;
        f->has_description = values.has_description;
        // Name and printer decide the order and whether the form is listed, so both lists are made
        // again before shown is. A form renamed away from the filter type drops out of the list
        // here.
        resort_forms();
        shown = admin_list(all_mode, type);
        default_if_alone(shown, f->name);
        result = 3;
      }
    }
  } else if (key == 3) {  // Remove
    // Copied because remove_form deletes f, and the name is still needed to find the forms left.
    std::string name = f->name;
    remove_form(f);
    shown = admin_list(all_mode, type);
    default_if_alone(shown, name);
    // The result is 2 and not 3, as the form is gone and there is no row to look for.
    result = 2;
  } else if (key == 7) {  // Default
    make_default(f);
    resort_forms();
    shown = admin_list(all_mode, type);
    result = 3;
  }
  // Puts back the print values as they were before the command, so maintaining forms does not
  // change what the user is about to print.
  manager().current = saved;
  return result;
}

// The personal default forms list: one form per name, the user's choice.
form_list personal_list() {
  form_list out;
  for (printer_form *f : forms_of(listed_forms())) {
    auto same = std::find_if(out.begin(), out.end(),
                             [f](printer_form *g) { return same_text(g->name, f->name); });
    if (same == out.end()) {
      out.push_back(f);
    } else if (f->user_choice && !(*same)->user_choice) {
      *same = f;
    }
  }
  // Sets the flag in the shared forms, not in a copy. A name that had no choice gets its first
  // form, and save_personal_choices then stores that one unless it is the system default.
  for (printer_form *f : out) f->user_choice = 1;
  std::stable_sort(out.begin(), out.end(),
                   [](printer_form *a, printer_form *b) { return compare_forms(*a, *b) < 0; });
  return out;
}

// Maintain: the forms of the row's name, one of them the user's choice.
void maintain_choice(printer_form *row, form_list& shown) {
  form_list same;
  for (printer_form *f : forms_of(listed_forms()))
    if (same_text(f->name, row->name)) same.push_back(f);
  if (same.size() < 2) {
    report_message_fmt("%s '%s'", get_msg(11174), row->name.c_str());
    return;
  }
  char title[96];
  std::snprintf(title, sizeof title, "%s - '%s'", get_msg(11175), row->name.c_str());
  list_screen_def def{18, 76, 3, 13, 17, title, {}, {}, nullptr, nullptr};
  def.texts = {text_at(0, 59, 11127), text_at(2, 3, 11129), text_at(2, 19, 11130)};
  def.buttons = {key_button(17, 11161, 1)};
  def.row = [](const printer_form& f) {
    std::string line;
    put(line, 1, f.system_default ? "S" : " ");
    put(line, 3, cell(f.printer, 16));
    put(line, 19, cell(f.description, 30));
    return line;
  };
  def.footer = [](model_window *w, const printer_form *f) { draw_preprinted(w, 15, f); };
  printer_form *chosen = nullptr;
  // The single button and a double click both end the list with the current form; Escape leaves
  // chosen null, and nothing changes.
  run_list(def, same, [&chosen](int, printer_form *f) {
    chosen = f;
    return 1;
  }, 0);
  if (!chosen) return;
  // Cleared before the other is set, so that choosing the same form again leaves its flag on. The
  // new choice takes the old one's place in shown, so the screen's row does not move.
  row->user_choice = 0;
  chosen->user_choice = 1;
  std::replace(shown.begin(), shown.end(), row, chosen);
}

// Leaving the personal default forms screen: the choices that differ
// from the system default are the user's list; it and the printer are saved.
void save_personal_choices(const std::string& printer) {
  free_personal_forms();
  manager_settings& s = settings();
  s.personal_forms = array_new(10, sizeof(personal_form *), 10);
  for (printer_form *f : forms_of(listed_forms()))
    if (f->user_choice && !f->system_default) {
      auto *p = new personal_form{f->number, f->name};
      if (array_append(s.personal_forms, &p) != 0) delete p;
    }
  s.default_printer = printer;
  ini_put("Global", "Printer", printer.c_str());
  put_personal_forms();
  if (!ini_put(nullptr, nullptr, nullptr)) say(11180);
}

}  // namespace

int choose_form_any() { return pick_form_window(forms_of(listed_forms())); }

// Offers only the forms of the current form name, so the user picks among its printers.
int choose_form_printer() {
  form_list shown;
  for (printer_form *f : forms_of(listed_forms()))
    if (same_text(f->name, manager().current.form)) shown.push_back(f);
  return pick_form_window(shown);
}

// The administrator hold lasts as long as the screen, so only one user at a time is in it; readers
// are not kept out meanwhile. The writer hold is taken only for the short save at the end. How the
// screen was left is not looked at, so Escape also saves.
void forms_admin() {
  if (forms_lock(kLockAdmin, true) != 0) return;
  std::string type = current_form_type();
  bool all_mode = false;
  form_list shown = admin_list(all_mode, type);
  list_screen_def def{14, 75, 3, 11, 13, get_msg(11027), {}, {}, nullptr, nullptr};
  def.texts = {text_at(0, 59, 11127)};
  add_headings(def.texts, 2, 3);
  def.buttons = {key_button(11131, 0, 1), key_button(9, 0, 2),     key_button(10, 0, 3),
                 key_button(14, 0, 100),  key_button(15, 0, 101),  key_button(11140, 0, 6),
                 key_button(11142, 0, 7)};
  def.row = [](const printer_form& f) { return form_row(f, f.system_default ? "S" : " "); };
  run_list(def, shown, [&](int key, printer_form *f) {
    return admin_command(key, f, shown, all_mode, type);
  }, 2);
  forms_unlock(kLockAdmin, true);
  if (forms_lock(kLockWrite, true) != 0) return;
  // Reading the saved text back sets every user's choice anew from the system defaults and the
  // personal entries. It also deletes all the forms, so a caller's form pointers are dead after
  // this screen. The text is complete before the old forms are freed.
  if (save_forms() == 0) load_listed_forms(forms_text());
  forms_unlock(kLockWrite, true);
}

void personal_forms_screen() {
  const print_values saved = manager().current;
  char printer[17];
  std::snprintf(printer, sizeof printer, "%s", settings().default_printer.c_str());
  form_list shown = personal_list();
  list_screen_def def{15, 76, 5, 12, 14, get_msg(11164), {}, {}, nullptr, nullptr};
  def.texts = {text_at(0, 50, 11165), text_at(0, 59, 11127), text_at(1, 59, 11166),
               text_at(2, 0, 11167)};
  add_headings(def.texts, 4, 3);
  def.buttons = {key_button(14, 0, 100), key_button(15, 0, 101), key_button(11168, 0, 1),
                 key_button(11170, 0, 2), key_button(11172, 0, 3)};
  def.row = [](const printer_form& f) {
    return form_row(f, f.system_default ? "S" : f.user_choice ? "U" : " ");
  };
  // The field edits the printer buffer directly, and the footer draws it again on every turn of
  // the list. Both must live until run_list returns.
  dialog_field field = entry_field(2, 14, printer, 16, 11013, check_printer_or_blank);
  field.help_key = printer_help(printer, sizeof printer);
  def.footer = [&field](model_window *w, const printer_form *) { draw_form_fields(w, &field, 1); };
  run_list(def, shown, [&](int key, printer_form *f) {
    if (key == 2) {
      dialog_form_entry(model().active, &field, 1, 0);
      return 0;
    }
    if (key == 3) {
      forms_admin();
      // forms_admin may have replaced every form, so the list must be built again before any of
      // the old pointers is used. Result 2 keeps run_list from looking for the old f.
      shown = personal_list();
      return 2;
    }
    if (!f) {
      say(11144);
      return 0;
    }
    maintain_choice(f, shown);
    return 3;
  }, 2);
  // Runs on every way out of the list, Escape included; the screen has no way to leave without
  // saving.
  save_personal_choices(printer);
  manager().current = saved;
}

// The values are edited in local buffers, then copied to the settings and put in the ini file when
// the box closes, whatever its result. The current print values are restored, and the result is
// always -1.
int personal_defaults_dialog() {
  const print_values saved = manager().current;
  manager_settings& s = settings();
  char printer[17], option[11], scale[11], confirm[11], sort[11], unprinted[11];
  std::snprintf(printer, sizeof printer, "%s", s.default_printer.c_str());
  std::snprintf(option, sizeof option, "%s", s.print_option_first.c_str());
  std::snprintf(scale, sizeof scale, "%d", s.review_scale);
  std::snprintf(confirm, sizeof confirm, "%s", s.confirm_reprint.c_str());
  std::snprintf(sort, sizeof sort, "%s", s.list_sort.c_str());
  std::snprintf(unprinted, sizeof unprinted, "%s", s.list_filter.c_str());
  dialog_text texts[7] = {text_at(1, 0, 11068), text_at(2, 0, 11074), text_at(3, 0, 11429),
                          text_at(4, 0, 11453), text_at(6, 0, 11075), text_at(7, 0, 11076),
                          text_at(8, 0, 11077)};
  char *values[6] = {printer, option, scale, confirm, sort, unprinted};
  const int rows[6] = {1, 2, 3, 4, 7, 8}, widths[6] = {16, 10, 10, 10, 10, 10};
  const std::function<int(char *)> checks[6] = {check_printer_or_blank, check_yes_no,
                                                check_scale, check_yes_no, check_user_or_date,
                                                check_yes_no};
  dialog_field fields[6];
  for (int i = 0; i < 6; ++i) {
    fields[i].row = rows[i];
    fields[i].column = 15;
    fields[i].value = values[i];
    fields[i].width = widths[i] + 1;
    fields[i].input_length = widths[i];
    fields[i].check = checks[i];
  }
  fields[0].help_message = 11013;
  fields[0].help_key = printer_help(printer, sizeof printer);
  menu_item buttons[2] = {key_button(9, 1009, 1), key_button(11081, 11082, 2)};
  for (auto& b : buttons) b.row = 10;
  dialog_form_box(11, 35, -1, -1, get_msg(11073), texts, 7, fields, 6, buttons, 2, 0,
                  [](model_window *w, dialog_field *f, int count, int choice) {
                    // The first button goes back into the fields and the second opens the personal
                    // default forms; only Escape gives -1.
                    if (choice == 0) dialog_form_entry(w, f, count, 0);
                    else if (choice == 1) personal_forms_screen();
                    return choice == KEY_ESCAPE ? -1 : 1;
                  },
                  0);
  s.default_printer = printer;
  s.print_option_first = option;
  // A text that does not start with a number gives 0 here, so the range of the scale rests on
  // check_scale.
  s.review_scale = std::atoi(scale);
  s.confirm_reprint = confirm;
  s.list_sort = sort;
  s.list_filter = unprinted;
  const char *section = program_section();
  // The printer goes in the shared "Global" section, where save_personal_choices puts it too; the
  // other values go in the program's own section.
  ini_put("Global", "Printer", printer);
  ini_put(section, "Print Option First", option);
  ini_put(section, "Default Scale", scale);
  ini_put(section, "Confirm Reprint", confirm);
  ini_put(section, "List Sort", sort);
  ini_put(section, "List Filter", unprinted);
  if (!ini_put(nullptr, nullptr, nullptr)) say(11180);
  manager().current = saved;
  return -1;
}

// Blanks at the end do not count, so a field of blanks is refused like an empty one. The name that
// stands for no form is refused in any letter case. The value itself is not changed.
int check_form_name_mandatory(char *value) {
  std::string v = value;
  while (!v.empty() && v.back() == ' ') v.pop_back();
  if (v.empty() || same_text(v, manager().none_form)) {
    say(11396);
    return -1;
  }
  return 0;
}

// The field is optional: blanks alone become an empty text and pass. Backslashes are turned into
// slashes in the value itself, so "forms\inv.pcl" is kept as "forms/inv.pcl".
int check_preprinted_form(char *value) {
  for (char *p = value; *p; ++p)
    if (*p == '\\') *p = '/';
  std::string v = value;
  while (!v.empty() && v.back() == ' ') v.pop_back();
  if (v.empty()) {
    value[0] = '\0';
    return 0;
  }
  // Blanks at the end are already off the copy, so this refuses a blank at the start or inside the
  // name.
  if (v.find(' ') != std::string::npos) {
    say(11401);
    return -1;
  }
  struct stat st;
  if (stat(v.c_str(), &st) != 0) {
    report_message_fmt("%s '%s' %s", get_msg(11399), v.c_str(), get_msg(11400));
    return -1;
  }
  return 0;
}

}  // namespace kor::report_manager
