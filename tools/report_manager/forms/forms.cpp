// The forms file: reading its lines into the form lists, writing them
// back, the listed forms with the user's personal default forms applied,
// and the form lookup.
#include "tools/report_manager/forms/forms.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "runtime/base/install/install.h"
#include "runtime/base/messages/messages.h"
#include "runtime/base/values/letter_case.h"
#include "tools/report_manager/forms/forms_lock.h"
#include "tools/report_manager/manager.h"
#include "tools/report_manager/personal_defaults.h"
#include "tools/report_manager/settings.h"

namespace kor::report_manager {

namespace {

// Owns its forms, while listed_list and the form_list vectors of the screens borrow the same
// pointers. After a form is deleted, these must be built again before they are used.
dyn_array *all_list = nullptr;      // printer_form *, owning
dyn_array *listed_list = nullptr;   // printer_form *, borrowed from all_list

std::string lowered(std::string s) {
  lower_str(s);
  return s;
}

bool same_text(const std::string& a, const std::string& b) { return lowered(a) == lowered(b); }

bool alnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

std::string field_of(const std::string& line, int n) {
  char buf[kListValueSize];
  list_field(line.c_str(), buf, sizeof buf, ',', n);
  return buf;
}

// The number takes the leading digits only, so "12a" gives 12. A digit is added only while the
// number is below 100000000, so it cannot pass 999999999 and overflow int32_t; further digits are
// dropped.
printer_form *form_from_line(const std::string& line) {
  auto *f = new printer_form;
  std::string number = field_of(line, 0);
  for (char c : number) {
    if (c < '0' || c > '9') break;
    if (f->number < 100000000) f->number = f->number * 10 + (c - '0');
  }
  f->name = field_of(line, 1);
  f->printer = field_of(line, 2);
  f->description = field_of(line, 3);
  f->has_description = !f->description.empty();
  std::string flag = field_of(line, 4);
  // The user's choice starts equal to the system default; apply_personal_forms changes it later
  // for the names that have a personal entry.
  f->system_default = f->user_choice = (!flag.empty() && (flag[0] == 'Y' || flag[0] == 'y'));
  f->printcap = field_of(line, 5);
  f->preprinted = field_of(line, 6);
  return f;
}

// Empty fields at the end leave no commas: number 3, name INV and printer LP1 with nothing else
// first gives "3,INV,LP1,,,," and ends as "3,INV,LP1". The user's choice is not written here, as
// it belongs to the personal settings.
std::string form_line(const printer_form& f) {
  std::string line = std::to_string(f.number) + "," + f.name + "," + f.printer + ",";
  if (f.has_description) line += "\"" + f.description + "\"";
  line += ",";
  if (f.system_default) line += "Y";
  line += "," + f.printcap + "," + f.preprinted;
  while (!line.empty() && line.back() == ',') line.pop_back();
  return line + "\n";
}

void sort_list(dyn_array *list) {
  if (!list || list->count < 2) return;
  auto **first = static_cast<printer_form **>(array_item(list, 0));
  std::stable_sort(first, first + list->count, [](const printer_form *a, const printer_form *b) {
    return compare_forms(*a, *b) < 0;
  });
}

bool printer_listed(const std::string& printer) {
  const dyn_array *printers = manager().printer_list;
  for (int i = 0; printers && i < printers->count; ++i)
    if (*string_item(printers, i) == printer) return true;
  return false;
}

// Keeps the order of all_list, so that list must be sorted first. The printer must match the
// printer list exactly, letter case included.
void build_listed() {
  array_free(listed_list);
  listed_list = array_new(25, sizeof(printer_form *), 10);
  for (int i = 0; form_at(all_list, i); ++i) {
    printer_form *f = form_at(all_list, i);
    if (printer_listed(f->printer)) array_append(listed_list, &f);
  }
}

// The listed form of the number and name, or null.
printer_form *listed_form(int32_t number, const std::string& name) {
  for (int i = 0; form_at(listed_list, i); ++i) {
    printer_form *f = form_at(listed_list, i);
    if (f->number == number && f->name == name) return f;
  }
  return nullptr;
}

// Makes each personal default form the user's choice for its name and
// drops the entries that name no listed form; the number dropped.
int apply_personal_forms() {
  manager_settings& s = settings();
  int removed = 0;
  // The index moves on only when the entry is kept; after array_remove the next entry stands at
  // the same index.
  for (int i = 0; s.personal_forms && i < s.personal_forms->count;) {
    const personal_form *p = personal_form_at(i);
    printer_form *chosen = listed_form(p->number, p->name);
    if (!chosen) {
      delete p;
      array_remove(s.personal_forms, i);
      ++removed;
      continue;
    }
    for (int k = 0; form_at(all_list, k); ++k) {
      printer_form *f = form_at(all_list, k);
      // Runs over all_list, not just the listed forms, so a form of the same name on an unlisted
      // printer loses the flag too.
      if (same_text(f->name, chosen->name)) f->user_choice = f == chosen;
    }
    ++i;
  }
  return removed;
}

// The choices are part of the sort order, so both lists are made again even when nothing was
// dropped. The personal settings are written only when an entry was dropped.
void check_personal_forms() {
  int removed = apply_personal_forms();
  sort_list(all_list);
  build_listed();
  if (removed == 0) return;
  report_message_fmt("%s %d %s", get_msg(11178), removed, get_msg(11179));
  put_personal_forms();
  if (!ini_put(nullptr, nullptr, nullptr)) report_message(get_msg(11180));
}

// False only when the file cannot be opened. An empty file gives true and an empty text.
bool read_text(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str();
  return true;
}

}  // namespace

dyn_array *all_forms() { return all_list; }
dyn_array *listed_forms() { return listed_list; }

// Null past the end is what stops the loops over a list, so a list must never hold a null form.
printer_form *form_at(const dyn_array *list, int index) {
  auto *p = static_cast<printer_form **>(array_item(list, index));
  return p ? *p : nullptr;
}

void free_forms() {
  array_free(listed_list);
  listed_list = nullptr;
  for (int i = 0; form_at(all_list, i); ++i) delete form_at(all_list, i);
  array_free(all_list);
  all_list = nullptr;
}

std::string forms_path() { return install_dirs().net_lib + "forms"; }

// Letter case does not count. A user's choice and a system default rank alike, ahead of the
// unflagged forms of the name: a flagged "inv" on LP2 comes before an unflagged "INV" on LP1. The
// printer decides only between forms of equal rank.
int compare_forms(const printer_form& a, const printer_form& b) {
  if (int c = lowered(a.name).compare(lowered(b.name))) return c;
  int da = a.user_choice ? 1 : a.system_default, db = b.user_choice ? 1 : b.system_default;
  if (da != db) return da ? -1 : 1;
  if (int c = lowered(a.printer).compare(lowered(b.printer))) return c;
  if (!a.printcap.empty() && !b.printcap.empty()) return lowered(a.printcap).compare(lowered(b.printcap));
  return 0;
}

// Deletes the earlier forms first, so no pointer from before the call may be used after it. The
// listed forms stay null until build_listed runs.
void load_forms(const std::string& text) {
  free_forms();
  all_list = array_new(25, sizeof(printer_form *), 10);
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A line that does not start with a letter or digit makes no form, and so is not part of what
    // forms_text gives back.
    if (line.empty() || !alnum(line[0])) continue;
    printer_form *f = form_from_line(line);
    if (array_append(all_list, &f) != 0) delete f;
  }
  sort_list(all_list);
}

