// The selection loop of the interactive report manager: the selection
// form, the current report's print values and detail lines, the screen
// shown when nothing matches, the single-report command row, the detail
// window and the Xtra menu.
#include "tools/report_manager/list_screens.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "runtime/base/install/user.h"
#include "runtime/base/messages/messages.h"
#include "runtime/base/os/signals.h"
#include "runtime/base/services/screen.h"
#include "runtime/screen/dialogs.h"
#include "runtime/screen/hotkeys/hot_keys.h"
#include "runtime/screen/io.h"
#include "runtime/screen/keys.h"
#include "tools/report_manager/convert.h"
#include "tools/report_manager/field_checks.h"
#include "tools/report_manager/forms/forms.h"
#include "tools/report_manager/forms/forms_screens.h"
#include "tools/report_manager/mail/mail_reports.h"
#include "tools/report_manager/manager.h"
#include "tools/report_manager/printing/pcl_form.h"
#include "tools/report_manager/printing/print_commands.h"
#include "tools/report_manager/personal_defaults.h"
#include "tools/report_manager/printer_choosers.h"
#include "tools/report_manager/report_file.h"
#include "tools/report_manager/report_list.h"
#include "tools/report_manager/review.h"

namespace kor::report_manager {

namespace {

// Runs the interactive choice of reports. report_list_loop sets up the run once; each pass then
// scans or shows the form and goes by the number of reports found: a command row for none, the
// single-report screen for one, the list for more. Print values live in manager().current and are
// copied to the form buffers of selection() before a form is drawn and back after entry.
// select_current_entry opens the report and sets those values, so it comes before the details are
// drawn.
constexpr int kRows = 16, kColumns = 70;
constexpr int kFieldColumn = 18;
constexpr int kDetailRows = 16, kDetailColumns = 60;

// The selection form: the name, then the six fields the single-report
// screens enter again.
constexpr int kFieldCount = 7;
// Filled by build_fields, which must run before a form is drawn. The entries point into the static
// selection state, so the buffers outlive each screen.
dialog_field fields[kFieldCount];

// Cuts a text that is too long to size - 1 characters and ends it with a null.
void copy_value(char *buf, size_t size, const std::string& text) {
  std::snprintf(buf, size, "%s", text.c_str());
}

// The print values of the run into the form's buffers, and back.
void values_to_form() {
  // The name is not copied here: it is no print value, and check_name handles it.
  selection_state& s = selection();
  const print_values& v = manager().current;
  copy_value(s.form, sizeof s.form, v.form);
  copy_value(s.printer, sizeof s.printer, v.printer);
  copy_value(s.from_page, sizeof s.from_page, v.from_page);
  copy_value(s.to_page, sizeof s.to_page, v.to_page);
  copy_value(s.copies, sizeof s.copies, v.copies);
  copy_value(s.page_length, sizeof s.page_length, v.page_length);
}

void form_to_values() {
  selection_state& s = selection();
  print_values& v = manager().current;
  v.form = s.form;
  v.printer = s.printer;
  v.from_page = s.from_page;
  v.to_page = s.to_page;
  v.copies = s.copies;
  v.page_length = s.page_length;
}

// Replaces the whole field, so an enable flag or a help key must be set after this call.
void set_field(dialog_field& f, int row, char *value, int width, int help,
               std::function<int(char *)> check) {
  f = entry_field(row, kFieldColumn, value, width, help, std::move(check));
}

// The name field's check: the selection by name.
int check_name(char *value) {
  std::string n = value;
  int rc = select_reports_by_name(n);
  // The selection works on n, and the result goes back into the field. The size is that of the
  // selection's name buffer, so value must be that buffer.
  copy_value(value, sizeof selection().name, n);
  if (rc < 0) return -1;
  // The result 2 reaches the form only when keep is off; with keep on it counts as 0, like the
  // other results that are not negative.
  if (rc == 2 && !selection().keep) return 2;
  return 0;
}

void build_fields() {
  selection_state& s = selection();
  set_field(fields[0], 2, s.name, 10, 11307, check_name);
  // Static because the field keeps its address after this function returns. The assignment below
  // sets it on each call, as the initializer runs only once.
  static int32_t name_enable = 1;
  name_enable = manager().restricted ? 0 : 1;
  fields[0].enable = &name_enable;
  set_field(fields[1], 6, s.form, 30, 11020,
            [](char *v) { return check_form(v, sizeof selection().form); });
  fields[1].help_key = [](int) {
    // With nothing chosen the buffers stay as they are; after a choice they are filled again from
    // the run's values.
    if (!choose_form_any()) return 0;
    values_to_form();
    return 1;
  };
  set_field(fields[2], 8, s.printer, 16, 11013, [](char *v) {
    int rc = check_form_printer(v);
    // The form in the run's values goes into its buffer after a good check; otherwise
    // form_to_values would write the old buffer back over it.
    if (rc == 0) copy_value(selection().form, sizeof selection().form, manager().current.form);
    return rc == 0 ? 3 : rc;
  });
  fields[2].help_key = [](int) {
    if (!choose_printer()) return 0;
    // Only the printer and form buffers are refreshed, so page numbers or copies typed but not yet
    // copied back are not lost.
    copy_value(selection().printer, sizeof selection().printer, manager().current.printer);
    copy_value(selection().form, sizeof selection().form, manager().current.form);
    return 1;
  };
  set_field(fields[3], 9, s.from_page, 10, 11022, check_from_page);
  // The check reads the first page from its buffer as it stands at that moment, so a value just
  // typed counts.
  set_field(fields[4], 10, s.to_page, 10, 11023,
            [](char *v) { return check_to_page(v, selection().from_page); });
  set_field(fields[5], 11, s.copies, 10, 11024, check_copies);
  set_field(fields[6], 12, s.page_length, 10, 0, check_page_length);
  // Points at a flag that select_current_entry sets anew for each report.
  fields[6].enable = &s.page_length_enable;
}

// Runs a form over fields [first, kFieldCount): Escape gives KEY_ESCAPE.
int enter_form(model_window *w, int first) {
  values_to_form();
  int rc = dialog_form_entry(w, fields + first, kFieldCount - first, 0);
  // Runs after Escape too, so what the buffers hold then becomes the run's values.
  form_to_values();
  return rc;
}

void draw_fields(model_window *w, int first) {
  // Fills the buffers first, so that values set since the last form show.
  values_to_form();
  draw_form_fields(w, fields + first, kFieldCount - first);
}

void on_signal(int sig) { prog_exit(sig); }

menu_item button(uint32_t label, uint32_t help, int16_t key, int16_t level = 0) {
  menu_item b = command_button(nullptr, label, help, key);
  b.min_level = level;
  return b;
}

}  // namespace

// A null label means the text comes from the message number; place_row makes the same choice when
// it measures the button.
menu_item command_button(const char *label, uint32_t label_message, uint32_t help, int16_t key) {
  menu_item b;
  b.label = label;
  b.label_message = label_message;
  b.help_message = help;
  b.key_code = key;
  return b;
}

dialog_field entry_field(int row, int column, char *value, int width, int help,
                         std::function<int(char *)> check) {
  dialog_field f;
  f.row = row;
  f.column = column;
  f.value = value;
  // The field is one column wider than the longest input.
  f.width = width + 1;
  f.input_length = width;
  f.help_message = help;
  f.check = std::move(check);
  return f;
}

// Fills the first two items of the caller's array and sets their row only; the columns are left to
// the caller.
void accept_correct_buttons(menu_item *buttons, int row) {
  buttons[0] = command_button(nullptr, 21, 1021, 1);
  buttons[1] = command_button(nullptr, 9, 1009, 2);
  buttons[0].row = buttons[1].row = static_cast<int16_t>(row);
}

// Lays a button row out on one row from column 1, the buttons the user
// may see side by side.
void place_row(menu_item *items, int count, int row) {
  int column = 1;
  for (int i = 0; i < count; ++i) {
    items[i].row = static_cast<int16_t>(row);
    items[i].column = static_cast<int16_t>(column);
    // A hidden button gets a place but takes no room, so the next one starts at the same column.
    // Visible widths of 5 and 7 put three buttons at columns 1, 7 and 15.
    if (!item_visible(items[i])) continue;
    const char *label = items[i].label ? items[i].label
                                       : get_msg(static_cast<int>(items[i].label_message));
    column += menu_label_width(label) + 1;
  }
}

namespace {

// The ctime text without its line end.
std::string time_text(int64_t t) {
  time_t tt = static_cast<time_t>(t);
  // ctime_r needs at least 26 bytes. If it fails, the result is an empty text.
  char buf[32] = {};
  if (!ctime_r(&tt, buf)) return "";
  std::string s = buf;
  if (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

}  // namespace

// One state for the whole run, made at the first call and shared by the form, the command rows and
// the field checks.
selection_state& selection() {
  static selection_state s;
  return s;
}

bool print_first() { return settings().print_option_first == "Y"; }

void toggle_list_filter() {
  std::string& f = settings().list_filter;
  // Leaves exactly one letter: "Y" becomes "N", and anything else, an empty setting too, becomes
  // "Y".
  f.assign(1, f == "Y" ? 'N' : 'Y');
}

// From here on the hot key for printing reports only beeps.
void take_list_hot_keys() { hot_key_hooks().print_reports = beep; }

void not_available_yet() { report_message(get_msg(11283)); }

void draw_selection_prompts(model_window *w, bool with_name) {
  // The two arrays go together by index and must keep the same length. The name prompt is first,
  // so leaving it out means starting at 1.
  static const int rows[] = {2, 4, 5, 6, 8, 9, 10, 11, 12};
  static const int texts[] = {11198, 11200, 11201, 11202, 11203, 11017, 11204, 11205, 11434};
  for (size_t i = with_name ? 0 : 1; i < sizeof rows / sizeof rows[0]; ++i)
    print_text_at(w, 0, rows[i], 0, get_msg(texts[i]), 0);
}

void draw_dir_title(model_window *w) {
  manager_state& m = manager();
  std::string text = m.report_dir;
  if (m.remote) {
    // Takes the part before the first colon: "alpha:/spool" gives "alpha". Without a colon, find
    // gives npos and the whole text is used.
    std::string host = m.host_directory.substr(0, m.host_directory.find(':'));
    text = host + ":" + text;
  }
  // Right-aligned: 20 characters in a window of 70 start at column 50. A longer text starts at 0.
  int column = std::max(0, w->width - static_cast<int>(text.size()));
  print_text_at(w, 0, 0, column, text.c_str(), 0);
}

int select_current_entry(bool show_errors) {
  report_list *list = reports();
  report_entry_rec *e = list ? report_entry(list->current) : nullptr;
  // With no list, no entry or a failed open the result is 0, and the print values stay as they
  // were.
  if (!e || open_report(e->file_name, show_errors) < 0) return 0;
  manager_state& m = manager();
  print_values& v = m.current;
  // While keep is set, the form, the printer and what belongs to them are left alone; the page
  // range, copies and page length below are set in either case.
  if (!selection().keep) {
    const current_report& r = report();
    v.form = r.form_type.empty() ? m.none_form : r.form_type.substr(0, kFormLength);
    v.printer = settings().default_printer;
    // Cleared first, so that a report whose form is not found does not carry over the values of
    // the report before it.
    v.printcap.clear();
    v.preprinted.clear();
    v.description.clear();
    // A report without a form type, or with the name that stands for none, keeps the default
    // printer without a lookup.
    if (!r.form_type.empty() && v.form != m.none_form) {
      if (const printer_form *f = find_form(v.form, "")) {
        v.printer = f->printer;
        v.printcap = f->printcap;
        v.preprinted = f->preprinted;
        v.description = f->description;
      }
    }
  }
  v.from_page = "1";
  v.to_page = "9999";
  v.copies = "1";
  v.page_length = std::to_string(m.page_length);
  // The page length can be entered only for a report without form feeds, since the reader breaks
  // pages by line count only there.
  selection().page_length_enable = report().form_feeds ? 0 : 1;
  return 1;
}

void draw_report_details(model_window *w) {
  const current_report& r = report();
  char buf[160];
  // Cuts or pads the name to exactly eight characters.
  std::snprintf(buf, sizeof buf, "%-8.8s", r.file_name.c_str());
  print_text_at(w, 0, 2, kFieldColumn, buf, 8);
  print_text_at(w, 0, 2, 28, r.title.c_str(), 46);
  std::snprintf(buf, sizeof buf, "%-25s", time_text(r.time).c_str());
  print_text_at(w, 0, 4, kFieldColumn, buf, 25);
  // Any other status gives 0, so no message is looked up and an empty text without bold is
  // printed.
  int status = r.status == kStatusPrinted ? 11092 : r.status == kStatusSpooling ? 11337
               : r.status == kStatusBatched ? 11338 : 0;
  print_text_at(w, status ? uint32_t{DF_BOLD} : 0u, 4, 45, status ? get_msg(status) : "", 20);
  // The size text is put together from the parts that are known: a page count of 0 is left out,
  // and the brackets appear only with a width or a length. The comma between those two needs both.
  std::string size;
  if (r.page_count > 0) {
    std::snprintf(buf, sizeof buf, "%-d %s, ", r.page_count,
                  get_msg(r.page_count == 1 ? 11339 : 11340));
    size = buf;
  }
  std::snprintf(buf, sizeof buf, "%ld %s", static_cast<long>(r.size), get_msg(11341));
  size += buf;
  if (r.width > 0 || r.length > 0) {
    size += "  (";
    if (r.width > 0) size += std::string(get_msg(11342)) + "=" + std::to_string(r.width);
    if (r.width > 0 && r.length > 0) size += ", ";
    if (r.length > 0) size += std::string(get_msg(11343)) + "=" + std::to_string(r.length);
    size += ")";
  }
  print_text_at(w, 0, 5, kFieldColumn, size.c_str(), 50);
  std::snprintf(buf, sizeof buf, "%-30.30s", manager().current.form.c_str());
  print_text_at(w, 0, 6, kFieldColumn, buf, 30);
  print_text_at(w, 0, 8, 34, manager().current.description.c_str(), 30);
}

// The commands of the button rows.
enum command : int16_t {
  kPrint = 1, kShow, kRemove, kFlag, kList, kCorrect, kOther, kXtra, kWindow, kForm,
  kFormsMaint, kDefaults, kAll,
};

// Stays on the row until the user leaves it. The result is 1 after the list filter was switched, 0
// after Escape or the correct button.
int empty_list_screen(int rows, int, model_window *w) {
  selection_state& s = selection();
  for (;;) {
    menu_item items[5] = {
        button(11128, 11312, kForm), button(11313, 11314, kFormsMaint, 7),
        button(10, 11318, kRemove), button(11165, 11319, kDefaults),
        s.list_mode ? button(11094, 11322, kAll) : button(9, 11323, kCorrect)};
    place_row(items, 5, rows - 1);
    clear_window_area(w, rows - 1, 0, 1, w->width, 1);
    int choice = button_row_select(w, items, 5, 0, 1, 0);
    if (choice == KEY_ESCAPE) return 0;
    // A key that is no button only draws the row again.
    if (choice < 0 || choice >= 5) continue;
    switch (items[choice].key_code) {
      case kAll:
        toggle_list_filter();
        return 1;
      case kCorrect: return 0;
      case kForm: set_form_type(); break;
      case kFormsMaint: personal_forms_screen(); break;
      case kDefaults: personal_defaults_dialog(); break;
      case kRemove: remove_multiple(); break;
      default: not_available_yet(); break;
    }
  }
}

void extra_menu(model_window *) {
  menu_item items[8] = {
      button(11344, 11345, 1), button(11346, 11347, 2), button(11348, 0, 3),
      button(11350, 0, 4),     button(11354, 0, 5),     button(11356, 11314, 6),
      button(11359, 11318, 7), button(11360, 11319, 8)};
  // The choice is the item's index, not its key code: 3 is the item with key 4. A negative choice,
  // as from leaving the menu, does nothing.
  int choice = menu_box(9, 22, -1, 57, get_msg(11335), nullptr, 0, items, 8, 0, nullptr, 0);
  if (choice == 0) {
    convert_reports();
  } else if (choice == 1) {
    pcl_form_convert();
  } else if (choice == 3) {
    mail_reports();
  } else if (choice == 4) {
    set_form_type();
  } else if (choice == 5) {
    personal_forms_screen();
  } else if (choice == 6) {
    remove_multiple();
  } else if (choice == 7) {
    personal_defaults_dialog();
  } else if (choice >= 1 && choice < 8) {
    not_available_yet();
  }
}

// The list over every report, from a single-report screen.
static void list_every_report() {
  manager_state& m = manager();
  // The pattern, the user filter and the list position are saved, because the wide scan below
  // replaces them.
  std::string pattern = m.name_pattern, user = m.user_filter;
  int current = reports() ? reports()->current : 0;
  m.name_pattern = "?*";
  m.user_filter.clear();
  screen().message_line(get_msg(11117));
  scan_reports();
  report_list_screen();
  m.name_pattern = pattern;
  m.user_filter = user;
  // The list still holds every report, so it is scanned again with the old filters before the old
  // position is set and that entry opened.
  scan_reports();
  if (reports()) reports()->current = current;
  select_current_entry(false);
}

// Runs the command row for the report that select_current_entry has opened. Returns the last
// command's key, or -1 when Escape came first.
int single_report_screen(int rows, int columns, model_window *w) {
  selection_state& s = selection();
  manager_state& m = manager();
  // Compared after each command to notice that reports were added or removed.
  int count = report_count();
  int last = -1, current = 0;
  for (;;) {
    bool xml = report().xml;
    std::vector<menu_item> items;
    menu_item first = button(11324, 11325, kPrint), second = button(11326, 11327, kShow);
    // The user's setting decides which of the two commands stands first, and so which one is
    // marked when the screen opens.
    if (!print_first()) std::swap(first, second);
    items.push_back(first);
    items.push_back(second);
    auto add = [&](menu_item b) { items.push_back(b); };
    // A restricted run gets four buttons: these two, the correct button and the extra menu.
    // Otherwise there are nine, or eight in list mode.
    if (m.restricted) {
      add(button(9, 11323, kCorrect));
      add(button(11334, 11335, kXtra));
    } else {
      add(button(10, 11328, kRemove));
      add(button(11329, 11330, kFlag));
      if (!s.list_mode) add(button(11234, 11336, kList));
      add(button(9, 11323, kCorrect));
      add(button(11332, 11333, kOther));
      add(button(11334, 11335, kXtra));
      // An XML report gives the button a minimum level of 999 instead of leaving it out, so the
      // number of buttons and their indexes stay the same.
      add(button(11260, 11331, kWindow, xml ? 999 : 0));
    }
    int n = static_cast<int>(items.size());
    place_row(items.data(), n, rows - 1);
    clear_window_area(w, rows - 1, 0, 1, w->width, 1);
    // A command such as the wide review may have left a larger screen, so it is brought back to
    // this window's size.
    if (model().root && (model().root->height > rows + 1 || model().root->width > columns))
      set_screen_size(rows + 1, columns);
    draw_report_details(w);
    draw_fields(w, 1);
    int choice = button_row_select(w, items.data(), n, current, 1, 0);
    if (choice == KEY_ESCAPE) return last;
    if (choice < 0 || choice >= n) continue;
    current = choice;
    last = items[choice].key_code;
    // A copy, because show_report opens and closes the current report while it still uses the name
    // passed by reference.
    const std::string name = report().file_name;
    switch (last) {
      case kShow: show_report(name, true); break;
      // The same review with the wide display off: 80 columns that are moved over the report.
      case kWindow: show_report(name, false); break;
      case kRemove: remove_reports(true); break;
      case kList: list_every_report(); break;
      case kCorrect:
        // Outside list mode the row ends with keep set. The selection loop then enters the form
        // with the name still in its field instead of an empty one.
        if (!s.list_mode) {
          s.keep = true;
          return last;
        }
        enter_form(w, 1);
        break;
      case kXtra: extra_menu(w); break;
      case kPrint: print_reports(false); break;
      case kOther: print_reports(true); break;
      case kFlag: toggle_printed(); break;
      default: not_available_yet(); break;
    }
    // After a change in number the current entry may be another report or gone, so the caller has
    // to decide anew.
    if (report_count() != count) return last;
    // show_report closes the report it showed, so the entry is opened again before the next pass
    // reads report().
    select_current_entry(false);
  }
}

void show_detail() {
  selection_state& s = selection();
  model_window *w = new_window(model().root, 0, kDetailRows, kDetailColumns, -1, -1);
  if (!w || show_window(w, get_msg(11116)) < 0) {
    report_message(get_msg(11083));
    return;
  }
  draw_dir_title(w);
  draw_selection_prompts(w, true);
  if (select_current_entry(true)) {
    // Set only while the command row runs, and not at all when the report could not be opened.
    s.detail_mode = true;
    single_report_screen(kDetailRows, kDetailColumns, w);
    s.detail_mode = false;
  }
  free_window(w);
}

int report_list_loop(int argc, char **argv) {
  selection_state& s = selection();
  // A second entry while the loop is marked as running only beeps and gives -1.
  if (s.running) {
    beep();
    return -1;
  }
  s.running = true;
  manager_state& m = manager();
  // Both batch flags, the manager's and the screen's, are turned off before anything below can
  // show a screen.
  m.batch = false;
  screen().state().batch_mode = false;
  catch_signal(SIGINT, on_signal);
  catch_signal(SIGTERM, on_signal);
  take_list_hot_keys();
  load_manager_data(argc, argv);
  if (enter_report_dir(true) != 1) return 0;
  // Comes before every screen that draws the fields, and before the list, from which the detail
  // window can use them.
  build_fields();
  m.current.printer = settings().default_printer;
  m.current.from_page = "1";
  m.current.to_page = "9999";
  m.current.copies = "1";
  m.current.page_length = std::to_string(m.page_length);
  // Without a scan asked for, the user's own reports are gathered first. Several go straight to
  // the list and end the run, a single one is handled by the scan in the first pass, and none
  // leads to the empty form.
  if (!s.scan_at_once) {
    m.name_pattern = "?*";
    select_user_reports(m.user_filter);
    if (report_count() > 1) {
      report_list_screen();
      return 0;
    }
    if (report_count() == 1) s.scan_at_once = true;
  }
  set_screen_size(kRows + 1, kColumns);
  model_window *w = new_window(model().root, 0, kRows, kColumns, 0, 0);
  if (!w || show_window(w, get_msg(11116)) < 0) {
    report_message(get_msg(11083));
    return 0;
  }
  for (;;) {
    // Screens used in the last pass may have enlarged the screen.
    if (model().root && (model().root->width > kColumns || model().root->height > kRows + 1))
      set_screen_size(kRows + 1, kColumns);
    draw_dir_title(w);
    draw_selection_prompts(w, true);
    screen().clear_message_line();
    // The pattern for all names is shown as an empty field.
    copy_value(s.name, sizeof s.name, m.name_pattern == "?*" ? "" : m.name_pattern);
    int rc = 0;
    // Happens in the first pass at most, as the flag is cleared at the loop's end. The form is
    // then only drawn, rc stays 0, and entry is asked for only when the first report cannot be
    // opened.
    if (s.scan_at_once) {
      scan_reports();
      if (reports()) reports()->current = 0;
      if (select_current_entry(true) == 0) {
        s.name[0] = '\0';
        rc = enter_form(w, 0);
      } else {
        values_to_form();
        draw_form_fields(w, fields, kFieldCount);
      }
    } else {
      // Only a return by the correct button keeps the earlier name for editing.
      if (!s.keep) s.name[0] = '\0';
      rc = enter_form(w, 0);
    }
    if (rc == KEY_ESCAPE) break;
    // Correct on a command row sets it again for the next pass.
    s.keep = false;
    // Counts what the scan above or the name field's check has selected.
    int count = report_count();
    if (count <= 0) {
      report_message(get_msg(11243));
      empty_list_screen(kRows, kColumns, w);
    } else if (count == 1) {
      if (reports()) reports()->current = 0;
      // Opens the entry once more, since the form may have selected another report than the one
      // opened before.
      if (select_current_entry(true)) single_report_screen(kRows, kColumns, w);
    } else {
      report_list_screen();
    }
    s.scan_at_once = false;
  }
  free_window(w);
  return 0;
}

}  // namespace kor::report_manager
