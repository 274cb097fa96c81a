// The printing commands of the report screens: Print and Other on the
// current or the tagged reports with the print dialog, Unprinted, Flag,
// the reprint confirmation and the warning about a report still being
// spooled.
#include "tools/report_manager/printing/print_commands.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/base/messages/messages.h"
#include "runtime/base/services/screen.h"
#include "runtime/screen/dialogs.h"
#include "tools/report_manager/field_checks.h"
#include "tools/report_manager/forms/forms.h"
#include "tools/report_manager/forms/forms_screens.h"
#include "tools/report_manager/list_screens.h"
#include "tools/report_manager/manager.h"
#include "tools/report_manager/personal_defaults.h"
#include "tools/report_manager/printer_choosers.h"
#include "tools/report_manager/printing/print_reports.h"
#include "tools/report_manager/report_file.h"
#include "tools/report_manager/report_list.h"

namespace kor::report_manager {

namespace {

// The five print texts a print keeps and puts back.
struct kept_texts {
  // keep_texts fills these by position, so a change of order here must be made there as well.
  std::string form, printer, printcap, preprinted, description;
};

// Taken before a form or a chooser changes the current values. The page range, the copies and the
// page length are not among them, so what the dialog accepts for those stays for the next print.
kept_texts keep_texts() {
  const print_values& v = manager().current;
  return {v.form, v.printer, v.printcap, v.preprinted, v.description};
}

void restore_texts(const kept_texts& k) {
  print_values& v = manager().current;
  v.form = k.form;
  v.printer = k.printer;
  v.printcap = k.printcap;
  v.preprinted = k.preprinted;
  v.description = k.description;
}

// Cuts a text longer than the buffer to size - 1 characters and always ends it with a zero byte.
void copy_text(char *to, size_t size, const std::string& from) {
  std::snprintf(to, size, "%s", from.c_str());
}

// The job of the current print values for the open report.
print_job job_of_values() {
  const print_values& v = manager().current;
  print_job j;
  // The name that stands for no form becomes an empty one. print_tagged relies on that: an empty
  // form there means the report's own form type.
  j.form = v.form == manager().none_form ? "" : v.form;
  j.printer = v.printer;
  j.printcap = v.printcap;
  j.preprinted = v.preprinted;
  j.from_page = std::atoi(v.from_page.c_str());
  j.to_page = std::atoi(v.to_page.c_str());
  // 9999 is what the dialog shows for an empty last page, and a job says "to the last page" with
  // 0.
  if (j.to_page == 9999) j.to_page = 0;
  // An empty, zero or negative entry still gives one copy.
  j.copies = std::max(1, std::atoi(v.copies.c_str()));
  int length = std::atoi(v.page_length.c_str());
  // The page length is not part of the job. It goes to the manager, where print_one_copy takes it
  // for reports without form feeds, so this call must come before the printing.
  if (length > 0) manager().page_length = length;
  return j;
}

// Asks before a printed report is printed again: false on No.
bool reprint_allowed() {
  if (report().status != kStatusPrinted || settings().confirm_reprint != "Y") return true;
  char text[256];
  std::snprintf(text, sizeof text, "%s: %s", report().file_name.c_str(), get_msg(11454));
  return screen().confirm_box(get_msg(11453), 1, text, false, false) != 0;
}

// Prints the open report and marks it: true when printed.
bool print_and_mark(report_entry_rec *e, const print_job& job) {
  current_report& r = report();
  progress_message(std::string(get_msg(11126)) + " " + r.file_name + " - " + r.title);
  if (print_open_report(job) != 0) return false;
  // The list entry follows only when the file itself was marked. The result stays true without the
  // mark, because the printing has been done.
  if (set_printed_flag(true) == 1 && e) e->status = kStatusPrinted;
  return true;
}

// Tagged reports of one form type take that form's values.
void form_of_tagged(const report_list *l) {
  // Needs at least one tagged report; print_reports sees to that by testing tagged_count.
  const std::string& first = l->first_tagged->form_type;
  // One report with another form type is enough to leave the current print values as they are.
  for (const report_entry_rec *e = l->first_tagged; e; e = e->next_tagged)
    if (e->form_type != first) return;
  manager_state& m = manager();
  if (first.empty() || first == m.none_form) return;
  printer_form *f = find_form(first, "");
  if (!f) return;
  m.current.form = f->name;
  m.current.printer = f->printer;
  m.current.printcap = f->printcap;
  m.current.preprinted = f->preprinted;
}

// The print values are settled once for all tagged reports, then each report is opened, confirmed
// and printed in turn. One that is skipped or fails does not stop the others.
void print_tagged(bool other) {
  report_list *l = reports();
  form_of_tagged(l);
  // Other asks for a printer only. The dialog is locked here because one page length would have to
  // serve several reports.
  if (other ? !choose_printer_sorted() : print_dialog(true) < 0) return;
  if (manager().current.printer.empty()) {
    report_message(get_msg(11245));
    return;
  }
  print_job base = job_of_values();
  for (report_entry_rec *e = l->first_tagged; e; e = e->next_tagged) {
    // A report that does not open or is still being spooled is passed over without a question.
    if (open_report(e->file_name, false) < 0 || report().status == kStatusSpooling) continue;
    if (!reprint_allowed()) continue;
    // A fresh copy for each report, so that the form type filled in for one does not carry over to
    // the next.
    print_job job = base;
    if (job.form.empty()) job.form = report().form_type;
    print_and_mark(e, job);
  }
  // Offers to remove the tagged reports; the user is asked first, and nothing happens when the
  // manager is restricted.
  remove_reports(true);
  screen().clear_message_line();
}

void print_current(bool other) {
  report_list *l = reports();
  // l->current may point at no entry, as in an empty list, hence the test before the open.
  report_entry_rec *e = l ? report_entry(l->current) : nullptr;
  if (!e || open_report(e->file_name, true) < 0) return;
  if (!reprint_allowed()) return;
  selection_state& s = selection();
  bool list_screen = s.list_mode && !s.detail_mode;
  // There are three ways to a printer. Other, or a report on display with no printer set, asks for
  // one; the list screen shows the print dialog; a report on display with a printer set prints at
  // once.
  if (other || (!list_screen && manager().current.printer.empty())) {
    if (!choose_printer_sorted()) return;
  } else if (list_screen) {
    // A report with form feeds has its own page breaks, so the page length is locked for it.
    if (!select_current_entry(false) || print_dialog(report().form_feeds) < 0) return;
  }
  if (manager().current.printer.empty()) {
    report_message(get_msg(11245));
    return;
  }
  print_job job = job_of_values();
  // Only the first button, which warning_box returns as 1, goes on with a report that is still
  // being spooled.
  if (report().status == kStatusSpooling && warning_box(2) != 1) return;
  print_and_mark(e, job);
  remove_reports(true);
  screen().clear_message_line();
}

}  // namespace

int print_dialog(bool locked) {
  manager_state& m = manager();
  print_values& v = m.current;
  // Each buffer is one byte longer than the length its entry field is given below. The dialog
  // edits these copies, so leaving it does not put half-made entries into the print values.
  char form[31], printer[17], from[11], to[11], copies[11], length[11];
  copy_text(form, sizeof form, v.form);
  copy_text(printer, sizeof printer, v.printer);
  // Empty values are shown as pages 1 to 9999, one copy and the manager's page length.
  copy_text(from, sizeof from, v.from_page.empty() ? "1" : v.from_page);
  copy_text(to, sizeof to, v.to_page.empty() ? "9999" : v.to_page);
  copy_text(copies, sizeof copies, v.copies.empty() ? "1" : v.copies);
  copy_text(length, sizeof length, v.page_length.empty() ? std::to_string(m.page_length) : v.page_length);
  dialog_text texts[6];
  const int prompts[6] = {11015, 11016, 11008, 11018, 11019, 11437};
  for (int i = 0; i < 6; ++i) {
    texts[i].row = uint32_t(i + 1);
    texts[i].message = uint32_t(prompts[i]);
  }
  dialog_field fields[6] = {
      entry_field(1, 14, form, 30, 11020, [&](char *x) { return check_form(x, sizeof form); }),
      entry_field(2, 14, printer, 16, 11013,
                  [&](char *x) {
                    // An entry of nothing but spaces is replaced by the default printer before the
                    // check, so the field shows the name that will be used.
                    if (x[std::strspn(x, " ")] == '\0') copy_text(x, sizeof printer, settings().default_printer);
                    return check_printer(x);
                  }),
      entry_field(3, 14, from, 10, 11022, check_from_page),
      entry_field(4, 14, to, 10, 11023, [&](char *x) { return check_to_page(x, from); }),
      entry_field(5, 14, copies, 10, 11024, check_copies),
      entry_field(6, 14, length, 10, 0, check_page_length)};
  // The chooser leaves its pick in the current print values; it has to be copied into the field's
  // buffer to be seen and accepted. 0 means that nothing was chosen.
  fields[0].help_key = [&](int) {
    if (!choose_form_any()) return 0;
    copy_text(form, sizeof form, v.form);
    return 1;
  };
  fields[1].help_key = [&](int) {
    if (!choose_printer()) return 0;
    copy_text(printer, sizeof printer, v.printer);
    return 1;
  };
  static int32_t length_enable = 1;
  // The field keeps a pointer to this variable, so it is set anew for every call.
  length_enable = locked ? 0 : 1;
  fields[5].enable = &length_enable;
  menu_item buttons[2];
  accept_correct_buttons(buttons, 8);
  const report_list *l = reports();
  std::string title = get_msg(l && l->list_screen && l->tagged_count > 0 ? 11025 : 11026);
  if (!v.form.empty() && v.form != m.none_form) title += " - " + v.form;
  int rc = dialog_form_box(9, 50, -1, -1, title.c_str(), texts, 6, fields, 6, buttons, 2, 0,
                           correct_form_callback, 1);
  // Page Down accepts the form just as the Accept button does; any other result leaves without
  // storing the fields.
  if (rc != 0 && rc != KEY_PAGE_DOWN) return -1;
  v.form = form;
  v.printer = printer;
  v.from_page = from;
  v.to_page = to;
  v.copies = copies;
  v.page_length = length;
  return 0;
}

void print_reports(bool other) {
  kept_texts kept = keep_texts();
  report_list *l = reports();
  // Tags count only on the list screen; elsewhere the current report is printed even when others
  // are tagged.
  if (l && l->list_screen && l->tagged_count > 0) print_tagged(other);
  else print_current(other);
  restore_texts(kept);
}

int print_unprinted_dialog() {
  // All print values are kept here, not just the five texts, so nothing entered for this run
  // stays.
  print_values kept = manager().current;
  // Each report is printed with its own form type, so the dialog starts without a form.
  manager().current.form = manager().none_form;
  int rc = print_dialog(true);
  // Runs before the old values come back, since print_unprinted takes the printer from the current
  // ones. Of the other fields only the first page is used; 0 there asks for a banner page.
  if (rc == 0) print_unprinted(1, std::max(0, std::atoi(manager().current.from_page.c_str())), false);
  manager().current = kept;
  return rc < 0 ? 0 : 1;
}

// Kind 1 is asked before a status is changed, any other kind before a print. Gives 1 for the first
// button, 0 for the second and -1 when the box is left.
int warning_box(int kind) {
  dialog_text texts[2];
  texts[0].row = 1;
  texts[0].message = report().status == kStatusSpooling ? 11108 : 11109;
  texts[1].row = 2;
  texts[1].message = kind == 1 ? 11110 : 11111;
  menu_item buttons[2] = {command_button(nullptr, 4, kind == 1 ? 11103 : 11106, 1),
                          command_button(nullptr, 5, 0, 2)};
  buttons[0].row = buttons[1].row = 4;
  int rc = button_box(6, 50, -1, -1, "", texts, 2, buttons, 2, 0, nullptr, 0);
  return rc == 0 ? 1 : rc == 1 ? 0 : -1;
}

int toggle_printed() {
  report_list *l = reports();
  auto flip = [](report_entry_rec *e) {
    bool printed = report().status == kStatusPrinted;
    // A refused or failed change leaves the list entry alone and adds nothing to the count.
    if (set_printed_flag(!printed) != 1) return 0;
    e->status = static_cast<int16_t>(printed ? kStatusNotPrinted : kStatusPrinted);
    // set_printed_flag has opened the report again after writing to it, so this is the file's time
    // after the change.
    e->created = static_cast<int32_t>(report().time);
    return 1;
  };
  int changed = 0;
  if (l && l->tagged_count > 0) {
    for (report_entry_rec *e = l->first_tagged; e; e = e->next_tagged)
      if (open_report(e->file_name, false) >= 0) changed += flip(e);
    // With tags present the current report is not touched, even when none of the tagged ones could
    // be changed.
    return changed;
  }
  report_entry_rec *e = l ? report_entry(l->current) : nullptr;
  if (!e || open_report(e->file_name, true) < 0) return 0;
  return flip(e);
}

}  // namespace kor::report_manager