std::string forms_text() {
  std::string text;
  for (int i = 0; form_at(all_list, i); ++i) text += form_line(*form_at(all_list, i));
  return text;
}

int save_forms() {
  int error = replace_file(forms_path(), forms_text());
  if (error) report_message_fmt("%s %s %s", get_msg(11176), forms_path().c_str(), get_msg(11177));
  return error;
}

// Takes f over and deletes it when the list cannot hold it. The number is one above the highest in
// use, not the first gap: after 1, 2 and 5 comes 6.
void add_form(printer_form *f) {
  int32_t top = 0;
  for (int i = 0; form_at(all_list, i); ++i) top = std::max(top, form_at(all_list, i)->number);
  f->number = top + 1;
  if (!all_list) all_list = array_new(25, sizeof(printer_form *), 10);
  if (!all_list || array_append(all_list, &f) != 0) {
    delete f;
    return;
  }
  resort_forms();
}

void remove_form(printer_form *f) {
  for (int i = 0; form_at(all_list, i); ++i)
    if (form_at(all_list, i) == f) {
      array_remove(all_list, i);
      delete f;
      break;
    }
  // Takes the deleted form's pointer out of listed_list as well; a caller's own form_list must be
  // renewed by the caller.
  resort_forms();
}

void resort_forms() {
  sort_list(all_list);
  build_listed();
}

// The listed forms must exist before the check, since a personal entry counts only if it names one
// of them.
void load_listed_forms(const std::string& text) {
  load_forms(text);
  build_listed();
  check_personal_forms();
}

// Looks at the listed forms only; an empty printer matches every printer. The user's choice wins
// over the system default, and that over the first match in list order.
printer_form *find_form(const std::string& name, const std::string& printer) {
  printer_form *user = nullptr, *system = nullptr, *any = nullptr;
  for (int i = 0; form_at(listed_list, i); ++i) {
    printer_form *f = form_at(listed_list, i);
    if (!same_text(f->name, name) || (!printer.empty() && !same_text(f->printer, printer)))
      continue;
    if (f->user_choice && !user) user = f;
    if (f->system_default && !system) system = f;
    if (!any) any = f;
  }
  return user ? user : system ? system : any;
}

void read_forms_file() {
  if (forms_lock(kLockRead, true) != 0) prog_exit(kExitFailed);
  std::string path = forms_path(), text;
  if (!read_text(path, text)) {
    // O_EXCL creates the file only if it is still missing. If another run made it in the meantime
    // the open fails, and the second read picks up that run's text.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd >= 0) close(fd);
    read_text(path, text);
  }
  load_listed_forms(text);
  forms_unlock(kLockRead, true);
}

}  // namespace kor::report_manager
